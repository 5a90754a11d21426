#pragma once
// Import side of uploads and links: fetches every upload file from the
// installation's object storage and decrypts it, and turns every target's
// stored link list into its specification links and a text-file upload of
// the other links.
//
// The functions are generic over the upload record (any type with the
// fields of the scanner's uploads table) and over the entry sequences they
// read (anything with `std::optional<T> next()`), so that they serve with
// the database readers of uploads and link lists as they are.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "blob/s3.h"
#include "export/decrypt.h"
#include "utils/datetime.h"
#include "utils/fs.h"
#include "utils/json.h"
#include "utils/log.h"
#include "utils/uuid.h"

namespace export_ {

// An upload with the path of a local file that holds its content.
template <class Upload>
struct ImportedUpload {
    Upload upload;
    std::string filename;
};

// A target's generic-links upload (absent when it has no such link), its
// specification links and its id.
template <class Upload>
struct ImportedLinks {
    std::optional<ImportedUpload<Upload>> migrated_upload;
    std::vector<std::string> api_specs;
    utils::Uuid target_id;
};

// A random UUID of version 4.
utils::Uuid random_uuid4();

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
template <class Upload>
std::optional<ImportedUpload<Upload>> prepare_generic_link_upload(const std::vector<std::string>& links,
                                                                  utils::File& file, const utils::Uuid& organization_id,
                                                                  const utils::Uuid& target_id) {
    if (links.empty()) return std::nullopt;
    for (const auto& link : links) file.write(link + "\n");
    auto reset = [](auto& field) { field = std::remove_cvref_t<decltype(field)>{}; };
    Upload upload{};
    upload.upload_id = random_uuid4();
    upload.owner_id = organization_id;
    reset(upload.creator_id);
    upload.unique_id = random_uuid4();
    reset(upload.expires);
    upload.created = utils::DateTime::now_local();
    upload.size = 0;
    upload.name = std::string("Generic Links.txt");
    upload.resource_id = target_id;
    reset(upload.deleted_at);
    upload.status = true;
    upload.current_size = 0;
    reset(upload.actions);
    reset(upload.data);
    upload.upload_type = std::string("generic");
    return ImportedUpload<Upload>{std::move(upload), file.path().string()};
}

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
    using Upload = typename decltype(std::declval<Entries&>().next())::value_type;

    UploadFiles(Entries entries, std::string target_storage, std::string salt, std::optional<utils::Logger> logger)
        : entries_(std::move(entries)),
          target_storage_(std::move(target_storage)),
          salt_(std::move(salt)),
          logger_(std::move(logger)) {}

    std::optional<ImportedUpload<Upload>> next() {
        if (!storage_) {
            storage_ = std::make_unique<blob::S3Storage>(target_storage_);
            dir_ = std::make_unique<utils::TempDir>("qrv-upload-");
        }
        for (;;) {
            remove_files();
            std::optional<Upload> upload = entries_.next();
            if (!upload) return std::nullopt;
            ++count_;
            try {
                storage_->get_file(upload_object_key(upload->owner_id, upload->upload_id, upload_extension(upload->name)),
                                   encrypted());
                decrypt_upload(encrypted(), upload->owner_id, upload->upload_id, decrypted(), salt_);
                std::filesystem::remove(encrypted());
                return ImportedUpload<Upload>{std::move(*upload), decrypted().string()};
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
    std::string target_storage_;
    std::string salt_;
    std::optional<utils::Logger> logger_;
    std::unique_ptr<blob::S3Storage> storage_;
    std::unique_ptr<utils::TempDir> dir_;  // owner-only; removed with the sequence
    std::uint64_t count_ = 0;              // elements taken, for fresh file names
};

// `entries`: the uploads of the organisation (the upload-entries reader).
template <class Entries>
UploadFiles<Entries> read_uploads(Entries entries, std::string target_storage, std::string salt,
                                  std::optional<utils::Logger> logger = std::nullopt) {
    return UploadFiles<Entries>(std::move(entries), std::move(target_storage), std::move(salt), std::move(logger));
}

// A new file for a target's generic links in the system's temporary folder
// (owner-only rights); the caller owns it.
utils::File create_link_file();

// The link containers of the pairs (target id, stored link list) that
// `entries` yields. A target whose list cannot be read (null, not a list of
// texts) is logged as "Failed to migrate generic links for target
// {target_id}: {error}" and skipped. A link file that holds links outlives
// the sequence and belongs to the consumer; one that stays empty is removed.
template <class Upload, class Entries>
class LinkContainers {
public:
    LinkContainers(Entries entries, utils::Uuid organization_id, std::optional<utils::Logger> logger)
        : entries_(std::move(entries)), organization_id_(organization_id), logger_(std::move(logger)) {}

    std::optional<ImportedLinks<Upload>> next() {
        for (;;) {
            auto entry = entries_.next();
            if (!entry) return std::nullopt;
            const utils::Uuid& target_id = std::get<0>(*entry);
            utils::File file = create_link_file();
            try {
                auto [specs, generic] = categorize_links(stored_links(std::get<1>(*entry)));
                auto upload = prepare_generic_link_upload<Upload>(generic, file, organization_id_, target_id);
                file.close();
                if (!upload) std::filesystem::remove(file.path());
                return ImportedLinks<Upload>{std::move(upload), std::move(specs), target_id};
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

// `entries`: the pairs (target id, stored link list) of the link-entries
// reader. The location and salt are not needed; they are taken so that the
// call looks like `read_uploads`.
template <class Upload, class Entries>
LinkContainers<Upload, Entries> read_specs_and_generic_links(Entries entries, const utils::Uuid& organization_id,
                                                             const std::string& /*target_storage*/ = {},
                                                             const std::string& /*salt*/ = {},
                                                             std::optional<utils::Logger> logger = std::nullopt) {
    return LinkContainers<Upload, Entries>(std::move(entries), organization_id, std::move(logger));
}

}  // namespace export_
