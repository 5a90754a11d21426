/*
 * Reads the scanner's user groups as teams, together with the user-to-group memberships, from the
 * database by owner id or from an export folder's team files. The database and folder readers
 * yield the same record types for teams and for memberships.
 */
#include "export/teams.h"

#include "utils/utils.h"

namespace export_ {

utils::RecordStream<identity::Team> read_teams(utils::Connection& db, const utils::Uuid& organization_id) {
    return {utils::Cursor(db,
                          "SELECT user_group_id, owner_id, name, description, created FROM public.user_groups "
                          "WHERE owner_id = $1",
                          {organization_id}),
            [](const utils::Row& row) {
                // The values follow identity::Team's member order. The trailing true is set for
                // every team read from the database.
                return identity::Team{row.get<utils::Uuid>("user_group_id"),
                                      row.get<utils::Uuid>("owner_id"),
                                      row.get<std::optional<std::string>>("name"),
                                      row.get<std::optional<std::string>>("description"),
                                      row.get<std::optional<utils::DateTime>>("created"),
                                      true};
            }};
}

utils::RecordStream<UserTeamPair> read_user_teams(utils::Connection& db, const utils::Uuid& organization_id) {
    // There is no join to users, so memberships of deleted users are kept. Columns are read by
    // position, user id first.
    return {utils::Cursor(db, "SELECT user_id, user_group_id FROM public.user_to_user_groups WHERE owner_id = $1",
                          {organization_id}),
            [](const utils::Row& row) {
                return UserTeamPair{row.get<utils::Uuid>(0), row.get<utils::Uuid>(1)};
            }};
}

utils::FolderStream<identity::Team> read_teams_from_folder(const std::filesystem::path& folder, const utils::Uuid&) {
    return utils::read_records_from_folder<identity::Team>(
        folder, "identity/teams.jsonl", {.skip_blank = false, .members_must_name_fields = true});
}

utils::FolderStream<UserTeamPair> read_user_teams_from_folder(const std::filesystem::path& folder, const utils::Uuid&) {
    // A blank line fails. Each line must hold user_id and team_id, both converted to UUIDs, and
    // the team comes from the team_id member.
    return utils::read_records_from_folder<UserTeamPair>(
        folder, "identity/user_teams.jsonl", {.skip_blank = false}, [](const utils::Json& line) {
            return UserTeamPair{utils::to_uuid(utils::decode_member<utils::Json>(line, "user_id")),
                                utils::to_uuid(utils::decode_member<utils::Json>(line, "team_id"))};
        });
}

}  // namespace export_
