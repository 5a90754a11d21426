#include "exporter/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <algorithm>
#include <ctime>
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
#include "utils/stop.h"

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
// and sizes from the stat after the last read. A file deflated ahead
// (`ready`) is copied from its result, every figure known from the start.
// Owned by its libzip source, which deletes it when freed. The first failure
// is recorded, naming the file, in the archive's text.
class FileSource {
public:
    FileSource(std::filesystem::path path, const struct stat& info, int level, const utils::DeflatedFile* ready,
               std::string& failure)
        : path_(std::move(path)), size_(static_cast<zip_uint64_t>(info.st_size)), mtime_(info.st_mtime),
          level_(level), device_(info.st_dev), inode_(info.st_ino), ready_(ready), failure_(failure) {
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
            case ZIP_SOURCE_OPEN: {
                if (ready_ != nullptr) {
                    fd_ = ::open(ready_->compressed.c_str(), O_RDONLY | O_CLOEXEC);
                    return fd_ < 0 ? fail(ZIP_ER_OPEN, "Cannot open the deflated copy of") : 0;
                }
                fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd_ < 0) return fail(ZIP_ER_OPEN, "Cannot open");
                // Only the file that was checked when it was added may be
                // read: a file or folder swapped for a link since then is not.
                struct stat now {};
                if (::fstat(fd_, &now) != 0) return fail(ZIP_ER_OPEN, "Cannot open");
                if (now.st_dev != device_ || now.st_ino != inode_) {
                    errno = ESTALE;
                    return fail(ZIP_ER_OPEN, "Cannot pack (it was replaced after the storage walk)");
                }
                if (!deflate_) deflate_ = std::make_unique<utils::RawDeflate>(level_);
                deflate_->reset();
                crc_ = 0, read_ = 0, written_ = 0, pending_.clear(), pending_pos_ = 0, ended_ = false;
                return 0;
            }
            case ZIP_SOURCE_READ:
                if (utils::stop_requested()) {
                    errno = EINTR;
                    return fail(ZIP_ER_READ, "Stopped reading");
                }
                if (ready_ != nullptr) return copy(data, len);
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
                if (ready_ != nullptr) {
                    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
                    st->size = ready_->size;
                    st->crc = ready_->crc;
                    st->comp_size = ready_->compressed_size;
                    st->mtime = mtime_;
                    st->comp_method = ZIP_CM_DEFLATE;
                    return sizeof(zip_stat_t);
                }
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

    // Hands out up to `len` bytes of the deflated copy; 0 at its end.
    zip_int64_t copy(void* data, zip_uint64_t len) {
        for (;;) {
            ssize_t n = ::read(fd_, data, static_cast<std::size_t>(std::min<zip_uint64_t>(len, 1 << 30)));
            if (n >= 0) return n;
            if (errno != EINTR) return fail(ZIP_ER_READ, "Cannot read the deflated copy of");
        }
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
    dev_t device_;
    ino_t inode_;
    const utils::DeflatedFile* ready_;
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

// One folder's identity, to find a link that leads back into the walk's path.
struct FolderId {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FolderId&, const FolderId&) = default;
};

FolderId folder_id(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) utils::throw_errno("Cannot read the folder " + quoted(folder));
    return {info.st_dev, info.st_ino};
}

bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto [in_root, in_path] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return in_root == root.end();
}

void skip_link(const std::filesystem::path& link, const std::string& why) {
    say("[WARN] Not packed: " + quoted(link) + " is a link " + why);
}

