// Drives the real program through its standard input, as an operator would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <random>
#include <thread>

#include "support/installation.h"
#include "support/pg.h"
#include "support/process.h"
#include "support/zip_listing.h"
#include "utils/hybrid_crypto.h"
#include "utils/json.h"

namespace {

namespace fs = std::filesystem;

// Id of the organisation owner that the expected console text names and that several cases put
// into SQL.
const std::string owner_id = "0b000000-0000-4000-8000-000000000001";
// Each error report is framed by two rules of this width.
const std::string separator(60, '-');
// Every run ends with this prompt, whether it succeeded or failed, which is why inputs end with
// one more newline to answer it.
const std::string closing = "\n\nPress Enter to close this window...";

// The title lines are centred in 60 columns by explicit padding: 19 + 21 + 20 and 22 + 15 + 23
// both give 60.
std::string banner() {
    std::string rule(60, '=');
    return rule + "\n" + std::string(19, ' ') + "Quorvel Data Exporter" + std::string(20, ' ') + "\n" +
           std::string(22, ' ') + "Version 1.0.520" + std::string(23, ' ') + "\n" + rule +
           "\n[INFO] System OS: Linux\n[INFO] Status: Initializing migration environment...\n";
}

using test::zip_listing;

// Drops trailing newlines, then keeps the text after the last remaining one. With no newline,
// rfind gives npos, npos + 1 wraps to 0, and the whole text is returned.
std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t.substr(t.rfind('\n') + 1);
}

class Dialogue : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets the same seeded rows, which the expected transcripts and the restore
        // steps depend on.
        db.exec(utils::read_file((test::source_dir() / "tests/fixtures/dialogue_seed.sql").string()));
        fs::create_directories(bin.path());
        // A stand-in file browser that records what it was asked to open.
        utils::write_file(bin.path() / "xdg-open", "#!/bin/sh\necho \"$1\" > " + (work.path() / "opened").string() + "\n",
                          0755);
    }

    // Uses a small existing key pair so that runs need not generate one.
    void use_existing_keys() {
        // Writing a pair into work/.keys makes the exporter print the reuse message instead of
        // generating keys. The private key file gets mode 0600.
        auto keys = utils::generate_key_pair(2048);
        fs::create_directories(work.path() / ".keys");
        utils::write_file(work.path() / ".keys" / "public_key.pem", keys.second);
        utils::write_file(work.path() / ".keys" / "private_key.pem", keys.first, 0600);
    }

    test::ProcessResult run(const std::string& input, std::vector<std::string> args = {}) {
        // QRV_EXPORTER chooses the binary under test, with a default name found on PATH.
        std::vector<std::string> argv{test::env_or("QRV_EXPORTER", "quorvel-exporter")};
        argv.insert(argv.end(), args.begin(), args.end());
        // The run starts in the work folder with TMPDIR pointing at tmp, so its temporary export
        // folder lands where temp_entries can inspect it.
        return test::run_process(argv, input, work.path(),
                                 {"TMPDIR=" + tmp.path().string(), "PATH=" + bin.path().string() + ":/usr/bin:/bin"});
    }

    // Lists tmp's top-level entries. A run leaves one folder there on success, so an empty list
    // after a failure shows that the folder was removed.
    std::vector<fs::path> temp_entries() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(tmp.path())) out.push_back(e.path());
        return out;
    }

    // The decrypted data.zip's entries, with the text of the named ones.
    std::vector<utils::Json> package_contents(const fs::path& package, const std::vector<std::string>& names) {
        utils::TempDir scratch;
        // The encrypted inner archive must be the package's first entry. Only that entry is
        // extracted to scratch.
        EXPECT_EQ(zip_listing(package)[0]["name"], "data.zip.encrypted");
        EXPECT_EQ(test::run_process({"unzip", "-q", package.string(), "data.zip.encrypted", "-d",
                                     scratch.path().string()})
                      .status,
                  0);
        // Captures and discards standard output during decryption, so nothing from this step mixes
        // into the test log.
        testing::internal::CaptureStdout();
        utils::decrypt_file_with_private_key(scratch.path() / "data.zip.encrypted", scratch.path() / "data.zip",
                                             work.path() / ".keys" / "private_key.pem");
        testing::internal::GetCapturedStdout();
        return zip_listing(scratch.path() / "data.zip", names);
    }

    // The path is quoted and padded with spaces, so a successful run shows that the program strips
    // both.
    std::string settings_answer() const { return " \"" + inst.settings_file().string() + "\" \n"; }

    // Members are built in declaration order: the database comes first, so that inst can be built
    // from its connection parameters.
    test::TestDatabase db;
    test::Installation inst{db.params()};
    utils::TempDir work{"qrv-work-"};
    utils::TempDir tmp{"qrv-tmp-"};
    utils::TempDir bin{"qrv-bin-"};
};

}  // namespace

