/*
 * Streams an organisation's live issue trackers, ordered by name and with their stored data
 * unchanged, from the database. It also reads them back from the export folder's integrations
 * file, where the organisation id is not used.
 */
#include "export/integrations.h"

namespace export_ {

utils::RecordStream<IssueTrackerConfig> read_issue_trackers(utils::Connection& db, const utils::Uuid& organization_id) {
    // The query text is built once and reused by every call.
    static const std::string sql =
        "SELECT t.issue_tracker_id, t.name, t.data FROM public.issue_trackers t "
        "WHERE t.owner_id = $1 AND t.deleted_at IS NULL ORDER BY t.name";
    return utils::RecordStream<IssueTrackerConfig>(utils::Cursor(db, sql, {organization_id}), [](const utils::Row& row) {
        return IssueTrackerConfig{row.get<utils::Uuid>(0), row.get<std::string>(1), row.get<utils::Json>(2)};
    });
}

utils::FolderStream<IssueTrackerConfig> read_issue_trackers_from_folder(const std::filesystem::path& folder,
                                                                        const utils::Uuid&) {
    return utils::read_records_from_folder<IssueTrackerConfig>(folder, "qrv_integrations/integrations.jsonl");
}

}  // namespace export_
