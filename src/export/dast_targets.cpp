/*
 * Builds the SQL that picks an organisation's exported web targets and their allowed-target pairs,
 * and streams the rows as records. The readers from an export folder return the same records from
 * JSON lines and ignore the organisation id. live_web_target is the one filter shared by these
 * queries and by select_target_settings, so they and their callers agree on which targets count as
 * exported. The database readers run over a cursor with the organisation id bound as $1.
 */
#include "export/dast_targets.h"

#include "utils/utils.h"

namespace export_ {

// A null type counts as a web target. The type test sits in parentheses so that its OR cannot
// escape the surrounding AND when the text is joined into a larger WHERE clause.
std::string live_web_target(std::string_view alias) {
    std::string a(alias);
    return a + ".\"deleted_at\" IS NULL AND (" + a + ".\"type\" IS NULL OR " + a + ".\"type\" <> 'network')";
}

// The caller's condition is joined with AND after the liveness test, so it can only narrow the
// set. The ORDER BY keeps each target's settings next to each other.
std::string select_target_settings(std::string_view condition) {
    return "SELECT c.\"target_id\", c.\"name\", c.\"value\" FROM \"public\".\"target_configuration\" c "
           "JOIN \"public\".\"targets\" t ON t.\"target_id\" = c.\"target_id\" "
           "WHERE t.\"owner_id\" = $1 AND " + live_web_target("t") +
           (condition.empty() ? std::string() : " AND " + std::string(condition)) + " ORDER BY c.\"target_id\"";
}

utils::RecordStream<MigratedDastTarget> read_dast_targets(utils::Connection& db, const utils::Uuid& organization_id) {
    const std::string sql =
        "SELECT t.\"target_id\", t.\"creator_id\", regexp_replace(t.\"address\", '^(?!http)', 'https://') AS "
        "\"address\", t.\"description\", t.\"criticality\", t.\"created\", t.\"modified\", "
        "t.\"manual_intervention\", t.\"verification\", t.\"type\", t.\"ca\", t.\"cah\", t.\"fqdnh\", t.\"agents\", "
        "t.\"default_overrides\", wa.\"web_asset_id\" "
        "FROM \"public\".\"targets\" t "
        "LEFT JOIN \"public\".\"target_to_web_assets\" wa ON wa.\"target_id\" = t.\"target_id\" "
        "WHERE " + live_web_target("t") + " AND t.\"owner_id\" = $1";
    return {utils::Cursor(db, sql, {organization_id}), [organization_id](const utils::Row& row) {
                MigratedDastTarget migrated;
                migrated.target = utils::read_record<dast::Target>(row);
                // owner_id is set to the same id the query filtered on.
                migrated.target.owner_id = organization_id;
                migrated.web_asset = row.get<std::optional<utils::Uuid>>("web_asset_id");
                return migrated;
            }};
}

utils::RecordStream<dast::AllowedTarget> read_allowed_targets(utils::Connection& db,
                                                              const utils::Uuid& organization_id) {
    const std::string sql =
        "SELECT ta.\"target_id\", ta.\"allowed_target_id\" FROM \"public\".\"targets_allowed\" ta "
        "JOIN \"public\".\"targets\" t_src ON t_src.\"target_id\" = ta.\"target_id\" "
        "JOIN \"public\".\"targets\" t_allowed ON t_allowed.\"target_id\" = ta.\"allowed_target_id\" "
        "WHERE t_src.\"owner_id\" = $1 AND " + live_web_target("t_src") + " AND " + live_web_target("t_allowed");
    return utils::stream_records<dast::AllowedTarget>(db, sql, {organization_id});
}

utils::FolderStream<MigratedDastTarget> read_dast_targets_from_folder(const std::filesystem::path& folder,
                                                                      const utils::Uuid&) {
    // Lines without a web_asset member leave the wrapper's web asset empty.
    return utils::read_records_from_folder<MigratedDastTarget>(folder, "dast/targets.jsonl", {}, [](const utils::Json& line) {
        MigratedDastTarget target;
        target.target = utils::decode_member<dast::Target>(line, "target");
        auto web_asset = line.find("web_asset");
        if (web_asset != line.end()) target.web_asset = utils::to_uuid_or_none_json(*web_asset);
        return target;
    });
}

utils::FolderStream<dast::AllowedTarget> read_allowed_targets_from_folder(const std::filesystem::path& folder,
                                                                          const utils::Uuid&) {
    return utils::read_records_from_folder<dast::AllowedTarget>(folder, "dast/allowed_targets.jsonl");
}

}  // namespace export_
