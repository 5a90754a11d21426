#pragma once
// Upload entries and per-target link lists of the organisation, and their
// import side: every upload file fetched (from the installation's object
// storage, or from an export folder's `targets`) and decrypted, and every
// target's stored link list turned into its specification links and a
// text-file upload of the other links.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "blob/s3.h"
#include "dast/models.h"
#include "export/decrypt.h"
#include "export/migration_types.h"
#include "utils/db.h"
#include "utils/folder_stream.h"
#include "utils/fs.h"
#include "utils/log.h"

namespace export_ {

// The stored link list of one target's "import_apispec_urls" setting.
struct LinkEntry {
    std::optional<utils::Uuid> target_id{};
    utils::Json value{};  // as stored: usually a list of link texts
};
QRV_RECORD(LinkEntry, target_id, value)

// The organisation's live uploads by resource id (nulls last), then name;
// `upload_type` is "generic" for every one.
utils::RecordStream<dast::Upload> read_upload_entries(utils::Connection& db, const utils::Uuid& organization_id);

// One entry per "import_apispec_urls" setting of an exported target, ordered
// by target id, its value unchanged (not decrypted, not filtered).
utils::RecordStream<LinkEntry> read_specs_and_generic_link_entries(utils::Connection& db,
                                                                   const utils::Uuid& organization_id);

// The twin of read_upload_entries, from an export folder's data tree;
// `organization_id` filters nothing.
utils::FolderStream<dast::Upload> read_upload_entries_from_folder(const std::filesystem::path& folder,
                                                                  const utils::Uuid& organization_id);

// The extension of an upload's name: its final path component from the last
// "." on; empty without a ".", when only "." characters precede the last
// one, or for no name.
std::string upload_extension(const std::optional<std::string>& name);
inline std::string upload_extension(const std::string& name) { return upload_extension(std::optional(name)); }

// The object key of an upload file: "{owner_id}/{upload_id}{extension}".
std::string upload_object_key(const utils::Uuid& owner_id, const utils::Uuid& upload_id, const std::string& extension);

// Splits links into specification links and generic links, in input order;
// links into the installation's API hub inventory ("api/inventory/links")
// are in neither list.
std::pair<std::vector<std::string>, std::vector<std::string>> categorize_links(const std::vector<std::string>& links);

// The links of a stored link list (a JSON array of texts); fails with
// ValueError for anything else, a null list included.
std::vector<std::string> stored_links(const utils::Json& value);

// Writes each link and a line end into `file` and returns the generic-links
// upload of the target with the file's path; absent for no links.
std::optional<MigratedUpload> prepare_generic_link_upload(const std::vector<std::string>& links, utils::File& file,
                                                          const utils::Uuid& organization_id,
                                                          const utils::Uuid& target_id);

// Where the encrypted upload files are: an object-storage location URL, or
// an export folder's `targets` folder, whose files are named by upload id.
struct UploadSource {
    std::string target_storage;
    std::filesystem::path targets_folder;  // used when not empty
};

// The decrypted files of the uploads that `entries` yields. Each element's
// file is valid until the next call of `next()`; both temporary files of an
// element are removed then, and all of them when the sequence is dropped
// (abandoned, or unwound by a failure of the consumer). An upload whose file
// cannot be fetched or decrypted is logged as "Failed to migrate upload
// {upload_id}: {error}" and skipped; an invalid location fails the first
// `next()`.
template <class Entries>
class UploadFiles {
public:
    UploadFiles(Entries entries, UploadSource source, std::string salt, std::optional<utils::Logger> logger)
        : entries_(std::move(entries)),
          source_(std::move(source)),
          salt_(std::move(salt)),
          logger_(std::move(logger)) {}

    std::optional<MigratedUpload> next() {
        if (!dir_) {
            if (source_.targets_folder.empty()) storage_ = std::make_unique<blob::S3Storage>(source_.target_storage);
            dir_ = std::make_unique<utils::TempDir>("qrv-upload-");
        }
        for (;;) {
            remove_files();
            std::optional<dast::Upload> upload = entries_.next();
            if (!upload) return std::nullopt;
            ++count_;
            try {
                std::filesystem::path source = source_.targets_folder / upload->upload_id.str();
                if (storage_) {
                    source = encrypted();
                    storage_->get_file(
                        upload_object_key(upload->owner_id, upload->upload_id, upload_extension(upload->name)), source);
                }
                decrypt_upload(source, upload->owner_id, upload->upload_id, decrypted(), salt_);
                std::filesystem::remove(encrypted());
                return MigratedUpload{std::move(*upload), decrypted().string()};
            } catch (const std::exception& e) {
                if (logger_) logger_->error("Failed to migrate upload " + upload->upload_id.str() + ": " + e.what());
            }
        }
    }

private:
    std::filesystem::path encrypted() const { return dir_->path() / ("encrypted-" + std::to_string(count_)); }
    std::filesystem::path decrypted() const { return dir_->path() / ("decrypted-" + std::to_string(count_)); }
    void remove_files() {
        std::filesystem::remove(encrypted());
        std::filesystem::remove(decrypted());
    }