TEST_F(Dialogue, VersionOptionPrintsOnlyTheVersion) {
    // The version is printed alone, with no banner, even with another argument before it.
    auto r = run("", {"--other", "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1.0.520\n");
}

TEST_F(Dialogue, FirstSelfHostedRunProducesTheEncryptedPackage) {
    inst.add_file("storage/targets/a/b.bin", "target file");
    inst.add_file("apihub/t1/spec.def", "openapi: 3.0.0");
    // The answers are the settings path, platform 1, and then Enter at the closing prompt.
    auto r = run(settings_answer() + "1\n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto folders = temp_entries();
    ASSERT_EQ(folders.size(), 1u);
    // The package sits in the single folder that the run created under TMPDIR.
    fs::path package = folders[0] / "dravona_platform.zip";
    // The default settings file is missing, so the path question is asked. There is no key pair in
    // the work folder yet, so one is generated and announced.
    std::string expected =
        banner() + "The file /home/quorvel/.quorvel/kpl.ini does not exist!\n\n" +
        "Please enter the full path to your settings file: " +
        "[INFO] Testing connection to database: " + db.params().dbname + " on 127.0.0.1...\n" +
        "[INFO] Database connection established successfully.\n\nWhere will this data be imported?\n"
        "1. Dravona Platform on-premises (self-hosted)\n2. Dravona Platform (cloud/on-demand)\n\n"
        "Select target platform (1/2): [INFO] Data will be exported for Dravona Platform on-premise\n"
        "[WARN] public key file not found! Generating temporary key pair for encryption.\n"
        "[INFO] Private key saved to: .keys/private_key.pem\n"
        "[INFO] Public key saved to: .keys/public_key.pem\n"
        "[INFO] A new Public&Private key pair has been generated for encryption/decryption.\n"
        "[INFO] Private key is saved to .keys/private_key.pem\n"
        "[WARNING] This private key will be needed while importing the file to the Dravona Platform!\n"
        "[INFO] Exporting settings...\n[INFO] Exporting license information...\n"
        "[INFO] Exporting identity data...\n"
        "[INFO] Organization 'Individual Olive Owner' with ID '" + owner_id + "'.\n"
        "User " + owner_id + " has no password, skipping credentials.\n"
        "User 0b000000-0000-4000-8000-000000000002 has no password, skipping credentials.\n"
        "[INFO] Identity data is exported\n"
        "[INFO] Exporting inventory data...\n"
        "[INFO] Inventory data is exported\n"
        "[INFO] Exporting DAST data...\n"
        "[INFO] DAST data is exported\n"
        "[INFO] Exporting ApiHub data...\n"
        "[INFO] ApiHub data is exported\n"
        "[INFO] Exporting Integration data...\n[INFO] Integration data is exported\n"
        "[INFO] Encrypting with RSA public key...\n[INFO] Encryption completed\n"
        "[INFO] Archiving required files...\n[INFO] Archived export file\n[INFO] Archived targets folder\n"
        "[INFO] Archived ApiHub folder\n[INFO] Cleaning up temporary files\n"
        "[SUCCESS] Data export completed successfully!\n"
        "[SUCCESS] Final archive created: " + package.string() + "\n" + closing;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    // Only the package is left, and the folder was handed to the file browser.
    std::vector<std::string> left;
    // After success only the package is left in the folder.
    for (const auto& e : fs::directory_iterator(folders[0])) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"dravona_platform.zip"});
    EXPECT_EQ(utils::read_file(work.path() / "opened"), folders[0].string() + "\n");
    // The export folder is readable only by its owner (mode 0700).
    EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);

    // The storage/ prefix is dropped for target files, while the apihub folder keeps its path.
    EXPECT_EQ(test::entry_names(package), (std::vector<std::string>{"data.zip.encrypted", "targets/a/b.bin", "apihub/t1/spec.def"}));

    auto inner = package_contents(package, {"data/settings/settings.jsonl", "data/settings/license_info.json",
                                            "data/qrv_integrations/integrations.jsonl"});
    std::map<std::string, utils::Json> by_name;
    for (const auto& e : inner) by_name[e["name"]] = e;
    // Two settings files, twelve identity files (no single sign-on), the four
    // inventory files, the fourteen DAST files, the nine API hub files with
    // the count, the trackers.
    ASSERT_EQ(by_name.size(), 43u);
    EXPECT_EQ(by_name.count("data/dast/links.jsonl"), 1u);
    EXPECT_EQ(by_name.count("data/apihub/api_definition_storage_count.dat"), 1u);
    // The settings keys come in a fixed order with a space after each separator, so the exact text
    // is compared.
    EXPECT_EQ(by_name["data/settings/settings.jsonl"]["text"],
              R"({"target_secret_salt": "target-salt-for-tests", "uploads_salt": "uploads-salt-for-tests", )"
              R"("organization_id": ")" + owner_id + R"(", "source": "quorvel"})" "\n");
    EXPECT_EQ(by_name["data/settings/license_info.json"]["text"], utils::read_file(inst.license_file()));
    // A tracker without data is written with config set to null rather than left out.
    EXPECT_EQ(by_name["data/qrv_integrations/integrations.jsonl"]["text"],
              R"({"issue_tracker_id": "0b000000-0000-4000-8000-0000000000a2", "name": "Alpha", )"
              R"("config": {"url": "https://tracker.example.test", "labels": ["a", "b"], "nested": {"n": 1}}})" "\n"
              R"({"issue_tracker_id": "0b000000-0000-4000-8000-0000000000a1", "name": "Beta", "config": null})" "\n");

    // A second run from the same folder reuses the key pair.
    auto again = run(settings_answer() + "1\n\n");
    // Keys now exist from the first run, so the reuse message comes right before exporting and
    // nothing is generated.
    EXPECT_NE(again.out.find("[INFO] Using existing public key for encryption.\n[INFO] Exporting settings..."),
              std::string::npos);
    EXPECT_EQ(again.out.find("Generating"), std::string::npos);
}

