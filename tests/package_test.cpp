/*
 * Tests the exporter's packaging. This covers the deflated data archive, the deflate-ahead path
 * that compresses export files while they are written, and the final package of the encrypted
 * archive plus the storage folders. It also covers link handling in storage, failures that must
 * name a file and leave no archive behind, ZIP64 for large entries, and choosing a public key for
 * each target. Archives are read back through zip_listing and entry_names and tested with unzip.
 * Entries are compared by method, size, hash, time and order rather than by raw bytes. Many tests
 * capture stdout to compare the exact log lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "exporter/package.h"
#include "support/failure.h"
#include "support/pem_shape.h"
#include "support/process.h"
#include "support/zip_listing.h"
#include "utils/crypto.h"
#include "utils/deflate.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/hybrid_crypto.h"

namespace {

namespace fs = std::filesystem;
using test::failure_message;
using utils::read_file;
using utils::write_file;

// Entries of an archive as the reference reader sees them, in archive order.
using test::entry_names;
using test::zip_listing;

// Names are sorted so comparisons do not depend on directory iteration order.
std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes each file (relative path → content) under `root`, with parents.
void write_tree(const fs::path& root, const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files) {
        // Parent folders are created for each file, so nested names such as "a/b.bin" need no
        // setup beforehand.
        fs::create_directories((root / name).parent_path());
        write_file(root / name, content);
    }
}

// Bytes from a fixed generator: data that does not compress.
std::string noise_bytes(std::size_t size, unsigned state) {
    std::string noise(size, '\0');
    // Each byte is the top 8 bits of a 32-bit linear congruential step on state. The same seed
    // therefore always gives the same bytes, and different seeds give unrelated content.
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    return noise;
}

// Checks that every entry of `archive` is deflated and reads back as the file
// of its name in `files`, and that `unzip` finds the archive sound; returns
// the entry names in archive order.
std::vector<std::string> expect_deflated_entries(const fs::path& archive,
                                                 const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& entry : zip_listing(archive)) {
        std::string name = entry["name"];
        names.push_back(name);
        // Method 8 is deflate. Every entry must use it, even one that is empty or does not
        // compress.
        EXPECT_EQ(entry["compress_type"], 8) << name;
        EXPECT_EQ(entry["file_size"], files.at(name).size()) << name;
        EXPECT_EQ(entry["sha256"], utils::sha256(files.at(name))) << name;
    }
    // -t tests every entry's CRC and -q keeps unzip quiet; if unzip finds a fault, the call throws
    // here.
    EXPECT_NO_THROW(test::run_program({"unzip", "-tq", archive.string()}));
    return names;
}

// Sets the access and modification times to the same whole second. Flags 0 means a link at the
// path is followed.
void set_mtime(const fs::path& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The local date and time that a ZIP entry records for `when`.
nlohmann::json zip_date_time(std::time_t when) {
    std::tm t{};
    ::localtime_r(&when, &t);
    // ZIP stores seconds in two-second steps, so an odd second rounds down: 13:05:07 is recorded
    // as 13:05:06. struct tm counts months from 0 and years from 1900, so both are shifted.
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec / 2 * 2};
}

// Switches the process into a fresh temporary folder for the test's length.
class InTempWorkingDir {
public:
    // dir_ is declared first, so the folder exists before previous_ records the old path and the
    // body switches into the new folder.
    InTempWorkingDir() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
    // The destructor body runs before dir_ is destroyed, so the process leaves the folder before
    // the folder is deleted.
    ~InTempWorkingDir() { fs::current_path(previous_); }
    const fs::path& path() const { return dir_.path(); }

private:
    utils::TempDir dir_;
    fs::path previous_;
};

TEST(Package, DataArchiveNamesEntriesFromTheOutputFolderAndKeepsTimes) {
    utils::TempDir temp;
    const std::map<std::string, std::string> files = {{"data/top.txt", "top"},
                                                      {"data/settings/settings.jsonl", "{\"source\": \"quorvel\"}\n"},
                                                      {"data/identity/users.jsonl", "{}\n{}\n"},
                                                      {"data/identity/sub/deep.jsonl", std::string(100000, 'x')}};
    write_tree(temp.path(), files);
    // An empty folder gets no entry of its own.
    fs::create_directories(temp.path() / "data/empty");
    std::map<std::string, std::time_t> mtimes;
    std::time_t when = 1700000000;
    // The times start at 1700000000 and step by 3602 seconds. Both numbers are even, so every time
    // falls on a two-second step and is recorded exactly.
    for (const auto& [name, content] : files) set_mtime(temp.path() / name, mtimes[name] = when += 3602);

    // The archive is written beside the data folder as data.zip. Entry names are relative to the
    // output folder, so they keep the data/ prefix.
    fs::path archive = exporter::archive_export(temp.path(), temp.path() / "data");
    EXPECT_EQ(archive, temp.path() / "data.zip");
    auto entries = zip_listing(archive);
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        std::string name = entry["name"];
        names.push_back(name);
        EXPECT_EQ(entry["compress_type"], 8) << name;  // deflate
        EXPECT_EQ(entry["date_time"], zip_date_time(mtimes[name])) << name;
        EXPECT_EQ(entry["file_size"], files.at(name).size()) << name;
        // Files this small must not carry ZIP64 local headers.
        EXPECT_FALSE(entry["zip64_local"]) << name;
    }
    // The expected order is a depth-first walk: a folder's files come first, then its subfolders
    // in name order.
    EXPECT_EQ(names, (std::vector<std::string>{"data/top.txt", "data/identity/users.jsonl",
                                               "data/identity/sub/deep.jsonl", "data/settings/settings.jsonl"}));
}

// Writes `content` through a DeflatedOutput in pieces of `piece` bytes, as
// the JSON Lines writer does; returns false when no DeflateAhead is current.
bool write_deflated(const fs::path& path, const std::string& content, std::size_t piece) {
    utils::File stand_in = utils::File::create(path);
    auto output = utils::DeflatedOutput::open(path);
    // With no DeflateAhead current, open returns nothing and nothing is written.
    if (!output) return false;
    for (std::size_t at = 0; at < content.size(); at += piece) {
        std::string bytes = content.substr(at, piece);
        output->write(bytes);
        // write consumes its argument, so the buffer must come back empty.
        EXPECT_TRUE(bytes.empty());
    }
    output->close(stand_in);
    stand_in.close();
    return true;
}

// Files written for archiving only reach the disk deflated: their stand-ins
// stay empty and their entries read back byte for byte. A stand-in changed
// afterwards, and a file written plainly, are archived as they are.
TEST(Package, FilesDeflatedAheadReadBackByteForByte) {
    // About 700 kB of JSON Lines with non-ASCII text, so deflation spans many writes.
    std::string text;
    for (int i = 0; text.size() < 700000; ++i)
        text += "{\"id\": " + std::to_string(i) + ", \"name\": \"caf\u00e9 " + std::to_string(i % 89) + "\"}\n";
    std::map<std::string, std::string> files = {{"data/a/empty.jsonl", ""},
                                                {"data/a/text.jsonl", text},
                                                {"data/b/noise.bin", noise_bytes(300000, 4242)},
                                                {"data/b/changed.jsonl", "{\"before\": 1}\n"},
                                                {"data/late.jsonl", "{\"plain\": true}\n"}};
    utils::TempDir temp;
    for (const char* folder : {"data/a", "data/b"}) fs::create_directories(temp.path() / folder);
    // Before any DeflateAhead exists, a deflated write is refused.
    EXPECT_FALSE(write_deflated(temp.path() / "outside.jsonl", "x", 1));
    fs::path archive;
    {
        // The scratch folder "deflated" lives only for this scope, and the check after the block
        // expects it to be gone.
        utils::DeflateAhead deflated(temp.path() / "deflated", exporter::DATA_DEFLATE_LEVEL);
        for (const char* name : {"data/a/empty.jsonl", "data/a/text.jsonl", "data/b/noise.bin", "data/b/changed.jsonl"})
            ASSERT_TRUE(write_deflated(temp.path() / name, files.at(name), 65536 + 17));
        // This file is written plainly, not through DeflatedOutput, so it is archived from its own
        // bytes.
        write_file(temp.path() / "data/late.jsonl", files["data/late.jsonl"]);
        deflated.finish();
        for (const char* name : {"data/a/text.jsonl", "data/b/noise.bin"}) EXPECT_EQ(fs::file_size(temp.path() / name), 0u);
        files["data/b/changed.jsonl"] = "{\"after\": 2, \"longer\": true}\n";
        write_file(temp.path() / "data/b/changed.jsonl", files["data/b/changed.jsonl"]);
        // archive_export is given the DeflateAhead so that it can use the deflated copies.
        archive = exporter::archive_export(temp.path(), temp.path() / "data", &deflated);
    }
    EXPECT_FALSE(fs::exists(temp.path() / "deflated"));
    // All five files must read back byte for byte, the deflated ones and the plain ones alike.
    EXPECT_EQ(expect_deflated_entries(archive, files).size(), files.size());
}

// A file whose bytes could not be deflated, or whose writer never finished
// it, fails the archive naming the file, and no archive is left.
TEST(Package, FileNotDeflatedAheadFailsTheArchiveNamingIt) {
    for (const bool abandoned : {false, true}) {
        SCOPED_TRACE(abandoned ? "never finished" : "scratch folder gone");
        utils::TempDir temp;
        fs::create_directories(temp.path() / "data");
        std::string message;
        {
            utils::DeflateAhead deflated(temp.path() / "deflated", exporter::DATA_DEFLATE_LEVEL);
            ASSERT_TRUE(write_deflated(temp.path() / "data/first.jsonl", "{}\n", 8));
            // In this case the output is dropped without close, leaving lines.jsonl started but
            // never finished.
            if (abandoned) {
                utils::File stand_in = utils::File::create(temp.path() / "data/lines.jsonl");
                auto output = utils::DeflatedOutput::open(temp.path() / "data/lines.jsonl");
                std::string bytes = "{\"id\": 1}\n";
                output->write(bytes);
            } else {
                // In this case the scratch folder is deleted after finish(), yet the later
                // write_deflated must still succeed, so the failure shows only when archiving.
                deflated.finish();
                fs::remove_all(temp.path() / "deflated");
                ASSERT_TRUE(write_deflated(temp.path() / "data/lines.jsonl", "{\"id\": 1}\n", 8));
            }
            // The failure must be an OSError, and its message is kept to check that it names the
            // failing file.
            message = failure_message<utils::OSError>(
                [&] { exporter::archive_export(temp.path(), temp.path() / "data", &deflated); });
        }
        EXPECT_NE(message.find((temp.path() / "data/lines.jsonl").string()), std::string::npos) << message;
        // A failed archive leaves no partial data.zip behind.
        EXPECT_FALSE(fs::exists(temp.path() / "data.zip"));
    }
}

TEST(Package, EntriesOfEveryDeflateLevelReadBackByteForByte) {
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += "{\"id\": " + std::to_string(i) + ", \"name\": \"caf\u00e9 \u00e9\u20ac " + std::to_string(i % 97) + "\"}\n";
    std::string noise = noise_bytes(200000, 777);
    const std::map<std::string, std::string> files = {
        {"empty.jsonl", ""}, {"short.txt", "x"}, {"text.jsonl", text}, {"noise.bin", noise}};
    // Levels 0 to 3 are all tried, and each must still produce deflate entries, as
    // expect_deflated_entries checks.
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        utils::TempDir temp;
        write_tree(temp.path(), files);
        // add_file only records the path; the file is read at close, which the failure tests below
        // rely on.
        exporter::ZipArchive zipf(temp.path() / "out.zip", level);
        for (const auto& [name, content] : files) zipf.add_file(temp.path() / name, name);
        zipf.close();
        EXPECT_EQ(expect_deflated_entries(temp.path() / "out.zip", files).size(), files.size());
    }
}

TEST(Package, FinalPackageHoldsEncryptedArchiveThenTargetsThenApiHub) {
    struct Case {
        const char* what;
        bool targets;
        bool apihub;
        std::string storage_suffix;  // appended to the storage folder's path
        std::vector<std::string> names;
    };
    // Targets come from storage/targets and API hub files from the apihub folder beside storage. A
    // trailing "/" on the storage path must change neither.
    const std::vector<Case> cases = {
        {"both folders", true, true, "", {"data.zip.encrypted", "targets/top.txt", "targets/a/b.bin", "apihub/specs/x.json"}},
        {"storage path ends in a separator", true, true, "/",
         {"data.zip.encrypted", "targets/top.txt", "targets/a/b.bin", "apihub/specs/x.json"}},
        {"only the API hub folder", false, true, "", {"data.zip.encrypted", "apihub/specs/x.json"}},
        {"no storage folders", false, false, "", {"data.zip.encrypted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        utils::TempDir root;
        utils::TempDir temp;
        // The map writes a/b.bin before top.txt, but top.txt is packed first because a folder's
        // files come before its subfolders.
        if (c.targets) write_tree(root.path() / "storage/targets", {{"a/b.bin", "bin"}, {"top.txt", "top"}});
        if (c.apihub) write_tree(root.path() / "apihub", {{"specs/x.json", "{}"}});
        const fs::path encrypted = temp.path() / "data.zip.encrypted";
        write_file(encrypted, "sealed");

        testing::internal::CaptureStdout();
        fs::path package =
            exporter::make_final_package(temp.path(), encrypted, (root.path() / "storage").string() + c.storage_suffix);
        // Every log line is printed even when a storage folder is missing.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[INFO] Archiving required files...\n[INFO] Archived export file\n[INFO] Archived targets folder\n"
                  "[INFO] Archived ApiHub folder\n[INFO] Cleaning up temporary files\n");
        EXPECT_EQ(package, temp.path() / "dravona_platform.zip");
        EXPECT_EQ(entry_names(package), c.names);
        // The encrypted archive is used up, so only the package remains in the output folder.
        EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"dravona_platform.zip"});
    }
}

TEST(Package, StorageLinksArePackedOnlyWithinTheirRootAndEveryOtherIsNamed) {
    utils::TempDir root;
    utils::TempDir temp;
    const fs::path targets = root.path() / "storage/targets";
    write_tree(targets, {{"a.txt", "a"}, {"sub/b.txt", "b"}});
    write_tree(root.path(), {{"secret.txt", "outside the storage"}, {"moved/apihub/spec.def", "spec"}});
    // Relative links that resolve inside targets are packed under the link's own name: a file link
    // is copied and a folder link is walked.
    fs::create_symlink("a.txt", targets / "inside_file");
    fs::create_symlink("sub", targets / "sub_link");
    // sub/up points back to targets, which contains sub, so following it would loop. It is reached
    // twice, through sub and through sub_link, and a warning is given each time.
    fs::create_symlink("..", targets / "sub/up");
    // Absolute links that lead outside targets, including one to the storage folder above it, and
    // a dangling link are each skipped with a warning that names the link.
    fs::create_symlink(root.path() / "secret.txt", targets / "outside");
    fs::create_symlink(root.path() / "storage", targets / "storage_link");
    fs::create_symlink(root.path() / "nowhere", targets / "gone");
    // An operator moved the API hub storage to another disk.
    fs::create_symlink(root.path() / "moved/apihub", root.path() / "apihub");
    write_file(temp.path() / "data.zip.encrypted", "sealed");

    testing::internal::CaptureStdout();
    fs::path package =
        exporter::make_final_package(temp.path(), temp.path() / "data.zip.encrypted", root.path() / "storage");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(entry_names(package),
              (std::vector<std::string>{"data.zip.encrypted", "targets/a.txt", "targets/inside_file", "targets/sub/b.txt",
                                        "targets/sub_link/b.txt", "apihub/spec.def"}));
    auto not_packed = [&](const fs::path& link, const std::string& why) {
        return "[WARN] Not packed: '" + link.string() + "' is a link " + why + "\n";
    };
    const std::string outside = "that leads outside '" + targets.string() + "'";
    const std::string loop = "back to a folder it lies in, which would loop";
    // Warnings follow the walk's order: the entries of targets in name order (gone, outside,
    // storage_link), then those in sub, then those in sub_link. The text for the dangling link
    // comes from the system's error message.
    EXPECT_EQ(out, "[INFO] Archiving required files...\n[INFO] Archived export file\n" +
                       not_packed(targets / "gone", "that leads nowhere (No such file or directory)") +
                       not_packed(targets / "outside", outside) + not_packed(targets / "storage_link", outside) +
                       not_packed(targets / "sub/up", loop) + not_packed(targets / "sub_link/up", loop) +
                       "[INFO] Archived targets folder\n[INFO] Archived ApiHub folder\n"
                       "[INFO] Cleaning up temporary files\n");
}

TEST(Package, FileSwappedForALinkAfterTheWalkIsNotRead) {
    utils::TempDir temp;
    const fs::path file = temp.path() / "plain.txt";
    write_file(file, "checked");
    write_file(temp.path() / "secret.txt", "not to be packed");
    exporter::ZipArchive zipf(temp.path() / "out.zip", exporter::DATA_DEFLATE_LEVEL);
    zipf.add_file(file, "plain.txt");
    // Swapping the file for a link between add_file and close must make close fail, naming the
    // file, rather than read the link's target.
    fs::remove(file);
    fs::create_symlink(temp.path() / "secret.txt", file);
    std::string message = failure_message<utils::OSError>([&] { zipf.close(); });
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    // No partial out.zip is left behind.
    EXPECT_FALSE(fs::exists(temp.path() / "out.zip"));
}

TEST(Package, FileThatCannotBeReadWhenArchiveIsWrittenFailsNamingIt) {
    utils::TempDir temp;
    const fs::path file = temp.path() / "vanishing.txt";
    write_file(file, "soon gone");
    exporter::ZipArchive zipf(temp.path() / "out.zip", exporter::DATA_DEFLATE_LEVEL);
    zipf.add_file(file, "vanishing.txt");
    fs::remove(file);
    std::string message = failure_message<utils::OSError>([&] { zipf.close(); });
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find("out.zip"), std::string::npos) << message;
    // The unfinished archive is removed too, leaving the folder empty.
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(Package, WriteFailureWhileClosingFailsNamingTheArchiveAndLeavesNone) {
    utils::TempDir temp;
    // 256 KiB of noise that does not compress makes sure the archive grows past the 64 KiB limit.
    std::string noise = noise_bytes(256 * 1024, 12345);
    write_file(temp.path() / "noise.bin", noise);
    exporter::ZipArchive zipf(temp.path() / "out.zip", exporter::DATA_DEFLATE_LEVEL);
    zipf.add_file(temp.path() / "noise.bin", "noise.bin");

    // A file size limit makes writes fail as on a full disk.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // When a write goes past RLIMIT_FSIZE, the kernel sends SIGXFSZ, which would kill the process.
    // Ignoring the signal turns the overrun into a failed write instead.
    auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised back to the saved value afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message = failure_message<utils::OSError>([&] { zipf.close(); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);

    EXPECT_NE(message.find((temp.path() / "out.zip").string()), std::string::npos) << message;
    // noise.bin remains, and no partial out.zip is left.
    EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"noise.bin"});
}

TEST(Package, ArchiveWithoutEntriesIsAnEmptyZip) {
    utils::TempDir temp;
    // A missing data folder still produces a valid zip with no entries.
    fs::path archive = exporter::archive_export(temp.path(), temp.path() / "data");
    EXPECT_TRUE(zip_listing(archive).empty());
}

TEST(Package, EncryptArchiveReplacesTheArchiveWithItsEncryptedForm) {
    utils::TempDir temp;
    auto [private_pem, public_pem] = utils::generate_key_pair(2048);
    write_file(temp.path() / "public.pem", public_pem);
    write_file(temp.path() / "private.pem", private_pem);
    const fs::path archive = temp.path() / "data.zip";
    write_file(archive, "zip bytes");

    testing::internal::CaptureStdout();
    fs::path encrypted = exporter::encrypt_archive(archive, temp.path() / "public.pem");
    // Decrypting with the matching private key must restore the original bytes.
    utils::decrypt_file_with_private_key(encrypted, temp.path() / "restored", temp.path() / "private.pem");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[INFO] Encrypting with RSA public key...\n[INFO] Encryption completed\n"
              "Decryption successful: File integrity verified.\n");
    EXPECT_EQ(encrypted, temp.path() / "data.zip.encrypted");
    // The plain archive is deleted once its encrypted form exists.
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(read_file(temp.path() / "restored"), "zip bytes");
}

TEST(TargetKeys, SelfHostedPairIsMadeOnceAndThenReused) {
    InTempWorkingDir cwd;
    testing::internal::CaptureStdout();
    // The fresh working directory has no .keys folder, so a new pair is generated and saved under
    // the relative path .keys.
    fs::path first = exporter::get_public_key("onpremise");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[WARN] public key file not found! Generating temporary key pair for encryption.\n"
              "[INFO] Private key saved to: .keys/private_key.pem\n"
              "[INFO] Public key saved to: .keys/public_key.pem\n"
              "[INFO] A new Public&Private key pair has been generated for encryption/decryption.\n"
              "[INFO] Private key is saved to .keys/private_key.pem\n"
              "[WARNING] This private key will be needed while importing the file to the Dravona Platform!\n");
    EXPECT_EQ(first, fs::path(".keys/public_key.pem"));
    struct stat info {};
    ASSERT_EQ(::stat(".keys/private_key.pem", &info), 0);
    // The private key is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const std::string public_pem = read_file(first);

    testing::internal::CaptureStdout();
    // A second call finds the public key and reuses it without rewriting either file.
    fs::path second = exporter::get_public_key("onpremise");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[INFO] Using existing public key for encryption.\n");
    EXPECT_EQ(second, first);
    EXPECT_EQ(read_file(second), public_pem);

    // The pair belongs together: what is encrypted for the one opens with the other.
    write_file("plain", "data");
    utils::encrypt_file_with_public_key("plain", "plain.enc", second);
    testing::internal::CaptureStdout();
    utils::decrypt_file_with_private_key("plain.enc", "plain.out", ".keys/private_key.pem");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_file("plain.out"), "data");
}

TEST(TargetKeys, CloudKeyIsWrittenWhenMissingAndAnExistingFileIsKept) {
    InTempWorkingDir cwd;
    testing::internal::CaptureStdout();
    // For this target the built-in key is written, and neither call prints anything.
    fs::path written = exporter::get_public_key("ondemand");
    EXPECT_EQ(read_file(written), exporter::DRAVONA_PLATFORM_PUBLIC_KEY);
    // An existing key file is kept even when it differs from the built-in key.
    write_file(written, "another key");
    fs::path kept = exporter::get_public_key("ondemand");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(written, fs::path(".keys/dravona_platform_public_key.pem"));
    EXPECT_EQ(kept, written);
    EXPECT_EQ(read_file(kept), "another key");
}

TEST(TargetKeys, BuiltInCloudKeyIsA4096BitPublicKeyInPem) {
    const std::string key(exporter::DRAVONA_PLATFORM_PUBLIC_KEY);
    test::expect_pem_shape(key, "PUBLIC KEY");
    // The expected line count and length pin the exact PEM text of the built-in key.
    EXPECT_EQ(test::split_lines(key).size(), 14u);
    EXPECT_EQ(key.size(), 799u);

    utils::TempDir temp;
    write_file(temp.path() / "key.pem", key);
    write_file(temp.path() / "empty", "");
    utils::encrypt_file_with_public_key(temp.path() / "empty", temp.path() / "empty.enc", temp.path() / "key.pem");
    // 512 bytes is the size of one 4096-bit RSA block, so this size confirms the key length. The
    // other 32 bytes are what the format adds for an empty input.
    EXPECT_EQ(fs::file_size(temp.path() / "empty.enc"), 512u + 32u);
}

TEST(TargetKeys, UnknownTargetAndKeysFileFail) {
    InTempWorkingDir cwd;
    testing::internal::CaptureStdout();
    // An unknown target raises ValueError with a short message, while the log line names the
    // target.
    EXPECT_EQ(failure_message<utils::ValueError>([] { exporter::get_public_key("elsewhere"); }),
              "Unknown target platform");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] Unknown target platform: elsewhere\n");

    fs::remove(".keys");
    // A plain file where the .keys folder should be makes key setup fail with an OSError whose
    // message names .keys.
    write_file(".keys", "not a folder");
    std::string message = failure_message<utils::OSError>([] { exporter::get_public_key("ondemand"); });
    EXPECT_NE(message.find(".keys"), std::string::npos) << message;
}

// Writes a file just over 4 GiB (sparse, so it takes no disk space) and checks
// that its entry carries the ZIP64 extensions and reads back whole.
TEST(Package, FilesOverOrJustUnderFourGibibytesGetZip64Extensions) {
    // Just under 4 GiB, deflate output could pass 4 GiB, so the local header
    // gets ZIP64 too; the central directory needs it only above 4 GiB.
    for (const std::uint64_t size : {(std::uint64_t{1} << 32) + 4096, (std::uint64_t{1} << 32) - (1 << 24)}) {
        SCOPED_TRACE(size);
        utils::TempDir temp;
        const fs::path big = temp.path() / "storage/targets/big.bin";
        fs::create_directories(big.parent_path());
        {
            utils::File file = utils::File::create(big);
            // ftruncate makes the file sparse up to size − 4, so only the 4-byte tail is actually
            // written to disk.
            ASSERT_EQ(::ftruncate(file.fd(), static_cast<off_t>(size - 4)), 0);
            // Seeking to the end puts the write right after the hole.
            ASSERT_EQ(::lseek(file.fd(), 0, SEEK_END), static_cast<off_t>(size - 4));
            file.write("tail");
            file.close();
        }
        write_file(temp.path() / "data.zip.encrypted", "sealed");
        testing::internal::CaptureStdout();
        fs::path package = exporter::make_final_package(temp.path(), temp.path() / "data.zip.encrypted",
                                                        temp.path() / "storage");
        testing::internal::GetCapturedStdout();
        auto entries = zip_listing(package);
        // There is one entry for the encrypted archive and one for big.bin.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1]["name"], "targets/big.bin");
        EXPECT_EQ(entries[1]["file_size"], size);
        EXPECT_TRUE(entries[1]["zip64_local"]);
        EXPECT_EQ(entries[1]["zip64_central"], size > 0xFFFFFFFFu);
    }
}

}  // namespace

TEST(TargetKeys, RightsHoldUnderAnyUmaskAndALonePrivateKeyIsMovedAside) {
    InTempWorkingDir cwd;
    struct UmaskGuard {
        // The umask is set to 0 for the whole test, so the modes checked below come from the code
        // itself and not from an inherited mask.
        mode_t previous = ::umask(0);
        ~UmaskGuard() { ::umask(previous); }
    } open_umask;
    auto mode_of = [](const char* path) {
        struct stat info {};
        EXPECT_EQ(::stat(path, &info), 0) << path;
        return info.st_mode & 07777;
    };
    testing::internal::CaptureStdout();
    exporter::get_public_key("ondemand");
    // .keys is readable by its owner only, while the public key is readable by everyone.
    EXPECT_EQ(mode_of(".keys"), 0700u);
    EXPECT_EQ(mode_of(".keys/dravona_platform_public_key.pem"), 0644u);

    // A private key whose public key is gone still opens older packages.
    write_file(".keys/private_key.pem", "older private key", 0600);
    exporter::get_public_key("onpremise");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(mode_of(".keys/public_key.pem"), 0644u);
    EXPECT_EQ(mode_of(".keys/private_key.pem"), 0600u);
    std::vector<std::string> names = folder_names(".keys");
    // Four entries are expected: the built-in public key, the moved private key, and the new pair.
    ASSERT_EQ(names.size(), 4u);
    const std::string aside = names[1];  // private_key.{UTC time}.pem sorts before private_key.pem
    EXPECT_EQ(aside.rfind("private_key.", 0), 0u) << aside;
    EXPECT_EQ(fs::path(aside).extension(), ".pem");
    EXPECT_EQ(read_file(".keys/" + aside), "older private key");
    EXPECT_NE(read_file(".keys/private_key.pem"), "older private key");
    EXPECT_NE(out.find("[WARN] .keys/private_key.pem has no public key beside it; it was moved to .keys/" + aside),
              std::string::npos)
        << out;
}
