#include "export/uploads.h"

#include "export/dast_targets.h"

namespace export_ {

utils::RecordStream<dast::Upload> read_upload_entries(utils::Connection& db, const utils::Uuid& organization_id) {
    auto sql = utils::select_where("public", "uploads",
                                   {"upload_id", "owner_id", "creator_id", "unique_id", "expires", "created", "size",
                                    "name", "resource_id", "deleted_at", "status", "current_size", "actions", "data"},
                                   "owner_id") +
               " AND \"deleted_at\" IS NULL ORDER BY \"resource_id\", \"name\"";
    return utils::stream_records<dast::Upload>(db, sql, {organization_id});
}

utils::RecordStream<LinkEntry> read_specs_and_generic_link_entries(utils::Connection& db,
                                                                   const utils::Uuid& organization_id) {
    const std::string sql = select_target_settings("c.\"name\" = 'import_apispec_urls'");
    return utils::stream_records<LinkEntry>(db, sql, {organization_id});
}

utils::FolderStream<dast::Upload> read_upload_entries_from_folder(const std::filesystem::path& folder,
                                                                  const utils::Uuid&) {
    return utils::read_records_from_folder<dast::Upload>(folder, "dast/uploads.jsonl");
}

}  // namespace export_
