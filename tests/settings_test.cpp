#include <gtest/gtest.h>

#include "exporter/settings.h"
#include "utils/error.h"
#include "utils/fs.h"

namespace {

using exporter::parse_settings_text;

const std::string all_keys =
    "[paths]\n"
    "base_storage=/srv/storage\n"
    "databases.connections.master.connection.host=db.example.test\n"
    "databases.connections.master.connection.db=scanner\n"
    "databases.connections.master.connection.password=pa ss'\"word\n"
    "databases.connections.master.connection.port=5432\n"
    "databases.connections.master.connection.user=scanner_user\n"
    "target_secret_salt=salt1\n"
    "uploads_salt=salt2\n";

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

}  // namespace

TEST(SettingsGrammar, LineEndsSeparatorsAndBlanks) {
    struct Case {
        std::string text;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"a=1\r\nb=2\rc=3\nd=4", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        // Everything after the first "=" is the value: padded base64 salts
        // and passwords that hold "=" stay whole.
        {"pw=abc=def=ghi", {{"pw", "abc=def=ghi"}}},
        {"uploads_salt=c2FsdA==\nx=1", {{"uploads_salt", "c2FsdA=="}, {"x", "1"}}},
        {"key = value ", {{"key ", " value"}}},
        {"a=1 \nb=2  \n\n  ", {{"a", "1 "}, {"b", "2"}}},
        {"empty=\n# comment\n[section]\nplain line", {{"empty", ""}}},
        {"k=first\nk=second", {{"k", "second"}}},
        {"=nokey", {{"", "nokey"}}},
        {"  \n\t a=1\n", {{"a", "1"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_settings_text(c.text), c.expected) << c.text;
}

TEST(SettingsGrammar, ReadsAllKeysWithWindowsLineEnds) {
    utils::TempDir dir;
    utils::write_file(dir.path() / "kpl.ini", replace_all(all_keys, "\n", "\r\n"));
    auto s = exporter::read_settings(dir.path() / "kpl.ini");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->base_storage, "/srv/storage");
    EXPECT_EQ(s->db_host, "db.example.test");
    EXPECT_EQ(s->db_name, "scanner");
    EXPECT_EQ(s->db_password, "pa ss'\"word");
    EXPECT_EQ(s->db_port, "5432");
    EXPECT_EQ(s->db_user, "scanner_user");
    EXPECT_EQ(s->target_secret_salt, "salt1");
    EXPECT_EQ(s->uploads_salt, "salt2");
    EXPECT_EQ(s->data_dir, dir.path());
}

TEST(SettingsGrammar, FirstMissingKeyIsNamed) {
    struct Case {
        std::string text;
        std::string missing;
    } cases[] = {
        {replace_all(all_keys, "base_storage=", "base_storage ="), "base_storage"},
        {replace_all(replace_all(all_keys, "connection.port=", "x="), "uploads_salt=", "y="),
         "databases.connections.master.connection.port"},
        {replace_all(all_keys, "uploads_salt=salt2", "uploads_salt_x=1"), "uploads_salt"},
        {"", "base_storage"},
    };
    for (const auto& c : cases) {
        try {
            exporter::parse_settings(parse_settings_text(c.text));
            ADD_FAILURE() << "no failure for missing " << c.missing;
        } catch (const utils::KeyError& e) {
            EXPECT_EQ(e.what(), c.missing);
        }
    }
    EXPECT_EQ(exporter::parse_settings(parse_settings_text(replace_all(all_keys, "salt2", ""))).uploads_salt, "");
}

TEST(SettingsFile, MissingFileAndBareFileName) {
    utils::TempDir dir;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(exporter::read_settings(dir.path() / "none.ini"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "The file " + (dir.path() / "none.ini").string() + " does not exist!\n");

    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    utils::write_file("kpl.ini", all_keys);
    auto s = exporter::read_settings("kpl.ini");
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->data_dir, ".");
}
