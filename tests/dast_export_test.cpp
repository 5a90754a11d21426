/*
 * Tests the DAST export end to end against a fixture database. Each DastExport test loads
 * dast_rows.sql into a fresh test database and runs migrate::export_dast inside a transaction,
 * writing to a temporary directory. The written JSONL files and log notes are then compared with
 * the fixtures in dast_expected. Line order is ignored except where the export promises one, and
 * worker tokens that change on every run are masked before comparing. Other tests exercise the
 * pieces the export relies on: table and column discovery, user reading, API hub link rewriting
 * and alias lookup, record defaults and settings parsing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "dast/models.h"
#include "export/dast_configuration.h"
#include "export/migration_types.h"
#include "export/dast_users.h"
#include "export/table_data.h"
#include "migrate/dast_exporter.h"
#include "migrate/export_encoder.h"
#include "support/failure.h"
#include "support/pg.h"
#include "support/process.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/schema_builder.h"

namespace {

namespace fs = std::filesystem;
using utils::Uuid;

// The organization every fixture row belongs to. A cloud run writes NEW_ORG_TEXT in its place, and
// the self-hosted test maps expected lines back by plain text replacement, so both texts must
// appear in the fixtures in exactly this form.
const std::string ORG_TEXT = "d8000000-0000-4000-8000-000000000001";
const std::string NEW_ORG_TEXT = "d8eeeeee-0000-4000-8000-00000000000e";
// Both texts must parse, since the returned optional is dereferenced without a check during static
// initialization.
const Uuid ORG = *Uuid::parse_canonical(ORG_TEXT);
const Uuid NEW_ORG = *Uuid::parse_canonical(NEW_ORG_TEXT);

// Every file a complete export writes. The cloud test requires the output directory to hold
// exactly these names, and both full-run tests compare each of them with its fixture.
const char* const FILES[] = {"users.jsonl",          "agents.jsonl",           "targets.jsonl",
                             "allowed_targets.jsonl", "config_overrides.jsonl", "excluded_hours.jsonl",
                             "wafs.jsonl",           "agent_tokens.jsonl",     "scanning_profiles.jsonl",
                             "scans.jsonl",          "system_configs.jsonl",   "target_configurations.jsonl",
                             "uploads.jsonl",        "links.jsonl"};

// Holds the expected output of a cloud run for NEW_ORG; the self-hosted test reuses it after
// swapping the organization text.
fs::path expected_dir() { return test::source_dir() / "tests" / "fixtures" / "dast_expected"; }

// The lines of a file; worker tokens are random, so they read "<random>".
std::vector<std::string> file_lines(const fs::path& path) {
    // Group 1 keeps the key up to the opening quote and group 2 keeps the text after the closing
    // quote. Only the 36 characters between the quotes become <random>, so the line stays valid
    // JSON. Being static, the pattern is compiled once.
    static const std::regex worker_token(R"re(("token": )"[0-9a-f-]{36}(", "status": "migrated", "auth": null))re");
    std::vector<std::string> lines;
    std::istringstream in(utils::read_file(path));
    for (std::string line; std::getline(in, line);) {
        // Masking is limited to lines with a null auth whose agent id starts with d83; other token
        // lines, such as the first agent's, are compared as written.
        if (line.find("\"auth\": null") != std::string::npos && line.find("\"agent_id\": \"d83") != std::string::npos) {
            line = std::regex_replace(line, worker_token, "$1\"<random>$2");
        }
        lines.push_back(line);
    }
    return lines;
}

// Takes its argument by value and returns the sorted copy, for comparing files whose line order
// the export does not fix.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The next search starts after the inserted text, so a replacement that contains the searched text
// is not matched again; replacing "a" with "aa" in "ab" gives "aab" and stops.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Each test gets a fresh database loaded with the fixture rows and its own temporary output
// directory. run can be called several times, and tests may change rows through pg before calling
// it.
class DastExport : public ::testing::Test {
protected:
    DastExport() {
        pg.exec(utils::read_file((test::source_dir() / "tests/fixtures/dast_rows.sql").string()));
        settings.target_secret_salt = "fixture-target-salt";
        settings.apihub_service_host = "apihub.platform.example.test";
    }
    // Runs the export for `new_org` and returns the log notes.
    std::vector<std::string> run(const Uuid& new_org) {
        // Only the message text is kept; the logger's first argument is dropped, so notes hold
        // just the messages in the order they were emitted.
        std::vector<std::string> notes;
        utils::Logger logger("export_organization",
                             [&](std::string_view, std::string_view message) { notes.emplace_back(message); });
        // Opened per call and closed when run returns, so each run reads the rows as they are at
        // that moment; the database tests show such a transaction refuses writes.
        utils::Transaction tx(db);
        // Each call writes into the same directory; the token test shows a second run replaces
        // agents.jsonl rather than appending to it.
        migrate::export_dast(settings, out.path(), db, ORG, new_org, logger);
        return notes;
    }
    test::TestDatabase pg;
    utils::Connection db = pg.connect();
    exporter::Settings settings;
    utils::TempDir out{"qrv-dast-"};
};

TEST_F(DastExport, CloudRunWritesEveryFileWithTheNewOrganisation) {
    auto notes = run(NEW_ORG);
    // The copied tables come in the catalogue's order.
    std::vector<std::string> expected_notes;
    {
        utils::Transaction tx(db);
        // Expected table notes follow the catalogue order from get_tables, filtered by
        // included_tables, so the order of the included list itself does not matter.
        for (const auto& table : utils::get_tables(db)) {
            const auto& included = export_::included_tables;
            if (std::find(included.begin(), included.end(), table) != included.end()) {
                expected_notes.push_back("Exporting table " + table);
            }
        }
    }
    // Guards the fixture: exactly four of the included tables exist in it.
    EXPECT_EQ(expected_notes.size(), 4u);
    // The derived files are created after the copied tables, in this fixed order, and the
    // completion note comes last.
    for (const char* note : {"Creating system configuration data", "Creating target configuration data",
                             "Creating upload data", "Creating generic links", "DAST migration completed"}) {
        expected_notes.emplace_back(note);
    }
    EXPECT_EQ(notes, expected_notes);
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out.path())) written.push_back(entry.path().filename());
    // This is exact set equality: an extra or a missing file fails, whatever order the directory
    // listing gives.
    EXPECT_EQ(sorted(written), sorted({std::begin(FILES), std::end(FILES)}));
    for (const char* name : FILES) {
        SCOPED_TRACE(name);
        // Sorting makes row order irrelevant here; SCOPED_TRACE names the file in any failure.
        EXPECT_EQ(sorted(file_lines(out.path() / name)), sorted(file_lines(expected_dir() / name)));
    }
    // Agents come before workers; links and uploads keep the queries' order.
    EXPECT_EQ(file_lines(out.path() / "agents.jsonl").front().find("\"agent_id\": \"d820"), 1u);
    // These comparisons are unsorted: the two files must match the fixture line for line.
    EXPECT_EQ(file_lines(out.path() / "uploads.jsonl"), file_lines(expected_dir() / "uploads.jsonl"));
    EXPECT_EQ(file_lines(out.path() / "links.jsonl"), file_lines(expected_dir() / "links.jsonl"));
}

TEST_F(DastExport, SelfHostedRunChangesNoIdentifier) {
    // Passing the source organization as the new one must leave every identifier as it is.
    run(ORG);
    for (const char* name : FILES) {
        SCOPED_TRACE(name);
        std::vector<std::string> expected;
        for (const auto& line : file_lines(expected_dir() / name)) {
            // The expected lines are the cloud fixtures with NEW_ORG_TEXT put back to ORG_TEXT
            // wherever it occurs.
            expected.push_back(replace_all(line, NEW_ORG_TEXT, ORG_TEXT));
        }
        EXPECT_EQ(sorted(file_lines(out.path() / name)), sorted(expected));
    }
}

TEST_F(DastExport, UndecryptableTargetSecretEndsTheExport) {
    // Adds a proxy setting for a fixture target whose password the export cannot decrypt with the
    // fixture salt. The failure ends the whole export with a ValueError instead of skipping the
    // row.
    pg.exec(R"(INSERT INTO public.target_configuration (target_id, name, value) VALUES
        ('d8100000-0000-4000-8000-000000000002', 'proxy',
         '{"host": "proxy.example.test", "password": "U2PhyFTjP79YHKOxgzb2SatA1JLM7QzPwW0IutJjHJV="}'))");
    EXPECT_EQ(test::failure_message<utils::ValueError>([&] { run(NEW_ORG); }), "could not decrypt data");
}

TEST_F(DastExport, ApiDefinitionLinksThatAreNoListFailNamingTheTarget) {
    // Stores one JSON string where a list of URL texts is expected; the error names the setting,
    // the target id, the table and the column.
    pg.exec("UPDATE public.target_configuration SET value = '\"https://x.example.test/api/inventory/links/1/spec\"' "
            "WHERE target_id = 'd8100000-0000-4000-8000-000000000006'");
    EXPECT_EQ(test::failure_message<utils::ValueError>([&] { run(NEW_ORG); }),
              "Setting \"import_apispec_urls\" of target d8100000-0000-4000-8000-000000000006 (table "
              "target_configuration, column value) is not a list of texts");
}

TEST_F(DastExport, MissingCopiedTableGetsNoFileAndOneWithoutOwnerFails) {
    // A copied table that does not exist is skipped: no wafs file is written, while the other
    // files, including the derived links file, still are.
    pg.exec("DROP TABLE public.wafs");
    run(NEW_ORG);
    EXPECT_FALSE(fs::exists(out.path() / "wafs.jsonl"));
    EXPECT_TRUE(fs::exists(out.path() / "agent_tokens.jsonl"));
    EXPECT_TRUE(fs::exists(out.path() / "links.jsonl"));

    // A table that exists but has no owner_id cannot be filtered by organization, so the export
    // stops with an error naming the table and the column.
    pg.exec("ALTER TABLE public.agent_tokens DROP COLUMN owner_id");
    EXPECT_EQ(test::failure_message<utils::ValueError>([&] { run(NEW_ORG); }),
              "Table \"agent_tokens\" has no column \"owner_id\"");
}

TEST_F(DastExport, SchemaMapListsBaseTablesOfTheSchemaWithoutSkippedOnes) {
    // Adds a view, a generated column, and a table whose name holds a space and double quotes;
    // that table gets one row owned by ORG and one with a NULL owner.
    pg.exec("CREATE VIEW public.wafs_view AS SELECT * FROM public.wafs;"
            "ALTER TABLE public.wafs ADD COLUMN name_upper text GENERATED ALWAYS AS (upper(name)) STORED;"
            "CREATE TABLE public.\"odd \"\"name\"\"\" (owner_id uuid);"
            "INSERT INTO public.\"odd \"\"name\"\"\" VALUES ('" + ORG_TEXT + "'), (NULL)");
    utils::Transaction tx(db);
    // The second argument names tables to leave out. The checks below show that views, the
    // excluded names and tables of other schemas such as apihub are all absent.
    auto tables = utils::get_tables(db, {"wafs", "odd \"name\"", "users"});
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "wafs_view"), 0);
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "wafs"), 0);
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "users"), 0);
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "targets"), 1);
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "apihub_api_targets"), 0);
    auto all = utils::get_tables(db);
    EXPECT_EQ(std::count(all.begin(), all.end(), "odd \"name\""), 1);
    auto columns = utils::get_columns(db, "wafs");
    // Columns come as name and type pairs in table order, with waf_id first.
    EXPECT_EQ(columns.front(), (std::pair<std::string, std::string>{"waf_id", "uuid"}));
    // Generated columns are left out, while a mixed-case name like wafType is kept as spelled.
    EXPECT_EQ(std::count_if(columns.begin(), columns.end(), [](auto& c) { return c.first == "name_upper"; }), 0);
    EXPECT_EQ(std::count_if(columns.begin(), columns.end(), [](auto& c) { return c.first == "wafType"; }), 1);

    // A table whose name needs quoting is read like any other.
    auto rows = export_::create_data_reader("odd \"name\"", {"owner_id"}, true)(db, ORG);
    // The reader was given the table name unquoted yet reads it. Of the two rows only the one
    // owned by ORG is counted, so the NULL-owner row is excluded.
    int count = 0;
    while (rows.next()) ++count;
    EXPECT_EQ(count, 1);
}

TEST_F(DastExport, UserWithoutAddressKeepsANullOne) {
    utils::Transaction tx(db);
    auto users = export_::read_dast_users(db, ORG, true);
    std::vector<std::string> lines;
    while (auto user = users.next()) lines.push_back(migrate::encode_line(*user));
    // The user without an address gets a null email and empty notifications and settings objects
    // instead of being dropped.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        R"({"user": {"user_id": "d8000000-0000-4000-8000-000000000004", "email": null, )"
                        R"("notifications": {}, "owner_id": "d8000000-0000-4000-8000-000000000001"}, "settings": {}})"),
              lines.end());
    // A user with an address still yields a line carrying that address text.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](auto& l) { return l.find("\"dev.team+qa-migrated@example.test\"") != std::string::npos; }),
              lines.end());
}

// The rebuilt link agrees with the standard library's URL parser of the
// reference implementation language.
TEST(ApiHubLinks, RewrittenLikeTheReferenceParser) {
    // The cases cover a port, credentials, query and fragment, an upper-case scheme, a
    // scheme-relative URL, a bare path, a relative path, path parameters, a non-HTTP scheme, empty
    // segments and a scheme with no authority.
    const char* urls[] = {
        "https://scanner.example.test:3443/api/inventory/links/abc/spec",
        "https://user:pw@scanner.example.test/api/inventory/links/abc/spec/?a=1&b=2#frag",
        "HTTP://scanner.example.test/api/inventory/links/abc",
        "//scanner.example.test/api/inventory/links/abc/spec?",
        "/api/inventory/links/abc/spec#",
        "api/inventory/links/abc/spec",
        "https://scanner.example.test/api/inventory/links/abc/spec;v=1?x",
        "ftp://files.example.test/api/inventory/links/spec",
        "https://scanner.example.test/api/inventory/links//spec//",
        "mailto:api/inventory/links/x/spec",
    };
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        // The script is given the host with :5000 while transform_apihub_url gets the bare host,
        // so the function must add that port itself. The script's output ends with a newline,
        // hence the one appended to the dump.
        auto expected = test::run_reference_script("apihub_link_reference.py", {url, "apihub.example.test:5000"});
        EXPECT_EQ(utils::dumps(export_::transform_apihub_url(url, "apihub.example.test")) + "\n", expected);
    }
}

TEST(ApiHubLinks, OnlyApiHubLinksBecomeLinkedDefinitions) {
    auto value = utils::parse_json(
        R"(["https://specs.example.test/a.yaml", "https://h.example.test/api/inventory/links/k1/spec"])");
    // Only the second URL has the links path, and it becomes an object with link id k1 taken from
    // the segment after links. It uses the given host with port 5000, an empty alias because no
    // database is passed, and fixed spec and import types. The first URL is dropped.
    EXPECT_EQ(utils::dumps(export_::transform_target_apispec_urls(value, nullptr, "hub.example.test")),
              R"([{"url": "https://hub.example.test:5000/api/inventory/links/k1/spec", "alias": "", )"
              R"("link_id": "k1", "spec_type": "OpenApi3", "import_type": "Linked"}])");
    // An empty array gives an empty array.
    EXPECT_EQ(utils::dumps(export_::transform_target_apispec_urls(utils::Json::array(), nullptr, "h")), "[]");
}

}  // namespace

namespace {

TEST(DastRecords, DefaultsOfFieldsTheReadersLeaveOut) {
    // Default-constructed records show what the encoder writes for fields a reader never sets:
    // continuous and archived false, and upload type generic.
    dast::Scan scan;
    EXPECT_NE(migrate::encode_line(scan).find(R"("continuous": false, "archived": false})"), std::string::npos);
    dast::Upload upload;
    EXPECT_NE(migrate::encode_line(upload).find(R"("upload_type": "generic"})"), std::string::npos);
    // Unset optional fields of a profile encode as null, with keys in declaration order.
    dast::ScanningProfile profile{.profile_id = ORG, .name = "P"};
    EXPECT_EQ(migrate::encode_line(profile),
              R"({"profile_id": ")" + ORG_TEXT + R"(", "name": "P", "description": null, "sort_order": null, )"
              R"("jobs": null, "owner_id": null, "creator_id": null, "deleted_at": null})");
    // Unfilled migrated users and targets end with an empty settings object and a null web_asset
    // respectively.
    export_::MigratedDastUser user;
    EXPECT_NE(migrate::encode_line(user).find(R"("settings": {}})"), std::string::npos);
    export_::MigratedDastTarget target;
    EXPECT_NE(migrate::encode_line(target).find(R"("web_asset": null})"), std::string::npos);
}

TEST_F(DastExport, AgentTokensStayAndWorkerTokensAreNewInEveryRun) {
    run(NEW_ORG);
    auto first = utils::read_file(out.path() / "agents.jsonl");
    run(NEW_ORG);
    auto second = utils::read_file(out.path() / "agents.jsonl");
    auto tokens = [](const std::string& text) {
        std::vector<std::string> found;
        // Captures every 36-character token value in file order.
        static const std::regex token(R"re("token": "([0-9a-f-]{36})")re");
        for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) found.push_back((*it)[1]);
        return found;
    };
    auto a = tokens(first), b = tokens(second);
    // Three tokens are expected: one agent token that must match across runs, and two worker
    // tokens that must differ both between runs and from each other.
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_NE(a[1], b[1]);
    EXPECT_NE(a[2], b[2]);
    EXPECT_NE(a[1], a[2]);
}

// With an API hub connection, the alias is the linked API target's name; an
// unknown link gives null, a link id that is no UUID leaves "".
TEST_F(DastExport, AliasesComeFromTheApiHubDatabaseWhenOneIsGiven) {
    // Puts one API target named Shop API, and one link to it, for ORG's tenant into the apihub
    // schema.
    pg.exec(R"(INSERT INTO apihub.apihub_api_targets (id, tenant_id, name, alternative_urls)
               VALUES ('d8e00000-0000-4000-8000-000000000001', ')" + ORG_TEXT + R"(', 'Shop API', '[]');
               INSERT INTO apihub.apihub_api_target_links (id, tenant_id, api_target_id, remote_target_id, base_url,
                   remote_target_display_name)
               VALUES ('d8e10000-0000-4000-8000-000000000001', ')" + ORG_TEXT + R"(',
                       'd8e00000-0000-4000-8000-000000000001', 'x', 'https://shop.example.test', 'Shop'))");
    auto links = utils::parse_json(R"([
        "https://h.example.test/api/inventory/links/d8e10000-0000-4000-8000-000000000001/spec",
        "https://h.example.test/api/inventory/links/d8e10000-0000-4000-8000-0000000000ff/spec",
        "https://h.example.test/api/inventory/links/not-an-id/spec"])");
    // Given a connection, aliases are looked up per link. The first id matches the inserted link
    // and yields the target's name, and the second is a UUID with no row, yielding null. not-an-id
    // is no UUID, so its alias stays empty.
    auto objects = export_::transform_target_apispec_urls(links, &db, "hub.example.test");
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["alias"], "Shop API");
    EXPECT_TRUE(objects[1]["alias"].is_null());
    EXPECT_EQ(objects[2]["alias"], "");
}

}  // namespace

namespace {

TEST(ApiHubServiceHost, OptionalSettingWithADefault) {
    // The same base settings serve both calls, so only apihub_service_host differs between them.
    std::map<std::string, std::string> dict{{"base_storage", "/s"},
                                            {"databases.connections.master.connection.host", "h"},
                                            {"databases.connections.master.connection.db", "d"},
                                            {"databases.connections.master.connection.password", "p"},
                                            {"databases.connections.master.connection.port", "5432"},
                                            {"databases.connections.master.connection.user", "u"},
                                            {"target_secret_salt", "t"},
                                            {"uploads_salt", "s"}};
    // Without the key the host falls back to apihub-service; with it, the given value is used.
    EXPECT_EQ(exporter::parse_settings(dict).apihub_service_host, "apihub-service");
    dict["apihub_service_host"] = "hub.example.test";
    EXPECT_EQ(exporter::parse_settings(dict).apihub_service_host, "hub.example.test");
}

}  // namespace
