/*
 * Gathers an organisation's DAST uploads and stored links for migration. Upload entries come from
 * the database or from the folder's dast/uploads.jsonl, and folder files are located under its
 * targets directory. Link entries come from the target setting import_apispec_urls or from
 * dast/links.jsonl. The helpers derive object keys and file extensions and split links into
 * API-spec and generic lists. prepare_generic_link_upload writes generic links into a file and
 * describes that file with a new upload record.
 */
#include "export/uploads.h"

#include "apihub/spec_link_uploader.h"
#include "export/dast_targets.h"
#include "utils/error.h"
#include "utils/utils.h"

namespace export_ {

utils::RecordStream<dast::Upload> read_upload_entries(utils::Connection& db, const utils::Uuid& organization_id) {
    // The statement is filtered on owner_id, bound to the organisation id. The appended text keeps
    // live uploads only and orders them by resource and then by name, so the uploads of one target
    // come together.
    auto sql = utils::select_where("public", "uploads",
                                   {"upload_id", "owner_id", "creator_id", "unique_id", "expires", "created", "size",
                                    "name", "resource_id", "deleted_at", "status", "current_size", "actions", "data"},
                                   "owner_id") +
               " AND \"deleted_at\" IS NULL ORDER BY \"resource_id\", \"name\"";
    return utils::stream_records<dast::Upload>(db, sql, {organization_id});
}

utils::RecordStream<LinkEntry> read_specs_and_generic_link_entries(utils::Connection& db,
                                                                   const utils::Uuid& organization_id) {
    // Only the target setting named import_apispec_urls is selected, and the organisation id is
    // the one bound parameter.
    const std::string sql = select_target_settings("c.\"name\" = 'import_apispec_urls'");
    return utils::stream_records<LinkEntry>(db, sql, {organization_id});
}

utils::FolderStream<dast::Upload> read_upload_entries_from_folder(const std::filesystem::path& folder,
                                                                  const utils::Uuid&) {
    return utils::read_records_from_folder<dast::Upload>(folder, "dast/uploads.jsonl");
}

// Takes the part after the last slash, then returns it from its last dot on. For example,
// "a/b.tar.gz" gives ".gz", while "readme" and a null name give "".
std::string upload_extension(const std::optional<std::string>& name) {
    if (!name) return {};
    std::string_view base(*name);
    if (auto slash = base.rfind('/'); slash != std::string_view::npos) base.remove_prefix(slash + 1);
    std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return {};
    // When the part before the last dot is empty or only dots, there is no extension. So ".env"
    // and "..cfg" give "", while "a." gives ".".
    if (base.substr(0, dot).find_first_not_of('.') == std::string_view::npos) return {};
    return std::string(base.substr(dot));
}

std::string upload_object_key(const utils::Uuid& owner_id, const utils::Uuid& upload_id, const std::string& extension) {
    // For example, owner o, upload u and extension ".json" give "o/u.json". With an empty
    // extension the key ends at the upload id.
    return owner_id.str() + "/" + upload_id.str() + extension;
}

std::pair<std::vector<std::string>, std::vector<std::string>> categorize_links(const std::vector<std::string>& links) {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    for (const auto& link : links) {
        // Links containing api/inventory/links are dropped from both lists. The rest go to first
        // when they are API spec links, otherwise to second.
        if (link.find("api/inventory/links") != std::string::npos) continue;
        (apihub::is_apispec_link(link) ? out.first : out.second).push_back(link);
    }
    return out;
}

std::vector<std::string> stored_links(const utils::Json& value) {
    // The stored value must be a JSON array of strings. Any other shape throws ValueError naming
    // the JSON type found.
    if (!value.is_array()) throw utils::ValueError("the stored link list is " + std::string(value.type_name()) + ", not a list");
    std::vector<std::string> links;
    for (const auto& link : value) {
        if (!link.is_string()) throw utils::ValueError("the stored link list holds a " + std::string(link.type_name()));
        links.push_back(link.get<std::string>());
    }
    return links;
}

utils::File create_link_file() {
    return utils::File::create_temp_beside(std::filesystem::temp_directory_path() / "qrv-generic-links.txt");
}

std::optional<MigratedUpload> prepare_generic_link_upload(const std::vector<std::string>& links, utils::File& file,
                                                          const utils::Uuid& organization_id,
                                                          const utils::Uuid& target_id) {
    // Without links the function returns no upload and writes nothing to the file.
    if (links.empty()) return std::nullopt;
    // Links are written one per line.
    for (const auto& link : links) file.write(link + "\n");
    dast::Upload upload{};
    // Fresh random ids are drawn on each call, so preparing the same links twice gives two
    // distinct upload records.
    upload.upload_id = utils::uuid4();
    upload.owner_id = organization_id;
    upload.unique_id = utils::uuid4();
    upload.created = utils::DateTime::now_local();
    upload.size = 0;
    upload.name = std::string("Generic Links.txt");
    // The record belongs to the target the links came from, and it carries the path of the file
    // written above.
    upload.resource_id = target_id;
    upload.status = true;
    upload.current_size = 0;
    upload.upload_type = "generic";
    return MigratedUpload{std::move(upload), file.path().string()};
}

UploadFiles<utils::RecordStream<dast::Upload>> read_uploads(utils::Connection& db, const utils::Uuid& organization_id,
                                                            std::string target_storage, std::string salt,
                                                            std::optional<utils::Logger> logger) {
    // The database entry stream is passed to the read_uploads overload that takes a stream of
    // entries.
    return read_uploads(read_upload_entries(db, organization_id), std::move(target_storage), std::move(salt),
                        std::move(logger));
}

UploadFiles<utils::FolderStream<dast::Upload>> read_uploads_from_folder(const std::filesystem::path& folder,
                                                                        const utils::Uuid& organization_id,
                                                                        const std::string&, std::string salt,
                                                                        std::optional<utils::Logger> logger) {
    // The second member gives the folder's targets directory as the place where the upload files
    // are looked up.
    return {read_upload_entries_from_folder(folder, organization_id), {{}, folder / "targets"}, std::move(salt),
            std::move(logger)};
}

LinkContainers<utils::RecordStream<LinkEntry>> read_specs_and_generic_links(utils::Connection& db,
                                                                           const utils::Uuid& organization_id,
                                                                           const std::string&, const std::string&,
                                                                           std::optional<utils::Logger> logger) {
    // The link entries are wrapped together with the organisation id and the logger.
    return {read_specs_and_generic_link_entries(db, organization_id), organization_id, std::move(logger)};
}

utils::FolderStream<LinkEntry> read_link_entries_from_folder(const std::filesystem::path& folder) {
    // Each line must hold target_id, converted to a UUID, and value, which is kept as raw JSON and
    // not checked here.
    return utils::read_records_from_folder<LinkEntry>(folder, "dast/links.jsonl", {}, [](const utils::Json& line) {
        return LinkEntry{utils::to_uuid(utils::decode_member<utils::Json>(line, "target_id")),
                         utils::decode_member<utils::Json>(line, "value")};
    });
}

LinkContainers<utils::FolderStream<LinkEntry>> read_specs_and_generic_links_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id, const std::string&, const std::string&,
    std::optional<utils::Logger> logger) {
    return {read_link_entries_from_folder(folder), organization_id, std::move(logger)};
}

}  // namespace export_
