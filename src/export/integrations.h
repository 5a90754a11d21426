#pragma once
// Reader of the organisation's issue trackers.
#include "export/migration_types.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// Live trackers of the organisation, ordered by name.
utils::RecordStream<IssueTrackerConfig> read_issue_trackers(utils::Connection& db, const utils::Uuid& organization_id);

// The trackers of an export folder's `data/qrv_integrations/integrations.jsonl`.
utils::FolderStream<IssueTrackerConfig> read_issue_trackers_from_folder(const std::filesystem::path& folder,
                                                                        const utils::Uuid& organization_id);

}  // namespace export_
