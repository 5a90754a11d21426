#include "exporter/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <system_error>
#include <vector>

#include "utils/deflate.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/hybrid_crypto.h"
#include "utils/log.h"

namespace exporter {

const std::string_view DRAVONA_PLATFORM_PUBLIC_KEY = R"(-----BEGIN PUBLIC KEY-----
MIICIjANBgkqhkiG9w0BAQEFAAOCAg8AMIICCgKCAgEArAzKPl1o0emOy05mZg8y
hgFZzH3MUSOelr8eiuAeeYp/nTUw+3stY7zIxamj4eWf7YrKFUqvvN2KS3EmZprF
6GgsmH3PfUPnTNWoMVUslLZLz378ZkX8shYvqfdtGuuP+crgKSLUKrrSn+JY6HzO
uns+Cij2L4TFX++m2WUJl7wy1SWXqeDXBNzdUcBKgK1XJjAMqWN1Adaowqh8fjtl
GvL4XKlxPL2YT23ifaEVRGQ+JXTTPLZyNugmg+BFdat/8ipbCjow8FWXqvB8Ibmk
7dQ7BEe65qaMCydsBK/Ox/mKcguF8WNKfJRrZ8yp5ayksq+WDTGDoUuNcZQ1gfmb
FeoZZwPZauVxyZ6ZG4HeYfGUrJ27cLrpOkxSay0WEObBslocdXRUROd3W6B0QSwx
54nNHFh65Izt5FIH5nWhsy1LCeiyf5RNCSuH6eWuDPtPYVCLcB5L2x4aH7hELPJM
gggNnqia22yVfSUb/r0xg9/Qcp8iI2SBER2+HTkzuEdiblWkaVWHn4yLOGSji2vQ
3Sj5IEaM5UkFQTaH0x51otu0Sl4l88WSFdQY8WG5Zrl7qH0Ov6+XCLmmFS4ShQ3I
b/AYTSjZrYyL/FI/OOzRVdXij44mEVvCm5XFxya1dn4YZSk1niXSLxDi/FQhaMNl
OZy7L5ln92QP+M9oaynBW+kCAwEAAQ==
-----END PUBLIC KEY-----)";

