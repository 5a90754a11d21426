#pragma once
// Readers of the scanner's user groups, which the platform holds as teams.
#include <utility>

#include "identity/models.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// One team per user group of the organisation.
utils::RecordStream<identity::Team> read_teams(utils::Connection& db, const utils::Uuid& organization_id);

// (user id, team id) of every membership recorded for the organisation,
// memberships of deleted users included.
using UserTeamPair = std::pair<utils::Uuid, utils::Uuid>;
utils::RecordStream<UserTeamPair> read_user_teams(utils::Connection& db, const utils::Uuid& organization_id);

// The twins of the readers above, from an export folder's data tree;
// `organization_id` filters nothing and a blank line fails. Every member of
// a team line must name a field.
utils::FolderStream<identity::Team> read_teams_from_folder(const std::filesystem::path& folder,
                                                           const utils::Uuid& organization_id);
utils::FolderStream<UserTeamPair> read_user_teams_from_folder(const std::filesystem::path& folder,
                                                              const utils::Uuid& organization_id);

}  // namespace export_