    Entries entries_;
    UploadSource source_;
    std::string salt_;
    std::optional<utils::Logger> logger_;
    std::unique_ptr<blob::S3Storage> storage_;  // none for an export folder
    std::unique_ptr<utils::TempDir> dir_;  // owner-only; removed with the sequence
    std::uint64_t count_ = 0;              // elements taken, for fresh file names
};

// The uploads that `entries` yields, fetched from the object-storage
// location `target_storage`.
template <class Entries>
UploadFiles<Entries> read_uploads(Entries entries, std::string target_storage, std::string salt,
                                  std::optional<utils::Logger> logger = std::nullopt) {
    return UploadFiles<Entries>(std::move(entries), {std::move(target_storage), {}}, std::move(salt), std::move(logger));
}

// Every live upload of the organisation (read_upload_entries), fetched from
// `target_storage` and decrypted with the uploads salt.
UploadFiles<utils::RecordStream<dast::Upload>> read_uploads(utils::Connection& db, const utils::Uuid& organization_id,
                                                            std::string target_storage, std::string salt,
                                                            std::optional<utils::Logger> logger = std::nullopt);

// The uploads of an export folder's `data/dast/uploads.jsonl`, each decrypted
// from the folder's `targets`/{upload_id}; `target_storage` is not used.
UploadFiles<utils::FolderStream<dast::Upload>> read_uploads_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id, const std::string& target_storage,
    std::string salt, std::optional<utils::Logger> logger = std::nullopt);

// A new file for a target's generic links in the system's temporary folder
// (owner-only rights); the caller owns it.
utils::File create_link_file();

// The link containers of the link entries (target id, stored link list)
// that `entries` yields; an entry without target id has nothing to attach
// its links to and is passed over. A target whose list cannot be read (null, not a list of
// texts) is logged as "Failed to migrate generic links for target
// {target_id}: {error}" and skipped. A link file that holds links outlives
// the sequence and belongs to the consumer; one that stays empty is removed.
template <class Entries>
class LinkContainers {
public:
    LinkContainers(Entries entries, utils::Uuid organization_id, std::optional<utils::Logger> logger)
        : entries_(std::move(entries)), organization_id_(organization_id), logger_(std::move(logger)) {}

    std::optional<ImportedLinkContainer> next() {
        for (;;) {
            auto entry = entries_.next();
            if (!entry) return std::nullopt;
            if (!entry->target_id) continue;
            const utils::Uuid target_id = *entry->target_id;
            utils::File file = create_link_file();
            try {
                auto [specs, generic] = categorize_links(stored_links(entry->value));
                auto upload = prepare_generic_link_upload(generic, file, organization_id_, target_id);
                file.close();
                if (!upload) std::filesystem::remove(file.path());
                return ImportedLinkContainer{std::move(upload), std::move(specs), target_id};
            } catch (const std::exception& e) {
                std::filesystem::remove(file.path());
                if (logger_) logger_->error("Failed to migrate generic links for target " + target_id.str() + ": " + e.what());
            }
        }
    }

private:
    Entries entries_;
    utils::Uuid organization_id_;
    std::optional<utils::Logger> logger_;
};

// `entries`: link entries as the link-entries reader gives them. The
// location and salt are not needed; they are taken so that the call looks
// like `read_uploads`.
template <class Entries>
LinkContainers<Entries> read_specs_and_generic_links(Entries entries, const utils::Uuid& organization_id,
                                                     const std::string& /*target_storage*/ = {},
                                                     const std::string& /*salt*/ = {},
                                                     std::optional<utils::Logger> logger = std::nullopt) {
    return LinkContainers<Entries>(std::move(entries), organization_id, std::move(logger));
}

// The link containers of the organisation's targets
// (read_specs_and_generic_link_entries).
LinkContainers<utils::RecordStream<LinkEntry>> read_specs_and_generic_links(
    utils::Connection& db, const utils::Uuid& organization_id, const std::string& target_storage = {},
    const std::string& salt = {}, std::optional<utils::Logger> logger = std::nullopt);

// The link entries of an export folder's `data/dast/links.jsonl`: a line's
// `target_id` that is not a UUID fails the sequence.
utils::FolderStream<LinkEntry> read_link_entries_from_folder(const std::filesystem::path& folder);

// The link containers of an export folder's `data/dast/links.jsonl`.
LinkContainers<utils::FolderStream<LinkEntry>> read_specs_and_generic_links_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id, const std::string& target_storage = {},
    const std::string& salt = {}, std::optional<utils::Logger> logger = std::nullopt);

}  // namespace export_
