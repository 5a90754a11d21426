/*
 * Turns the scanner's roles and role mappings into migration records, reading from the database or
 * from an export folder. It produces custom roles with translated permissions, and grants of roles
 * to users and to teams. Both grant readers build their SQL with grant_query and wrap the cursor
 * in GrantStream. GrantStream drops repeated rows and rewrites standard roles into
 * per-organisation ids and platform names. Each GrantStream keeps a set of the keys it has seen,
 * so its memory grows with the number of distinct grants read.
 */
#include "export/roles.h"

#include "identity/scopes.h"
#include "identity/standard_roles.h"
#include "utils/utils.h"

namespace export_ {
namespace {

// Builds one custom role from a roles row. Every role built here is marked non-standard and
// enabled.
MigratedRole make_role(const utils::Row& row, const utils::Uuid& organization_id) {
    MigratedRole out;
    auto& role = out.role;
    role.role_id = row.get<utils::Uuid>("role_id");
    role.organization_id = organization_id;
    role.name = row.get<std::optional<std::string>>("name");
    role.description = row.get<std::optional<std::string>>("description");
    role.created_on = row.get<std::optional<utils::DateTime>>("created");
    role.standard = false;
    role.enabled = true;
    // A null permissions column becomes an empty list before the scopes are mapped, so such a role
    // ends up with no permissions.
    auto permissions =
        row.get<std::optional<std::vector<std::string>>>("permissions").value_or(std::vector<std::string>{});
    // Each (resource, operation) pair from map_scopes becomes one permission entry, in the order
    // it is yielded.
    for (auto& [resource, operation] : identity::map_scopes(permissions))
        out.permissions.push_back({resource, operation});
    return out;
}

// The grant query of one kind of grantee: `grantee` is the grantee's id
// column, `from` the grantee's table joined with role_mapping as m.
std::string grant_query(const char* grantee, const char* from, const char* filter) {
    // A null access_all_targets counts as all targets. The LEFT JOIN gives one row per target
    // group mapped to the grant, or one row with a null group when none is mapped. A role without
    // an owner is reported as standard.
    return std::string("SELECT ") + grantee +
           " AS grantee, m.role_id, (m.access_all_targets OR m.access_all_targets IS NULL) AS all_targets, "
           "gm.target_group_id, (r.owner_id IS NULL) AS standard, r.name FROM " +
           from +
           " JOIN public.roles r ON r.role_id = m.role_id "
           "LEFT JOIN public.target_group_to_role_mapping gm ON gm.role_mapping_id = m.role_mapping_id WHERE " +
           filter;
}

}  // namespace

template <class T>
std::optional<T> GrantStream<T>::next() {
    // A call may use up several cursor rows while skipping repeats. It returns nullopt only once
    // the cursor is exhausted.
    while (auto row = cursor_.next()) {
        auto grantee = row->get<utils::Uuid>("grantee");
        auto role_id = row->get<utils::Uuid>("role_id");
        auto group_id = row->get<std::optional<utils::Uuid>>("target_group_id");
        // The target group is part of the key, so one grant mapped to two groups yields two
        // records. For example, rows (u1,r1,g1), (u1,r1,g1), (u1,r1,g2) give two grants.
        if (!seen_.insert({grantee, role_id, group_id}).second) continue;
        bool standard = row->get<bool>("standard");
        auto name = row->get<std::optional<std::string>>("name");
        T grant;
        // A standard role has no owner, so its id is combined with this organisation's id to make
        // a per-organisation id. Custom role ids are kept as they are.
        grant.role_id = standard ? utils::derive_uuid(role_id, organization_id_.str()) : role_id;
        // The resource is the group only when the grant is not for all targets and a group is
        // present. For example, all_targets false with g1 gives g1, while all_targets true with g1
        // gives the organisation id.
        grant.resource_id = !row->get<bool>("all_targets") && group_id ? *group_id : organization_id_;
        grant.organization_id = organization_id_;
        grant.is_standard_role = standard;
        // A standard role with a null name is looked up as the empty string. A custom role keeps
        // its own name, null included.
        grant.role_name = standard ? identity::get_platform_role(name.value_or("")) : name;
        // The two record types differ only in the grantee field, and the branch is chosen at
        // compile time.
        if constexpr (std::is_same_v<T, MigratedUserRole>) {
            grant.user_id = grantee;
        } else {
            grant.team_id = grantee;
        }
        return grant;
    }
    return std::nullopt;
}

// next() is defined in this file, so these explicit instantiations are the only element types
// GrantStream can be used with.
template class GrantStream<MigratedUserRole>;
template class GrantStream<MigratedTeamRole>;

utils::RecordStream<MigratedRole> read_custom_roles(utils::Connection& db, const utils::Uuid& organization_id) {
    return {utils::Cursor(db,
                          "SELECT role_id, name, description, permissions, created FROM public.roles "
                          "WHERE owner_id = $1",
                          {organization_id}),
            [organization_id](const utils::Row& row) { return make_role(row, organization_id); }};
}

// Rows are filtered on the mapping's owner_id and on the user not being deleted.
GrantStream<MigratedUserRole> read_user_roles(utils::Connection& db, const utils::Uuid& organization_id) {
    auto sql = grant_query("u.user_id", "public.users u JOIN public.role_mapping m ON m.user_id = u.user_id",
                           "m.owner_id = $1 AND u.deleted_at IS NULL");
    return {utils::Cursor(db, sql, {organization_id}), organization_id};
}

// Team grants are filtered on the group's owner. No deletion condition is applied to groups.
GrantStream<MigratedTeamRole> read_team_roles(utils::Connection& db, const utils::Uuid& organization_id) {
    auto sql = grant_query("g.user_group_id",
                           "public.user_groups g JOIN public.role_mapping m ON m.user_group_id = g.user_group_id",
                           "g.owner_id = $1");
    return {utils::Cursor(db, sql, {organization_id}), organization_id};
}

// Counts the user's mappings to a role with no owner named System Administrator. Any count above
// zero gives true.
bool has_system_administrator_role(utils::Connection& db, const utils::Uuid& owner_id) {
    auto result = db.exec(
        "SELECT count(*) FROM public.role_mapping m JOIN public.roles r ON r.role_id = m.role_id "
        "WHERE m.user_id = $1 AND r.name = $2 AND r.owner_id IS NULL",
        {owner_id, std::string("System Administrator")});
    return utils::Row(result, 0).get<std::int64_t>(0) > 0;
}

utils::FolderStream<MigratedRole> read_custom_roles_from_folder(const std::filesystem::path& folder, const utils::Uuid&) {
    // Unlike the user and team grant files, the role file fails on a blank line and requires every
    // member to name a field.
    return utils::read_records_from_folder<MigratedRole>(folder, "identity/roles.jsonl",
                                                         {.skip_blank = false, .members_must_name_fields = true});
}

utils::FolderStream<MigratedUserRole> read_user_roles_from_folder(const std::filesystem::path& folder,
                                                                  const utils::Uuid&) {
    return utils::read_records_from_folder<MigratedUserRole>(folder, "identity/user_roles.jsonl");
}

utils::FolderStream<MigratedTeamRole> read_team_roles_from_folder(const std::filesystem::path& folder,
                                                                  const utils::Uuid&) {
    return utils::read_records_from_folder<MigratedTeamRole>(folder, "identity/team_roles.jsonl");
}

bool has_system_administrator_role_from_folder(const std::filesystem::path& folder, const utils::Uuid&) {
    // Only the first line is read, and it is not parsed: any non-blank text counts as holding the
    // role.
    auto line = utils::read_first_line_from_folder(folder, "identity/owner_resources.jsonl");
    return line && !utils::is_blank(*line);
}

}  // namespace export_