namespace {

const std::filesystem::path KEYS_FOLDER = ".keys";

using utils::quoted;
using utils::say;

// Feeds one file to libzip already deflated (ISA-L, raw deflate), opening
// and reading it only while the archive is being closed. libzip writes the
// compressed bytes as they are, taking the method from the stat and the CRC
// and sizes from the stat after the last read. Owned by its libzip source,
// which deletes it when freed. The first failure is recorded, naming the
// file, in the archive's text.
class FileSource {
public:
    FileSource(std::filesystem::path path, const struct stat& info, int level, std::string& failure)
        : path_(std::move(path)), size_(static_cast<zip_uint64_t>(info.st_size)), mtime_(info.st_mtime),
          level_(level), failure_(failure) {
        zip_error_init(&error_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() {
        if (fd_ >= 0) ::close(fd_);
        zip_error_fini(&error_);
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<FileSource*>(self)->run(data, len, cmd);
    }

private:
    static constexpr std::size_t PIECE_SIZE = 1 << 16;
    // Sizes from here up may deflate to 4 GiB or more (incompressible data
    // grows a little), which a header without ZIP64 cannot hold.
    static constexpr zip_uint64_t ZIP64_MARGIN = 0xFFFFFFFFu - (0xFFFFFFFFu >> 6);

    zip_int64_t run(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd_ < 0) return fail(ZIP_ER_OPEN, "Cannot open");
                if (!deflate_) deflate_ = std::make_unique<utils::RawDeflate>(level_);
                deflate_->reset();
                crc_ = 0, read_ = 0, written_ = 0, pending_.clear(), pending_pos_ = 0, ended_ = false;
                return 0;
            case ZIP_SOURCE_READ:
                return read(static_cast<unsigned char*>(data), len);
            case ZIP_SOURCE_CLOSE:
                ::close(fd_);
                fd_ = -1;
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
                if (st == nullptr) return -1;
                // A known size lets libzip decide on the ZIP64 extensions up
                // front; CRC and sizes are final once the file has been read.
                // Near 4 GiB the size is held back until then, so that
                // libzip uses ZIP64 whatever deflate makes of the file.
                zip_stat_init(st);
                st->valid |= ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
                if (ended_ || size_ < ZIP64_MARGIN) st->valid |= ZIP_STAT_SIZE;
                st->size = ended_ ? read_ : size_;
                st->mtime = mtime_;
                st->comp_method = ZIP_CM_DEFLATE;
                if (ended_) {
                    st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
                    st->crc = crc_;
                    st->comp_size = written_;
                }
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            case ZIP_SOURCE_FREE:
                delete this;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    // Hands out up to `len` compressed bytes, deflating the next pieces of
    // the file as needed; 0 at the end of the stream.
    zip_int64_t read(unsigned char* data, zip_uint64_t len) {
        while (pending_pos_ == pending_.size() && !ended_) {
            pending_.clear();
            pending_pos_ = 0;
            piece_.resize(PIECE_SIZE);
            ssize_t n = ::read(fd_, piece_.data(), piece_.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(ZIP_ER_READ, "Cannot read");
            }
            auto got = static_cast<std::size_t>(n);
            crc_ = utils::crc32(crc_, piece_.data(), got);
            read_ += got;
            try {
                deflate_->feed(piece_.data(), got, got == 0, pending_);
            } catch (const std::exception& e) {
                zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
                if (failure_.empty()) failure_ = "Cannot compress " + quoted(path_) + ": " + e.what();
                return -1;
            }
            ended_ = got == 0;
        }
        std::size_t count = std::min<std::size_t>(len, pending_.size() - pending_pos_);
        std::memcpy(data, pending_.data() + pending_pos_, count);
        pending_pos_ += count;
        written_ += count;
        return static_cast<zip_int64_t>(count);
    }

    zip_int64_t fail(int zip_code, const char* what) {
        int err = errno;
        zip_error_set(&error_, zip_code, err);
        if (failure_.empty()) failure_ = std::string(what) + " " + quoted(path_) + ": " + std::strerror(err);
        return -1;
    }

    std::filesystem::path path_;
    zip_uint64_t size_;
    time_t mtime_;
    int level_;
    std::string& failure_;
    zip_error_t error_;
    int fd_ = -1;
    std::unique_ptr<utils::RawDeflate> deflate_;
    std::vector<unsigned char> piece_;
    std::vector<unsigned char> pending_;  // compressed bytes not yet handed out
    std::size_t pending_pos_ = 0;
    std::uint32_t crc_ = 0;
    zip_uint64_t read_ = 0;
    zip_uint64_t written_ = 0;
    bool ended_ = false;
};

// Adds the folder's own files, then its subfolders', each group by name.
void add_folder(ZipArchive& zipf, const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        const std::filesystem::path& path = it->path();
        if (it->is_symlink(type_ec)) {
            if (!std::filesystem::is_directory(path, type_ec)) files.push_back(path);
        } else if (it->is_directory(type_ec)) {
            folders.push_back(path);
        } else {
            files.push_back(path);
        }
    }
    if (ec) throw utils::OSError("Cannot read the folder " + quoted(folder) + ": " + ec.message());
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const auto& file : files) zipf.add_file(file, prefix + "/" + file.filename().string());
    for (const auto& sub : folders) add_folder(zipf, sub, prefix + "/" + sub.filename().string());
}

bool path_exists(const std::filesystem::path& path) {
    std::error_code ec;
    bool found = std::filesystem::exists(path, ec);
    if (ec) throw utils::OSError("Cannot look at " + quoted(path) + ": " + ec.message());
    return found;
}

void remove_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) throw utils::OSError("Cannot delete " + quoted(path) + ": " + ec.message());
}

}  // namespace

ZipArchive::ZipArchive(std::filesystem::path path, int level) : path_(std::move(path)), level_(level) {
    int code = 0;
    zip_ = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip_ == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw utils::OSError("Cannot create the archive " + quoted(path_) + ": " + reason);
    }
}

ZipArchive::~ZipArchive() {
    if (zip_ != nullptr) zip_discard(zip_);
}

void ZipArchive::add_file(const std::filesystem::path& file, const std::string& entry_name,
                          std::optional<int> level) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) utils::throw_errno("Cannot archive " + quoted(file));
    if (!S_ISREG(info.st_mode)) throw utils::OSError("Cannot archive " + quoted(file) + ": not a regular file");
    auto source_state = std::make_unique<FileSource>(file, info, level.value_or(level_), read_failure_);
    zip_source_t* source = zip_source_function(zip_, FileSource::callback, source_state.get());
    if (source == nullptr)
        throw utils::OSError("Cannot archive " + quoted(file) + ": " + zip_strerror(zip_));
    source_state.release();  // the source frees it from now on
    zip_int64_t index = zip_file_add(zip_, entry_name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) zip_source_free(source);
    auto entry = static_cast<zip_uint64_t>(index);
    if (index < 0 || zip_file_set_mtime(zip_, entry, info.st_mtime, 0) != 0)
        throw utils::OSError("Cannot add " + quoted(file) + " to the archive " + quoted(path_) + ": " +
                             zip_strerror(zip_));
}