TEST_F(Dialogue, CloudTargetAsksAgainAndDerivesTheOrganisationId) {
    // The answers 1. and one are both rejected and the question is asked again; spaces around 2
    // are accepted.
    auto r = run(settings_answer() + "1.\none\n  2  \n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string question = "\nSelect target platform (1/2): ";
    EXPECT_NE(r.out.find(question + "Please enter 1 or 2\n" + question + "Please enter 1 or 2\n" + question +
                         "[INFO] Data will be exported for Dravona Platform \n[INFO] Exporting settings..."),
              std::string::npos)
        << r.out;
    // The cloud target stores a platform public key and creates no private key.
    EXPECT_TRUE(fs::exists(work.path() / ".keys" / "dravona_platform_public_key.pem"));
    EXPECT_FALSE(fs::exists(work.path() / ".keys" / "private_key.pem"));
}

TEST_F(Dialogue, FailuresAreReportedAndTheClosingPromptStillShown) {
    use_existing_keys();
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::string input;
        std::string printed_before;  // the console line before the report
        std::string trace_end;       // last line on standard error
    } cases[] = {
        {"empty path", [] {}, "\n1\n\n", "[LOG] Critical: The path '' is invalid.",
         "ExportError: Settings file not found!"},
        {"missing key", [&] { inst.add_file("quorvel/kpl.ini", "base_storage=/x\n"); }, settings_answer(), "",
         "KeyError: databases.connections.master.connection.host"},
        {"newer version", [&] { inst.write_license(R"({"major_version": "25", "minor_version": "11", "build_number": 251107124})"); },
         settings_answer(),
         "[WARNING] Your Quorvel version (25.11.251107124) is older than the latest version. Please upgrade to the "
         "latest version!",
         "ExportError: Unsupported version!"},
        {"licence missing", [&] { fs::remove(inst.license_file()); }, settings_answer(), "",
         "OSError: Cannot open '" + inst.license_file().string() + "': No such file or directory"},
        {"licence not JSON", [&] { inst.write_license("{\"major_version\": 25,"); }, settings_answer(), "", ""},
        {"settings path is a folder", [] {}, " '" + inst.root().string() + "'\n",
         "[LOG] Critical: The path '" + inst.root().string() + "' is invalid.", "ExportError: Settings file not found!"},
        {"licence lacks key", [&] { inst.write_license(R"({"major_version": 25, "minor_version": 11})"); },
         settings_answer(), "", "KeyError: build_number"},
        {"database refuses", [&] {
             // Settings that point at the test database with a wrong password.
             auto params = db.params();
             params.password = "wrong password";
             inst.write_settings(params);
         },
         settings_answer(), "[ERROR] Database connection failed!", ""},
        {"cloud without licence key", [&] {
             // An empty license_key leaves the cloud target without an organisation id.
             inst.write_license(R"({"major_version": 25, "minor_version": 11, "build_number": "251107123", "info": {"license_key": ""}})");
         },
         settings_answer() + "2\n", "[INFO] Data will be exported for Dravona Platform ",
         "ExportError: Organization ID not found in license_info.json"},
        {"criticality outside the table", [&] {
             // A criticality of 5 is outside the accepted 30, 20, 10 and 0, so the inventory
             // export stops.
             db.exec("INSERT INTO public.targets (target_id, owner_id, address, criticality) VALUES "
                     "('0b000000-0000-4000-8000-0000000000c5', '" + owner_id + "', 'https://c.example.test', 5)");
         },
         settings_answer() + "1\n", "[INFO] Exporting inventory data...",
         "ValueError: Invalid criticality value: 5. Expected values are 30, 20, 10, or 0."},
        {"custom role with an unknown permission", [&] {
             // A custom role with an unknown scope stops the run before inventory.
             db.exec("INSERT INTO roles (role_id, owner_id, name, permissions) VALUES "
                     "('0b000000-0000-4000-8000-0000000000b1', '" + owner_id + "', 'Broken', '{bogus}')");
         },
         settings_answer() + "1\n", "", "ValueError: Unknown scope: bogus"},
        {"no organisation owner", [&] { db.exec("UPDATE users SET owner_id = user_id"); }, settings_answer() + "1\n",
         "[INFO] Using existing public key for encryption.", ""},
        {"undecryptable target secret", [&] {
             // A stored proxy secret that the exporter cannot decrypt makes the DAST export fail.
             db.exec("INSERT INTO targets (target_id, owner_id, address, criticality) VALUES "
                     "('d8f00000-0000-4000-8000-000000000001', '" + owner_id + "', 'https://t.example.test', 10);"
                     "INSERT INTO target_configuration VALUES ('d8f00000-0000-4000-8000-000000000001', 'proxy', "
                     "'{\"password\": \"U2PhyFTjP79YHKOxgzb2SatA1JLM7QzPwW0IutJjHJV=\"}')");
         },
         settings_answer() + "1\n", "[INFO] Exporting DAST data...", "ValueError: could not decrypt data"},
        {"special storage file", [&] {
             fs::create_directories(inst.storage() / "targets");
             // A named pipe in storage stops archiving right after the export file is archived.
             ASSERT_EQ(mkfifo((inst.storage() / "targets" / "pipe").c_str(), 0600), 0);
         },
         settings_answer() + "1\n", "[INFO] Archived export file", ""},
        {"licence nested too deep", [&] {
             // 30000 nested brackets exceed the 512-level limit of the JSON reader.
             inst.write_license("{\"major_version\": " + std::string(30000, '[') + std::string(30000, ']') + "}");
         },
         settings_answer(), "", "ValueError: invalid JSON text: JSON nested deeper than 512 levels"},
        {"stored document nested too deep", [&] {
             // 600 levels in a stored jsonb value; the error names the column and the row's id.
             db.exec("UPDATE issue_trackers SET data = (repeat('[', 600) || repeat(']', 600))::jsonb "
                     "WHERE name = 'Alpha'");
         },
         settings_answer() + "1\n", "[INFO] Exporting Integration data...",
         "ValueError: invalid JSON text: JSON nested deeper than 512 levels in column \"data\" of the row with "
         "issue_tracker_id '0b000000-0000-4000-8000-0000000000a2'"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The extra newline answers the closing prompt that every failure still shows.
        auto r = run(c.input + "\n");
        // A reported failure still exits with status 0 once the closing prompt is answered.
        EXPECT_EQ(r.status, 0);
        std::string report = separator + "\nAN ERROR OCCURRED:\n" + separator + "\n" + closing;
        ASSERT_GE(r.out.size(), report.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - report.size()), report) << r.out;
        if (!c.printed_before.empty()) {
            // The given line must come immediately before the first rule of the report.
            EXPECT_NE(r.out.find(c.printed_before + "\n" + separator), std::string::npos) << r.out;
        }
        if (!c.trace_end.empty()) {
            EXPECT_EQ(last_line(r.err), c.trace_end) << r.err;
        }
        // Every failure writes the text export session to standard error.
        EXPECT_NE(r.err.find("export session"), std::string::npos) << r.err;
        // No temporary folder is left behind after any failure.
        EXPECT_TRUE(temp_entries().empty());
        // Restore what the case changed.
        inst.write_settings(db.params());
        inst.write_license(R"({"major_version": 25, "minor_version": 11, "build_number": 251107123, "info": {"license_key": "k"}})");
        db.exec("UPDATE users SET owner_id = NULL WHERE user_id = '" + owner_id + "'; DELETE FROM roles");
        db.exec("DELETE FROM target_configuration WHERE target_id = 'd8f00000-0000-4000-8000-000000000001'");
        db.exec("UPDATE issue_trackers SET data = '{}' WHERE name = 'Alpha'");
        fs::remove_all(inst.storage() / "targets");
        db.exec("DELETE FROM public.targets");
    }
}

