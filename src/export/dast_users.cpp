/*
 * Streams the scanner users of one organisation with their interface settings, either from the
 * database or back from an export folder. read_dast_users fetches each user's settings inside the
 * user query as a JSON array of [name, value] pairs. It folds that array into one object per user
 * in row order. read_ui_settings reads the same settings for a single user with its own query.
 */
#include "export/dast_users.h"

#include "utils/email.h"

namespace export_ {

utils::RecordStream<std::pair<std::string, utils::Json>> read_ui_settings(utils::Connection& db,
                                                                          const utils::Uuid& user_id) {
    return {utils::Cursor(db, utils::select_where("public", "ui_settings", {"name", "value"}, "user_id"), {user_id}),
            [](const utils::Row& row) {
                return std::pair{row.get<std::string>(0), row.get<utils::Json>(1)};
            }};
}

utils::RecordStream<MigratedDastUser> read_dast_users(utils::Connection& db, const utils::Uuid& organization_id,
                                                      bool use_migrated_email_descriptor) {
    // Each user's settings come with the user as one array of [name, value]
    // pairs, so that one query serves every user.
    const std::string sql =
        "SELECT u.\"user_id\", u.\"email\", u.\"notifications\", "
        "(SELECT json_agg(json_build_array(s.\"name\", s.\"value\")) FROM \"public\".\"ui_settings\" s "
        "WHERE s.\"user_id\" = u.\"user_id\") AS \"settings\" "
        "FROM \"public\".\"users\" u "
        "WHERE u.\"deleted_at\" IS NULL AND (u.\"owner_id\" = $1 OR u.\"user_id\" = $1)";
    return {utils::Cursor(db, sql, {organization_id}),
            [organization_id, use_migrated_email_descriptor](const utils::Row& row) {
                MigratedDastUser migrated;
                auto& user = migrated.user;
                user.user_id = row.get<utils::Uuid>(0);
                // A null email is left unset and never passed to transform_email.
                if (auto email = row.get<std::optional<std::string>>(1)) {
                    user.email = utils::transform_email(*email, use_migrated_email_descriptor);
                }
                user.notifications = row.get<utils::Json>(2);
                // The owner row itself also gets the organisation id, which is its own user id.
                user.owner_id = organization_id;
                // json_agg yields null for a user with no settings, which leaves settings as the
                // empty object. Otherwise a later pair with the same name overwrites the earlier
                // one.
                if (!row.is_null(3)) {
                    for (auto& pair : row.get<utils::Json>(3)) {
                        auto& name = pair[0];
                        // A null stored name arrives as a JSON null, which cannot key the settings
                        // object, so the whole row is rejected.
                        if (!name.is_string()) throw utils::DatabaseError("column \"name\" is null");
                        migrated.settings[name.get_ref<const std::string&>()] = std::move(pair[1]);
                    }
                }
                return migrated;
            }};
}

utils::FolderStream<MigratedDastUser> read_dast_users_from_folder(const std::filesystem::path& folder, const utils::Uuid&,
                                                                  bool) {
    return utils::read_records_from_folder<MigratedDastUser>(folder, "dast/users.jsonl", {}, [](const utils::Json& line) {
        return MigratedDastUser{utils::decode_member<dast::User>(line, "user"),
                                utils::decode_member<utils::Json>(line, "settings")};
    });
}

}  // namespace export_