void ZipArchive::close() {
    if (zip_ == nullptr) return;
    const bool empty = zip_get_num_entries(zip_, 0) == 0;
    if (zip_close(zip_) != 0) {
        std::string reason = read_failure_.empty() ? zip_strerror(zip_) : read_failure_;
        zip_discard(zip_);
        zip_ = nullptr;
        throw utils::OSError("Cannot write the archive " + quoted(path_) + ": " + reason);
    }
    zip_ = nullptr;
    // libzip writes no file for an archive without entries; an empty archive
    // is just the end-of-central-directory record.
    if (empty) utils::write_file(path_, std::string_view("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22));
}

std::filesystem::path get_public_key(std::string_view target_platform) {
    std::error_code ec;
    if (!std::filesystem::is_directory(KEYS_FOLDER, ec) && ::mkdir(KEYS_FOLDER.c_str(), 0777) != 0)
        utils::throw_errno("Cannot create the folder " + quoted(KEYS_FOLDER));

    if (target_platform == "ondemand") {
        std::filesystem::path key_path = KEYS_FOLDER / "dravona_platform_public_key.pem";
        if (!path_exists(key_path)) utils::write_file(key_path, DRAVONA_PLATFORM_PUBLIC_KEY);
        return key_path;
    }
    if (target_platform == "onpremise") {
        std::filesystem::path public_key_path = KEYS_FOLDER / "public_key.pem";
        if (path_exists(public_key_path)) {
            say("[INFO] Using existing public key for encryption.");
            return public_key_path;
        }
        say("[WARN] public key file not found! Generating temporary key pair for encryption.");
        std::filesystem::path private_key_path = KEYS_FOLDER / "private_key.pem";
        auto [private_key, public_key] = utils::generate_key_pair();
        utils::save_keys(private_key_path, public_key_path, private_key, public_key);
        say("[INFO] A new Public&Private key pair has been generated for encryption/decryption.");
        say("[INFO] Private key is saved to " + private_key_path.string());
        say("[WARNING] This private key will be needed while importing the file to the Dravona Platform!");
        return public_key_path;
    }
    say("[ERROR] Unknown target platform: " + std::string(target_platform));
    throw utils::ValueError("Unknown target platform");
}

void write_folder_to_archive(ZipArchive& zipf, const std::filesystem::path& folder, const std::string& dir_name) {
    std::error_code ec;
    auto status = std::filesystem::status(folder, ec);
    if (status.type() == std::filesystem::file_type::not_found) return;
    if (ec) throw utils::OSError("Cannot read the folder " + quoted(folder) + ": " + ec.message());
    if (std::filesystem::is_directory(status)) add_folder(zipf, folder, dir_name);
}

std::filesystem::path archive_export(const std::filesystem::path& output_folder,
                                     const std::filesystem::path& export_path) {
    ZipArchive zipf(output_folder / "data.zip", DATA_DEFLATE_LEVEL);
    write_folder_to_archive(zipf, export_path, export_path.lexically_relative(output_folder).generic_string());
    zipf.close();
    return zipf.path();
}

std::filesystem::path encrypt_archive(const std::filesystem::path& archive_path,
                                      const std::filesystem::path& public_key_path,
                                      std::optional<std::filesystem::path> output_file) {
    std::filesystem::path output = output_file ? *output_file : std::filesystem::path(archive_path.string() + ".encrypted");
    say("[INFO] Encrypting with RSA public key...");
    utils::encrypt_file_with_public_key(archive_path, output, public_key_path);
    remove_file(archive_path);
    say("[INFO] Encryption completed");
    return output;
}

std::filesystem::path make_final_package(const std::filesystem::path& temp_folder,
                                         const std::filesystem::path& encrypted_path,
                                         const std::filesystem::path& base_storage) {
    // The API hub storage lies beside the storage folder, whether or not
    // `base_storage` ends in a separator.
    std::filesystem::path storage = base_storage.has_filename() ? base_storage : base_storage.parent_path();
    say("[INFO] Archiving required files...");
    ZipArchive zipf(temp_folder / "dravona_platform.zip", STORAGE_DEFLATE_LEVEL);
    zipf.add_file(encrypted_path, encrypted_path.filename().string(), ENCRYPTED_DEFLATE_LEVEL);
    say("[INFO] Archived export file");
    write_folder_to_archive(zipf, storage / "targets", "targets");
    say("[INFO] Archived targets folder");
    write_folder_to_archive(zipf, storage.parent_path() / "apihub", "apihub");
    say("[INFO] Archived ApiHub folder");
    zipf.close();
    say("[INFO] Cleaning up temporary files");
    remove_file(encrypted_path);
    return zipf.path();
}

}  // namespace exporter
