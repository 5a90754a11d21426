// The session with its default settings file in place, run in-process.
#include <gtest/gtest.h>

#include <sstream>

#include "exporter/session.h"
#include "support/installation.h"
#include "support/pg.h"
#include "utils/hybrid_crypto.h"

namespace fs = std::filesystem;

TEST(Session, DefaultSettingsFileMeansTheTargetQuestionComesFirst) {
    test::TestDatabase db;
    db.exec("INSERT INTO users (user_id, email) VALUES ('0b000000-0000-4000-8000-000000000001', 'owner@example.test')");
    test::Installation inst(db.params());
    utils::TempDir work;
    auto keys = utils::generate_key_pair(2048);
    fs::create_directories(work.path() / ".keys");
    utils::write_file(work.path() / ".keys" / "public_key.pem", keys.second);

    auto cwd = fs::current_path();
    fs::current_path(work.path());
    std::istringstream answers("2x\n1\n\n");
    auto* old_in = std::cin.rdbuf(answers.rdbuf());
    testing::internal::CaptureStdout();
    int status = exporter::run_session(inst.settings_file());
    std::string out = testing::internal::GetCapturedStdout();
    std::cin.rdbuf(old_in);
    fs::current_path(cwd);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.find("Please enter the full path"), std::string::npos);
    EXPECT_EQ(out.find("does not exist"), std::string::npos);
    EXPECT_NE(out.find("[INFO] Status: Initializing migration environment...\n[INFO] Testing connection"),
              std::string::npos);
    EXPECT_NE(out.find("Select target platform (1/2): Please enter 1 or 2\n"), std::string::npos);
    auto start = out.find("[SUCCESS] Final archive created: ");
    ASSERT_NE(start, std::string::npos) << out;
    fs::path package = out.substr(start + 33, out.find('\n', start) - start - 33);
    EXPECT_TRUE(fs::is_regular_file(package));
    fs::remove_all(package.parent_path());
}
