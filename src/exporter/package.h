#pragma once
// The package the operator hands over: the key file to encrypt for, the zipped
// and encrypted data tree, and the final `dravona_platform.zip` with the
// scanner's storage folders.
#include <zip.h>

#include "utils/deflate.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace exporter {

// The cloud platform's RSA public key (PEM, SubjectPublicKeyInfo, 4096 bits).
extern const std::string_view DRAVONA_PLATFORM_PUBLIC_KEY;

// Deflate levels (0 fastest to 3 smallest), chosen with bench/export_bench.sh:
// the JSON Lines of the data tree, the encrypted archive (which does not
// shrink at any level) and the scanner's storage folders.
inline constexpr int DATA_DEFLATE_LEVEL = 1;
inline constexpr int ENCRYPTED_DEFLATE_LEVEL = 1;
inline constexpr int STORAGE_DEFLATE_LEVEL = 1;

// Owns one ZIP archive being written. Entries are deflated (at the archive's
// level unless one is given) and keep their files' modification times; large
// files get the ZIP64 extensions. Nothing is
// written before `close()` succeeds; destroyed without it, the archive is
// discarded, so no half-written archive is left at its path.
class ZipArchive {
public:
    ZipArchive(std::filesystem::path path, int level);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    // Adds the file at `file` (links followed) as the entry `entry_name`.
    void add_file(const std::filesystem::path& file, const std::string& entry_name,
                  std::optional<int> level = std::nullopt);
    // Files that `deflated` has a result for are written from it instead of
    // being deflated again; it must outlive `close()` and use the archive's level.
    void use_deflated(const utils::DeflateAhead& deflated) { deflated_ = &deflated; }
    // Writes the archive; read and write failures raise naming the file.
    void close();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int level_;
    std::string read_failure_;  // the first failure of a file's source, naming the file
    zip_t* zip_ = nullptr;
    const utils::DeflateAhead* deflated_ = nullptr;
};

// Prepares the key file for "onpremise" or "ondemand" in the folder `.keys` of
// the working directory and returns its path; prints the key lines.
std::filesystem::path get_public_key(std::string_view target_platform);

// Zips every file under `export_path` into `data.zip` in `output_folder`, with
// entry names relative to `output_folder`; returns the path of `data.zip`.
// With `deflated`, waits for it and uses its results.
std::filesystem::path archive_export(const std::filesystem::path& output_folder,
                                     const std::filesystem::path& export_path,
                                     utils::DeflateAhead* deflated = nullptr);

// Encrypts `archive_path` for the public key file into `output_file` (default:
// the archive path followed by ".encrypted"), deletes the archive and returns
// the output path.
std::filesystem::path encrypt_archive(const std::filesystem::path& archive_path,
                                      const std::filesystem::path& public_key_path,
                                      std::optional<std::filesystem::path> output_file = std::nullopt);

// Adds every file under `folder` as "{dir_name}/{path relative to folder}";
// a folder's own files come before those of its subfolders. A missing folder
// adds nothing. `folder` may be a link; inside it, links are followed only
// where they resolve within it and do not loop; every other link is named in
// a warning line and left out.
void write_folder_to_archive(ZipArchive& zipf, const std::filesystem::path& folder, const std::string& dir_name);

// Writes `dravona_platform.zip` in `temp_folder` from the encrypted archive,
// `targets` in `base_storage` and `apihub` beside `base_storage`; prints the
// progress lines, deletes the encrypted archive and returns the package path.
std::filesystem::path make_final_package(const std::filesystem::path& temp_folder,
                                         const std::filesystem::path& encrypted_path,
                                         const std::filesystem::path& base_storage);

}  // namespace exporter