// Adds every file under the storage folder `root` (which may itself be a
// link), a folder's own files first, then its subfolders', each group by name.
// The link policy: a link inside is followed when it resolves within the same
// root, a link to a folder packing that folder under the link's name, unless
// the folder is one the walk is already inside (a loop). Links that lead
// outside the root, nowhere, or into a loop are not packed; each is named in a
// warning line. The walk keeps its pending folders in a list of its own, so
// its depth does not depend on the depth of the tree.
void add_storage_folder(ZipArchive& zipf, const std::filesystem::path& folder, const std::string& dir_name) {
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec) throw utils::OSError("Cannot read the folder " + quoted(folder) + ": " + ec.message());
    struct Pending {
        std::filesystem::path real;   // where its entries are read
        std::filesystem::path shown;  // the path through the links, for messages
        std::string prefix;
        std::vector<FolderId> inside;  // the folders the walk is in, this one last
    };
    std::vector<Pending> pending{{root, folder, dir_name, {folder_id(root)}}};
    while (!pending.empty()) {
        Pending current = std::move(pending.back());
        pending.pop_back();
        std::vector<std::pair<std::string, std::filesystem::path>> files, folders;  // name, real path
        std::vector<std::pair<std::string, std::string>> skipped;                   // name, why
        for (std::filesystem::directory_iterator it(current.real, ec), end; !ec && it != end; it.increment(ec)) {
            const std::filesystem::path& path = it->path();
            std::string name = path.filename().string();
            std::error_code type_ec;
            if (!it->is_symlink(type_ec)) {
                (it->is_directory(type_ec) ? folders : files).emplace_back(name, path);
                continue;
            }
            std::filesystem::path target = std::filesystem::canonical(path, type_ec);
            if (type_ec) {
                skipped.emplace_back(name, "that leads nowhere (" + type_ec.message() + ")");
            } else if (!lies_within(target, root)) {
                skipped.emplace_back(name, "that leads outside " + quoted(folder));
            } else if (!std::filesystem::is_directory(target, type_ec)) {
                files.emplace_back(name, target);
            } else if (std::ranges::find(current.inside, folder_id(target)) != current.inside.end()) {
                skipped.emplace_back(name, "back to a folder it lies in, which would loop");
            } else {
                folders.emplace_back(name, target);
            }
        }
        if (ec) throw utils::OSError("Cannot read the folder " + quoted(current.shown) + ": " + ec.message());
        std::sort(skipped.begin(), skipped.end());
        for (const auto& [name, why] : skipped) skip_link(current.shown / name, why);
        std::sort(files.begin(), files.end());
        std::sort(folders.begin(), folders.end(), std::greater<>());  // taken from the back
        for (const auto& [name, path] : files) zipf.add_file(path, current.prefix + "/" + name);
        for (auto& [name, path] : folders) {
            std::vector<FolderId> inside = current.inside;
            inside.push_back(folder_id(path));
            pending.push_back({path, current.shown / name, current.prefix + "/" + name, std::move(inside)});
        }
    }
}

// Moves a private key that has lost its public key out of the way of a new
// pair, to "private_key.{UTC time}.pem" beside it ("-2", "-3", ... added when
// that name is taken; the move never replaces a file), and returns the new path.
std::filesystem::path move_key_aside(const std::filesystem::path& key) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string stem = key.stem().string() + "." + stamp;
    for (int n = 1;; ++n) {
        std::filesystem::path aside =
            key.parent_path() / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + key.extension().string());
        if (::renameat2(AT_FDCWD, key.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) utils::throw_errno("Cannot move " + quoted(key) + " aside to " + quoted(aside));
    }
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
    const int file_level = level.value_or(level_);
    const utils::DeflatedFile* ready = nullptr;
    // A stand-in's bytes exist only deflated, at whatever level they were.
    if (deflated_ != nullptr) ready = deflated_->find(info);
    auto source_state = std::make_unique<FileSource>(file, info, file_level, ready, read_failure_);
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
        utils::throw_if_stopped();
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
    // Owner-only: whoever can write in it could swap in a public key of their own.
    if (!std::filesystem::is_directory(KEYS_FOLDER, ec) && ::mkdir(KEYS_FOLDER.c_str(), 0700) != 0)
        utils::throw_errno("Cannot create the folder " + quoted(KEYS_FOLDER));

    if (target_platform == "ondemand") {
        std::filesystem::path key_path = KEYS_FOLDER / "dravona_platform_public_key.pem";
        if (!path_exists(key_path)) utils::write_file_with_rights(key_path, DRAVONA_PLATFORM_PUBLIC_KEY, 0644);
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
        // Packages made for an earlier key still need it: it is kept, not replaced.
        if (path_exists(private_key_path)) {
            std::filesystem::path aside = move_key_aside(private_key_path);
            say("[WARN] " + private_key_path.string() + " has no public key beside it; it was moved to " +
                aside.string() + " (keep it: it opens the packages made for it)");
        }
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
    if (status.type() == std::filesystem::file_type::not_found) {
        if (std::filesystem::is_symlink(folder, ec)) skip_link(folder, "that leads nowhere");
        return;
    }
    if (ec) throw utils::OSError("Cannot read the folder " + quoted(folder) + ": " + ec.message());
    if (std::filesystem::is_directory(status)) add_storage_folder(zipf, folder, dir_name);
}

std::filesystem::path archive_export(const std::filesystem::path& output_folder,
                                     const std::filesystem::path& export_path, utils::DeflateAhead* deflated) {
    ZipArchive zipf(output_folder / "data.zip", DATA_DEFLATE_LEVEL);
    if (deflated != nullptr) {
        deflated->finish();
        utils::throw_if_stopped();
        deflated->throw_if_failed();
        zipf.use_deflated(*deflated);
    }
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
