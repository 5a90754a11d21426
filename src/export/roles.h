#pragma once
// Readers of the scanner's roles: the organisation's custom roles with their
// permissions translated, and the grants of roles to users and to teams,
// standard roles translated into the platform's.
#include <optional>
#include <set>
#include <tuple>

#include "export/migration_types.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// A lazy sequence of grant records (MigratedUserRole or MigratedTeamRole),
// one per row of its cursor, that leaves out rows whose grantee, role and
// target group it has met before.
template <class T>
class GrantStream {
public:
    using value_type = T;
    GrantStream(utils::Cursor cursor, const utils::Uuid& organization_id)
        : cursor_(std::move(cursor)), organization_id_(organization_id) {}
    std::optional<T> next();

private:
    using Key = std::tuple<utils::Uuid, utils::Uuid, std::optional<utils::Uuid>>;
    utils::Cursor cursor_;
    utils::Uuid organization_id_;
    std::set<Key> seen_;
};

// The roles owned by the organisation. A role whose permission list is null
// grants nothing (empty list); an unknown permission name fails with
// "Unknown scope: {scope}".
utils::RecordStream<MigratedRole> read_custom_roles(utils::Connection& db, const utils::Uuid& organization_id);

// The organisation's grants to live users, one record per grant and target
// group (the organisation id as resource when the grant covers all targets
// or names no group), repeated (user, role, group) rows left out. A standard
// role gets an id derived from its id and the organisation id, and its
// platform name; an unknown standard role fails.
GrantStream<MigratedUserRole> read_user_roles(utils::Connection& db, const utils::Uuid& organization_id);

// The same for the grants to the organisation's teams.
GrantStream<MigratedTeamRole> read_team_roles(utils::Connection& db, const utils::Uuid& organization_id);

// Whether `owner_id` holds the standard role "System Administrator".
bool has_system_administrator_role(utils::Connection& db, const utils::Uuid& owner_id);

// The twins of the readers above, from an export folder's data tree;
// `organization_id` filters nothing. A custom role line fails when blank or
// when a member names no field.
utils::FolderStream<MigratedRole> read_custom_roles_from_folder(const std::filesystem::path& folder,
                                                                const utils::Uuid& organization_id);
utils::FolderStream<MigratedUserRole> read_user_roles_from_folder(const std::filesystem::path& folder,
                                                                  const utils::Uuid& organization_id);
utils::FolderStream<MigratedTeamRole> read_team_roles_from_folder(const std::filesystem::path& folder,
                                                                  const utils::Uuid& organization_id);
// True when the first line of `identity/owner_resources.jsonl` holds anything
// but white space; false when it is blank or the file empty.
bool has_system_administrator_role_from_folder(const std::filesystem::path& folder, const utils::Uuid& owner_id);

}  // namespace export_
