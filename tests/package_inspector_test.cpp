/*
 * Runs the standalone package inspector on real export packages built from a seeded database, and
 * checks its report, its exit status and that it leaves no plaintext behind. The fixture builds
 * each package with the same export, archive, encrypt and packaging steps that the exporter uses.
 * An optional hook can change the encrypted archive before it is packed. inspect() runs the
 * inspector with TMPDIR set to a private folder, so after every run, whether it succeeded, failed
 * or was interrupted, the test can check that any work folder is gone.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "exporter/export_data.h"
#include "exporter/package.h"
#include "support/installation.h"
#include "support/pg.h"
#include "support/process.h"
#include "utils/hybrid_crypto.h"

namespace {

namespace fs = std::filesystem;

// A package of the seed database made as the exporter makes it, with an
// optional change to the encrypted data archive before packing.
class PackageInspector : public ::testing::Test {
protected:
    void SetUp() override {
        // The seed data and one stored target file give the package its database tables and one
        // storage entry of 7 bytes ("report\n"), which the good-package test expects to see.
        db.exec(utils::read_file((test::source_dir() / "tests/fixtures/dialogue_seed.sql").string()));
        inst.add_file("storage/targets/5d6e0000-0000-4000-8000-000000000001/report.txt", "report\n");
        // Key generation and saving print to stdout. The captured output is thrown away so the
        // test log stays quiet.
        testing::internal::CaptureStdout();
        auto [private_pem, public_pem] = utils::generate_key_pair(2048);
        utils::save_keys(keys.path() / "private.pem", keys.path() / "public.pem", private_pem, public_pem);
        // A second, unrelated key pair supplies the wrong private key for the failure test.
        auto [other_private, other_public] = utils::generate_key_pair(2048);
        utils::save_keys(keys.path() / "other.pem", keys.path() / "other_public.pem", other_private, other_public);
        testing::internal::GetCapturedStdout();
    }
    fs::path make_package(const std::function<void(const fs::path&)>& tamper = {}) {
        auto settings = *exporter::read_settings(inst.settings_file());
        testing::internal::CaptureStdout();
        auto data = exporter::export_data(settings, out.path(), "onpremise");
        auto archive = exporter::archive_export(out.path(), data);
        fs::remove_all(data);
        auto encrypted = exporter::encrypt_archive(archive, keys.path() / "public.pem");
        // The hook sees the encrypted archive before packing, so its changes reach the package as
        // if the exporter had written them.
        if (tamper) tamper(encrypted);
        auto package = exporter::make_final_package(out.path(), encrypted, settings.base_storage);
        testing::internal::GetCapturedStdout();
        return package;
    }
    test::ProcessResult inspect(const fs::path& package, const fs::path& key,
                                const std::function<void(pid_t)>& on_start = {}) {
        // The inspector is looked up beside the exporter binary, whose path comes from
        // QRV_EXPORTER or else the default build path.
        fs::path program = fs::path(test::env_or("QRV_EXPORTER", "build/quorvel-exporter")).parent_path() /
                           "quorvel-package-inspect";
        auto result = test::run_process({program.string(), package.string(), key.string()}, {}, {},
                                        {"TMPDIR=" + tmp.path().string()}, on_start);
        // This runs after every run, including failed and signalled ones, so any leftover work
        // folder fails the test.
        EXPECT_TRUE(fs::is_empty(tmp.path())) << "plaintext left behind";
        return result;
    }
    test::TestDatabase db;
    test::Installation inst{db.params()};
    utils::TempDir keys, out, tmp;
};

}  // namespace

TEST_F(PackageInspector, GoodPackageReadsBackWhole) {
    auto result = inspect(make_package(), keys.path() / "private.pem");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("qrv_integrations  qrv_integrations/integrations.jsonl"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Storage entries: 1 (7 bytes)\nFirst problem: none\n"), std::string::npos)
        << result.out;
}

TEST_F(PackageInspector, FlippedByteAndWrongKeyAreReported) {
    auto flipped = make_package([](const fs::path& encrypted) {
        std::string bytes = utils::read_file(encrypted);
        // Flipping one bit in the middle of the encrypted archive must make decryption fail rather
        // than return altered data.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        utils::write_file(encrypted, bytes);
    });
    auto bad_tag = inspect(flipped, keys.path() / "private.pem");
    EXPECT_EQ(bad_tag.status, 1);
    EXPECT_NE(bad_tag.out.find("First problem: Decryption failed: Key incorrect or data tampered with."),
              std::string::npos)
        << bad_tag.out;

    auto wrong_key = inspect(make_package(), keys.path() / "other.pem");
    EXPECT_EQ(wrong_key.status, 1);
    EXPECT_NE(wrong_key.out.find("First problem: "), std::string::npos);
    // A wrong key may fail at a different step than a flipped byte, so this only requires that
    // some problem is reported.
    EXPECT_EQ(wrong_key.out.find("First problem: none"), std::string::npos) << wrong_key.out;
}

TEST_F(PackageInspector, InterruptionRemovesTheWorkFolder) {
    // The key is a named pipe that nobody writes: the inspector waits at the
    // key with the extracted archive in its work folder until the signal.
    fs::path key = keys.path() / "pipe.pem";
    ASSERT_EQ(mkfifo(key.c_str(), 0600), 0);
    // Polls for up to 30 seconds (600 × 50 ms) for a work folder under TMPDIR that holds the
    // extracted encrypted archive. Errors from the folder changing during the scan are ignored and
    // the scan tries again.
    auto extracted = [&] {
        for (int i = 0; i < 600; ++i) {
            std::error_code ec;
            for (auto it = fs::directory_iterator(tmp.path(), ec); !ec && it != fs::end(it); it.increment(ec)) {
                if (fs::exists(it->path() / "data.zip.encrypted", ec)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    auto result = inspect(make_package(), key, [&](pid_t pid) {
        // SIGINT is sent only after extraction has been seen. Otherwise SIGKILL ends the run, so
        // the status check below fails instead of the test hanging on the pipe.
        kill(pid, extracted() ? SIGINT : SIGKILL);
    });
    // After SIGINT the inspector must exit with 128 + SIGINT, and the TMPDIR check in inspect()
    // shows that it removed its work folder first.
    EXPECT_EQ(result.status, 128 + SIGINT) << result.out << result.err;
}
