#include "export/teams.h"

namespace export_ {

utils::RecordStream<identity::Team> read_teams(utils::Connection& db, const utils::Uuid& organization_id) {
    return {utils::Cursor(db,
                          "SELECT user_group_id, owner_id, name, description, created FROM public.user_groups "
                          "WHERE owner_id = $1",
                          {organization_id}),
            [](const utils::Row& row) {
                return identity::Team{row.get<utils::Uuid>("user_group_id"),
                                      row.get<utils::Uuid>("owner_id"),
                                      row.get<std::optional<std::string>>("name"),
                                      row.get<std::optional<std::string>>("description"),
                                      row.get<std::optional<utils::DateTime>>("created"),
                                      true};
            }};
}

utils::RecordStream<UserTeamPair> read_user_teams(utils::Connection& db, const utils::Uuid& organization_id) {
    return {utils::Cursor(db, "SELECT user_id, user_group_id FROM public.user_to_user_groups WHERE owner_id = $1",
                          {organization_id}),
            [](const utils::Row& row) {
                return UserTeamPair{row.get<utils::Uuid>(0), row.get<utils::Uuid>(1)};
            }};
}

}  // namespace export_
