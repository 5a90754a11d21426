#pragma once
// Readers of the scanner's user groups, which the platform holds as teams.
#include <utility>

#include "identity/models.h"
#include "utils/db.h"

namespace export_ {

// One team per user group of the organisation.
utils::RecordStream<identity::Team> read_teams(utils::Connection& db, const utils::Uuid& organization_id);

// (user id, team id) of every membership recorded for the organisation,
// memberships of deleted users included.
using UserTeamPair = std::pair<utils::Uuid, utils::Uuid>;
utils::RecordStream<UserTeamPair> read_user_teams(utils::Connection& db, const utils::Uuid& organization_id);

}  // namespace export_
