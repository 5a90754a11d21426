#pragma once
// Reader of the organisation's issue trackers.
#include "export/migration_types.h"
#include "utils/db.h"

namespace export_ {

// Live trackers of the organisation, ordered by name.
utils::RecordStream<IssueTrackerConfig> read_issue_trackers(utils::Connection& db, const utils::Uuid& organization_id);

}  // namespace export_