TEST_F(Dialogue, EndOfInputFailsTheQuestionAndEndsAtTheClosingPrompt) {
    // Input ends at the platform question; unlike the other failures, the status is not zero.
    auto r = run(settings_answer());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("Select target platform (1/2): " + separator + "\nAN ERROR OCCURRED:\n"), std::string::npos);
    EXPECT_EQ(last_line(r.err), "EOFError: EOF when reading a line");
    EXPECT_TRUE(temp_entries().empty());
}

TEST_F(Dialogue, SecretsNeverReachTheConsole) {
    use_existing_keys();
    auto params = db.params();
    inst.write_settings(params);
    auto r = run(settings_answer() + "1\n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Neither the database password nor either salt may appear on standard output or standard
    // error.
    for (const std::string& secret : {params.password, std::string("target-salt-for-tests"),
                                      std::string("uploads-salt-for-tests")}) {
        EXPECT_EQ(r.out.find(secret), std::string::npos);
        EXPECT_EQ(r.err.find(secret), std::string::npos);
    }
}

TEST_F(Dialogue, InterruptionOrLostConnectionLeavesNoTemporaryFolder) {
    use_existing_keys();
    // The issue-tracker query now waits, so the run can be caught mid-export.
    db.exec(R"(ALTER TABLE issue_trackers RENAME TO issue_trackers_data;
               CREATE FUNCTION wait_a_while() RETURNS boolean LANGUAGE sql AS 'SELECT pg_sleep(60) IS NULL';
               CREATE VIEW issue_trackers AS SELECT * FROM issue_trackers_data WHERE wait_a_while();)");
    // Polls up to 600 times at 50 ms, about 30 seconds, for the integrations folder, which shows
    // the run has reached the blocked query.
    auto wait_for_export = [&] {
        for (int i = 0; i < 600; ++i) {
            auto folders = temp_entries();
            if (!folders.empty() && fs::exists(folders[0] / "data" / "qrv_integrations")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    struct Case {
        const char* name;
        std::function<void(pid_t)> interrupt;
        int status;
    } cases[] = {
        {"SIGTERM", [&](pid_t pid) { if (wait_for_export()) kill(pid, SIGTERM); }, 128 + SIGTERM},
        {"SIGINT", [&](pid_t pid) { if (wait_for_export()) kill(pid, SIGINT); }, 128 + SIGINT},
        {"connection dropped",
         [&](pid_t) {
             if (wait_for_export()) {
                 // Ends the exporter's database session, found by its application name, and leaves
                 // the test's own session alone.
                 db.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
                         "'quorvel-exporter' AND datname = current_database() AND pid <> pg_backend_pid()");
             }
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = test::run_process({test::env_or("QRV_EXPORTER", "quorvel-exporter")}, settings_answer() + "1\n\n",
                                   work.path(), {"TMPDIR=" + tmp.path().string()}, c.interrupt);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(temp_entries().empty());
        // A dropped connection is reported as a normal failure, with status 0 and a DatabaseError
        // on the last line.
        if (c.status == 0) {
            EXPECT_NE(r.out.find("AN ERROR OCCURRED:"), std::string::npos);
            EXPECT_NE(last_line(r.err).find("DatabaseError: "), std::string::npos) << r.err;
        }
    }
}

TEST_F(Dialogue, UnusableWorkingFolderOrFullDiskIsReportedAndCleanedUp) {
    // The key folder cannot be made: a file stands in its place.
    utils::write_file(work.path() / ".keys", "not a folder");
    auto r = run(settings_answer() + "1\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("AN ERROR OCCURRED:"), std::string::npos);
    EXPECT_NE(last_line(r.err).find(".keys"), std::string::npos) << r.err;
    fs::remove(work.path() / ".keys");

    // The temporary folder lies on a file system too small for the package.
    if (mount("tmpfs", tmp.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "mounting a small file system needs root rights";
    }
    use_existing_keys();
    // 3 << 20 is 3145728 bytes.
    std::string noise(3 << 20, '\0');
    std::mt19937_64 rng(7);
    for (auto& c : noise) c = static_cast<char>(rng());
    inst.add_file("storage/targets/big.bin", noise);
    r = run(settings_answer() + "1\n\n");
    // Checked before unmounting, because the tmpfs hides whatever lies beneath it.
    EXPECT_TRUE(temp_entries().empty());
    umount(tmp.path().c_str());
    EXPECT_EQ(r.status, 0);
    // The failure must come during archiving, after the export file was archived, and must never
    // claim success.
    EXPECT_NE(r.out.find("[INFO] Archiving required files...\n[INFO] Archived export file\n"), std::string::npos);
    EXPECT_NE(r.out.find("AN ERROR OCCURRED:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[SUCCESS]"), std::string::npos);
}

TEST_F(Dialogue, HundredInterruptionsJustAfterTheDataFolderAppearsLeaveNothing) {
    use_existing_keys();
    inst.add_file("storage/targets/a/b.bin", "target file");
    // A fixed seed gives the same delay sequence on every test run.
    std::mt19937 rng(20261215);
    // Delays of 0 to 40 ms after the data folder appears spread the signal across different export
    // stages.
    std::uniform_int_distribution<int> delay_us(0, 40000);
    const std::string removed = "Interrupted: the export was stopped and its temporary folder removed.";
    int interrupted = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto delay = std::chrono::microseconds(delay_us(rng));
        auto catch_data_folder = [&](pid_t pid) {
            // Waits for the data folder while the program lives, then interrupts.
            while (::kill(pid, 0) == 0) {
                auto folders = temp_entries();
                if (!folders.empty() && fs::exists(folders[0] / "data")) {
                    std::this_thread::sleep_for(delay);
                    ::kill(pid, SIGINT);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        };
        auto r = test::run_process({test::env_or("QRV_EXPORTER", "quorvel-exporter")}, settings_answer() + "1\n",
                                   work.path(), {"TMPDIR=" + tmp.path().string()}, catch_data_folder);
        // Only runs ended by the signal count as interrupted; a finished run is checked and
        // cleaned up instead.
        if (r.status == 128 + SIGINT) {
            ++interrupted;
            EXPECT_EQ(last_line(r.err), removed) << r.out << r.err;
            EXPECT_EQ(r.out.find("[SUCCESS]"), std::string::npos);
            EXPECT_TRUE(temp_entries().empty());
        } else {
            // Finished before the signal came: only the package is there.
            EXPECT_NE(r.out.find("[SUCCESS] Data export completed successfully!"), std::string::npos) << r.out << r.err;
            for (const auto& folder : temp_entries()) {
                EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), "dravona_platform.zip");
                // The package is removed so that the next round starts with an empty tmp.
                fs::remove_all(folder);
            }
        }
        // The work folder must hold only .keys, so no export files are left there.
        EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);  // .keys
    }
    // At least one of the rounds must really have been interrupted.
    EXPECT_GT(interrupted, 0);
}

TEST_F(Dialogue, InterruptAfterAFinishedExportKeepsThePackageAndSaysSo) {
    use_existing_keys();
    // The file browser stays open until the program is interrupted.
    utils::write_file(bin.path() / "xdg-open",
                      "#!/bin/sh\necho \"$1\" > " + (work.path() / "opened").string() +
                          "\nexec sleep 10 </dev/null >/dev/null 2>&1\n",
                      0755);
    auto interrupt_once_opened = [&](pid_t pid) {
        // Waits until the folder was handed over, or the program has ended, before sending SIGINT.
        while (::kill(pid, 0) == 0 && !fs::exists(work.path() / "opened")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGINT);
    };
    auto r = test::run_process({test::env_or("QRV_EXPORTER", "quorvel-exporter")}, settings_answer() + "1\n",
                               work.path(),
                               {"TMPDIR=" + tmp.path().string(), "PATH=" + bin.path().string() + ":/usr/bin:/bin"},
                               interrupt_once_opened);
    EXPECT_EQ(r.status, 128 + SIGINT);
    auto folders = temp_entries();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(fs::exists(folders[0] / "dravona_platform.zip"));
    // An interrupt after a finished export keeps the package and names its path on the last line.
    EXPECT_EQ(last_line(r.err), "Interrupted: the export had finished; the package is kept: '" +
                                    (folders[0] / "dravona_platform.zip").string() + "'");
}
