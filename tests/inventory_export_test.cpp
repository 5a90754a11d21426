#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "export/applications.h"
#include "migrate/export_encoder.h"
#include "migrate/inventory_exporter.h"
#include "support/pg.h"
#include "support/process.h"
#include "utils/error.h"
#include "utils/fs.h"

namespace {

using utils::Uuid;

const std::string ORG = "9a000000-0000-4000-8000-00000000000a";
const std::string NEW_ORG = "9c000000-0000-4000-8000-00000000000c";
const std::string MEMBER = "9a000000-0000-4000-8000-0000000000bb";
const std::string OTHER_ORG = "9e000000-0000-4000-8000-00000000000e";

Uuid uuid(const std::string& text) { return *Uuid::parse_canonical(text); }

// Groups 9g..01-03 and targets 9b..NN of the organisation, and rows that no
// file may show: a group and a target of another owner, a deleted and a
// network target. Target ids name the case in their last digits.
const char* const ROWS = R"(
INSERT INTO public.groups (group_id, owner_id, creator_id, name, description, created) VALUES
 ('9f000000-0000-4000-8000-000000000001', '9a000000-0000-4000-8000-00000000000a', '9a000000-0000-4000-8000-00000000000a',
  'Web', 'Public sites', '2024-01-02 03:04:05+00'),
 ('9f000000-0000-4000-8000-000000000002', '9a000000-0000-4000-8000-00000000000a', '9a000000-0000-4000-8000-0000000000bb',
  NULL, NULL, NULL),
 ('9f000000-0000-4000-8000-000000000003', '9a000000-0000-4000-8000-00000000000a', NULL, 'Ops', NULL,
  '2024-02-03 04:05:06.25+00'),
 ('9f000000-0000-4000-8000-000000000009', '9e000000-0000-4000-8000-00000000000e', NULL, 'Foreign', NULL, NULL);
INSERT INTO public.targets (target_id, owner_id, creator_id, address, description, criticality, created, modified,
    deleted_at, type, ca, agents) VALUES
 ('9b000000-0000-4000-8000-000000000001', '9a000000-0000-4000-8000-00000000000a', '9a000000-0000-4000-8000-00000000000a',
  'http://app.example.test', 'Main app', 30, '2024-03-01 10:00:00+00', '2024-03-02 11:00:00.5+00', NULL, NULL,
  'app.example.test', '{9d000000-0000-4000-8000-000000000001,9d000000-0000-4000-8000-000000000002}'),
 ('9b000000-0000-4000-8000-000000000002', '9a000000-0000-4000-8000-00000000000a', '9a000000-0000-4000-8000-0000000000bb',
  'http://app.example.test', NULL, 20, NULL, NULL, NULL, 'web', 'app.example.test', '{}'),
 ('9b000000-0000-4000-8000-000000000003', '9a000000-0000-4000-8000-00000000000a', NULL,
  'http://app.example.test', NULL, 10, NULL, NULL, NULL, NULL, 'app.example.test', NULL),
 ('9b000000-0000-4000-8000-000000000004', '9a000000-0000-4000-8000-00000000000a', NULL,
  '', NULL, 0, NULL, NULL, NULL, NULL, 'empty.example.test', NULL),
 ('9b000000-0000-4000-8000-000000000005', '9a000000-0000-4000-8000-00000000000a', NULL,
  'shop.demoweb.example.test/cart', NULL, -1, NULL, NULL, NULL, NULL, 'shop.demoweb.example.test', NULL),
 ('9b000000-0000-4000-8000-000000000006', '9a000000-0000-4000-8000-00000000000a', NULL,
  'https://scanner:pw@Bank.DemoWeb.Example.Test:8443/login', NULL, 0, NULL, NULL, NULL, NULL,
  'Bank.DemoWeb.Example.Test', NULL),
 ('9b000000-0000-4000-8000-000000000007', '9a000000-0000-4000-8000-00000000000a', NULL,
  'HTTP://Forum.demoweb.example.test', NULL, 0, NULL, NULL, NULL, NULL, 'forum.demoweb.example.test', NULL),
 ('9b000000-0000-4000-8000-000000000008', '9a000000-0000-4000-8000-00000000000a', NULL,
  'httpbin.example.test', NULL, 0, NULL, NULL, NULL, NULL, 'httpbin.example.test', NULL),
 ('9b000000-0000-4000-8000-000000000009', '9a000000-0000-4000-8000-00000000000a', NULL,
  'https:///only/a/path', NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL),
 ('9b000000-0000-4000-8000-000000000010', '9a000000-0000-4000-8000-00000000000a', NULL,
  'https://gone.example.test', NULL, 0, NULL, NULL, now(), NULL, 'gone.example.test', NULL),
 ('9b000000-0000-4000-8000-000000000011', '9a000000-0000-4000-8000-00000000000a', NULL,
  '10.0.0.1', NULL, 0, NULL, NULL, NULL, 'network', '10.0.0.1', NULL),
 ('9b000000-0000-4000-8000-000000000012', '9e000000-0000-4000-8000-00000000000e', NULL,
  'https://foreign.example.test', NULL, 0, NULL, NULL, NULL, NULL, 'foreign.example.test', NULL);
INSERT INTO public.target2group (target_id, group_id) VALUES
 ('9b000000-0000-4000-8000-000000000001', '9f000000-0000-4000-8000-000000000001'),
 ('9b000000-0000-4000-8000-000000000001', '9f000000-0000-4000-8000-000000000003'),
 ('9b000000-0000-4000-8000-000000000012', '9f000000-0000-4000-8000-000000000009');
INSERT INTO public.target_to_web_assets (target_id, web_asset_id) VALUES
 ('9b000000-0000-4000-8000-000000000005', '97000000-0000-4000-8000-000000000001'),
 ('9b000000-0000-4000-8000-000000000005', '97000000-0000-4000-8000-000000000002');
INSERT INTO public.scanning_profiles (profile_id, name, owner_id) VALUES
 ('98000000-0000-4000-8000-000000000001', 'Own', '9a000000-0000-4000-8000-00000000000a');
INSERT INTO public.scans (scan_id, owner_id, target_id, profile_id, created, recurrence, next_run) VALUES
 ('99000000-0000-4000-8000-000000000001', '9a000000-0000-4000-8000-00000000000a', '9b000000-0000-4000-8000-000000000001',
  '98000000-0000-4000-8000-000000000001', '2024-05-01 00:00:00+00', 'FREQ=DAILY', '2024-06-01 08:30:00+00'),
 ('99000000-0000-4000-8000-000000000002', '9a000000-0000-4000-8000-00000000000a', '9b000000-0000-4000-8000-000000000001',
  '98000000-0000-4000-8000-000000000001', '2024-05-01 00:00:00+00', 'FREQ=DAILY', NULL),
 ('99000000-0000-4000-8000-000000000003', '9a000000-0000-4000-8000-00000000000a', '9b000000-0000-4000-8000-000000000010',
  '98000000-0000-4000-8000-000000000001', NULL, 'FREQ=DAILY', '2024-06-01 08:30:00+00');
)";

// Timestamps without offset are read from the clock: they become "NOW".
std::string without_clock(const std::string& text) {
    static const std::regex naive(R"re("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?")re");
    return std::regex_replace(text, naive, "\"NOW\"");
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class InventoryExport : public ::testing::Test {
protected:
    void SetUp() override { db.exec(ROWS); }

    // Runs the export of `organization` into the folder; returns the notes.
    std::vector<std::string> run(const std::string& organization = ORG) {
        auto conn = db.connect();
        utils::Transaction tx(conn);
        std::vector<std::string> notes;
        utils::Logger logger("export_organization", [&](std::string_view name, std::string_view line) {
            notes.push_back(std::string(name) + ": " + std::string(line));
        });
        testing::internal::CaptureStdout();
        migrate::export_inventory(exporter::Settings{}, dir.path(), conn, uuid(organization), uuid(NEW_ORG), &logger);
        console = testing::internal::GetCapturedStdout();
        return notes;
    }
    std::vector<std::string> file(const std::string& name) const {
        return split_lines(without_clock(utils::read_file(dir.path() / name)));
    }
    // The asset lines keyed by asset id and discovery asset id.
    std::map<std::string, utils::Json> assets() const {
        std::map<std::string, utils::Json> out;
        for (const auto& line : file("assets.jsonl")) {
            auto j = utils::parse_json(line);
            auto discovery = j["target"]["discovery_asset_id"];
            out[j["asset"]["id"].get<std::string>() + (discovery.is_null() ? "" : " " + discovery.get<std::string>())] = j;
        }
        return out;
    }

    test::TestDatabase db;
    utils::TempDir dir;
    std::string console;
};

std::string target_id(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "9b000000-0000-4000-8000-%012d", n);
    return buf;
}

}  // namespace

TEST_F(InventoryExport, CollectionsAndScheduleStatisticsOfTheOrganisation) {
    auto notes = run();
    auto collections = file("collections.jsonl");
    std::sort(collections.begin(), collections.end());
    EXPECT_EQ(collections, (std::vector<std::string>{
        R"({"id": "9f000000-0000-4000-8000-000000000001", "organization_id": ")" + NEW_ORG + R"(", )"
        R"("collection_type": 1, "name": "Web", "created_at": "2024-01-02T03:04:05+00:00", "created_by": ")" + NEW_ORG +
            R"(", "updated_at": "2024-01-02T03:04:05+00:00", "is_full_delete_progress_started": false, )"
            R"("description": "Public sites", "tags": null, "deleted_at": null})",
        R"({"id": "9f000000-0000-4000-8000-000000000002", "organization_id": ")" + NEW_ORG + R"(", )"
        R"("collection_type": 1, "name": "", "created_at": "NOW", "created_by": ")" + MEMBER +
            R"(", "updated_at": "NOW", "is_full_delete_progress_started": false, )"
            R"("description": null, "tags": null, "deleted_at": null})",
        R"({"id": "9f000000-0000-4000-8000-000000000003", "organization_id": ")" + NEW_ORG + R"(", )"
        R"("collection_type": 1, "name": "Ops", "created_at": "2024-02-03T04:05:06.250000+00:00", "created_by": null, )"
        R"("updated_at": "2024-02-03T04:05:06.250000+00:00", "is_full_delete_progress_started": false, )"
        R"("description": null, "tags": null, "deleted_at": null})"}));
    // One clock reading serves both fields of a group without creation time.
    auto raw = utils::read_file(dir.path() / "collections.jsonl");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(raw, m, std::regex(R"re("created_at": ("[^"]*"), "created_by": "9a[^"]*", "updated_at": ("[^"]*"))re")));
    EXPECT_EQ(m[1], m[2]);

    EXPECT_EQ(file("scan_schedule_stats.jsonl"), (std::vector<std::string>{
        R"({"id": "99000000-0000-4000-8000-000000000001", "organization_id": ")" + NEW_ORG + R"(", )"
        R"("asset_id": ")" + target_id(1) + R"(", "asset_origin_id": ")" + target_id(1) + R"(", )"
        R"("created_at": "2024-05-01T00:00:00+00:00", "updated_at": "2024-05-01T00:00:00+00:00", )"
        R"("next_scan_time": "2024-06-01T08:30:00+00:00"})"}));

    // Notes: the collections in file order, then one per asset line.
    ASSERT_EQ(notes.size(), 3u + file("assets.jsonl").size());
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "export_organization.inventory: collection 'Web' with ID '9f000000-0000-4000-8000-000000000001'."),
              notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), "export_organization.inventory: target 'https://'."), notes.end());
}

TEST_F(InventoryExport, RegistrationIdsAreVersion5IdsOfTheHostUnderTheSourceOrganisation) {
    run();
    const std::vector<std::string> hosts = {"app.example.test",          "empty.example.test",
                                            "shop.demoweb.example.test", "Bank.DemoWeb.Example.Test",
                                            "forum.demoweb.example.test", "httpbin.example.test"};
    std::vector<std::string> args{ORG};
    args.insert(args.end(), hosts.begin(), hosts.end());
    auto ids = split_lines(test::run_reference_script("uuid5_reference.py", args));
    ASSERT_EQ(ids.size(), hosts.size());

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        bool demo = hosts[i] == "shop.demoweb.example.test" || hosts[i] == "forum.demoweb.example.test";
        expected.push_back(R"({"id": ")" + ids[i] + R"(", "organization_id": ")" + NEW_ORG +
                           R"(", "status": 0, "created_at": "NOW", "updated_at": "NOW", "fqdn": ")" + hosts[i] +
                           R"(", "first_registered_at": null, "last_registered_at": null, "is_demo": )" +
                           (demo ? "true" : "false") + R"(, "is_ephemeral": false})");
    }
    auto lines = file("fqdn_registrations.jsonl");
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);

    // Each target names the registration of its host; one without a host none.
    const std::map<int, std::size_t> host_of = {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {6, 3}, {7, 4}, {8, 5}};
    for (const auto& [key, j] : assets()) {
        SCOPED_TRACE(key);
        int n = std::stoi(key.substr(24, 12));
        auto registration = j["target"]["fqdn_registration_id"];
        if (n == 5) {
            EXPECT_EQ(registration, ids[2]);
        } else if (n == 9) {
            EXPECT_TRUE(registration.is_null());
        } else {
            EXPECT_EQ(registration, ids[host_of.at(n)]);
        }
    }
}

TEST_F(InventoryExport, AssetBundlesOfTheExportedTargets) {
    run();
    auto by_id = assets();
    std::vector<std::string> keys;
    for (const auto& [key, j] : by_id) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        target_id(1), target_id(2), target_id(3), target_id(4),
                        target_id(5) + " 97000000-0000-4000-8000-000000000001",
                        target_id(5) + " 97000000-0000-4000-8000-000000000002", target_id(6), target_id(7),
                        target_id(8), target_id(9)}));

    // The owner's target, whole; its name depends on its place among equal ones.
    auto first = by_id[target_id(1)];
    std::string name = first["asset"]["name"];
    EXPECT_EQ(first["vulnerability_asset"]["name"], name);
    EXPECT_EQ(migrate::encode_line(first),
              R"({"asset": {"id": ")" + target_id(1) + R"(", "organization_id": ")" + NEW_ORG +
                  R"(", "asset_type": 1, "name": ")" + name +
                  R"(", "is_demo": false, "business_impact": 4, "created_at": "2024-03-01T10:00:00+00:00", )"
                  R"("created_by": ")" + NEW_ORG + R"(", "updated_at": "2024-03-02T11:00:00.500000+00:00", )"
                  R"("is_full_delete_progress_started": false, "description": "Main app", "tags": null, )"
                  R"("environment_id": null, "deleted_at": null}, )"
                  R"("target": {"asset_id": ")" + target_id(1) + R"(", "target_type": 1, )"
                  R"("url": "http://app.example.test", "agent_id": "9d000000-0000-4000-8000-000000000001", )"
                  R"("fqdn_registration_id": ")" + first["target"]["fqdn_registration_id"].get<std::string>() +
                  R"(", "discovery_asset_id": null, "is_ephemeral": false}, )"
                  R"("asset_origin": {"id": ")" + target_id(1) + R"(", "organization_id": ")" + NEW_ORG +
                  R"(", "asset_id": ")" + target_id(1) + R"(", "origin_id": ")" + target_id(1) +
                  R"(", "origin_supplier": 1, "origin_types": [1], "created_at": "2024-03-01T10:00:00+00:00", )"
                  R"("updated_at": "2024-03-02T11:00:00.500000+00:00"}, )"
                  R"("vulnerability_asset": {"id": ")" + target_id(1) + R"(", "name": ")" + name +
                  R"(", "environment_id": null}, )"
                  R"("collections": ["9f000000-0000-4000-8000-000000000001", "9f000000-0000-4000-8000-000000000003"]})");

    // Equal addresses are numbered in query order; the empty one sorts first.
    std::vector<std::string> app_names;
    for (int n : {1, 2, 3}) app_names.push_back(by_id[target_id(n)]["asset"]["name"]);
    std::sort(app_names.begin(), app_names.end());
    EXPECT_EQ(app_names, (std::vector<std::string>{"http://app.example.test", "http://app.example.test_1",
                                                   "http://app.example.test_2"}));
    auto shop_1 = by_id[target_id(5) + " 97000000-0000-4000-8000-000000000001"];
    auto shop_2 = by_id[target_id(5) + " 97000000-0000-4000-8000-000000000002"];
    std::vector<std::string> shop_names{shop_1["asset"]["name"], shop_2["asset"]["name"]};
    std::sort(shop_names.begin(), shop_names.end());
    EXPECT_EQ(shop_names, (std::vector<std::string>{"shop.demoweb.example.test/cart", "shop.demoweb.example.test/cart_1"}));

    struct Case {
        std::string key;
        std::string name;  // empty: checked above
        std::string url;
        bool is_demo;
        int business_impact;
        utils::Json created_by;
    } cases[] = {
        {target_id(2), "", "http://app.example.test", false, 3, MEMBER},
        {target_id(3), "", "http://app.example.test", false, 2, nullptr},
        {target_id(4), "_0", "https://", false, 1, nullptr},
        {target_id(5) + " 97000000-0000-4000-8000-000000000001", "", "https://shop.demoweb.example.test/cart", true, 2,
         nullptr},
        {target_id(6), "https://scanner:pw@Bank.DemoWeb.Example.Test:8443/login",
         "https://scanner:pw@Bank.DemoWeb.Example.Test:8443/login", true, 1, nullptr},
        {target_id(7), "HTTP://Forum.demoweb.example.test", "https://HTTP://Forum.demoweb.example.test", false, 1,
         nullptr},
        {target_id(8), "httpbin.example.test", "httpbin.example.test", false, 1, nullptr},
        {target_id(9), "https:///only/a/path", "https:///only/a/path", false, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto& j = by_id[c.key];
        if (!c.name.empty()) {
            EXPECT_EQ(j["asset"]["name"], c.name);
        }
        EXPECT_EQ(j["target"]["url"], c.url);
        EXPECT_EQ(j["asset"]["is_demo"], c.is_demo);
        EXPECT_EQ(j["asset"]["business_impact"], c.business_impact);
        EXPECT_EQ(j["asset"]["created_by"], c.created_by);
        EXPECT_EQ(j["asset"]["created_at"], "NOW");
        EXPECT_EQ(j["asset_origin"]["updated_at"], "NOW");
        EXPECT_EQ(j["collections"], utils::Json::array());
        EXPECT_TRUE(j["target"]["agent_id"].is_null());
    }
    // Empty host: the empty address, the bare name beginning with "http",
    // three slashes; the capital scheme gives the host "http".
    EXPECT_EQ(console, "Invalid URL.\nInvalid URL.\nInvalid URL.\n");
}

TEST_F(InventoryExport, OrganisationWithoutDataGetsFourEmptyFiles) {
    auto notes = run("9a000000-0000-4000-8000-0000000000ff");
    EXPECT_TRUE(notes.empty());
    for (const char* name : {"collections.jsonl", "fqdn_registrations.jsonl", "assets.jsonl", "scan_schedule_stats.jsonl"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
        EXPECT_EQ(utils::read_file(dir.path() / name), "") << name;
    }
}

TEST_F(InventoryExport, CriticalityOutsideTheTableFailsTheExport) {
    db.exec("UPDATE public.targets SET criticality = 5 WHERE target_id = '" + target_id(3) + "'");
    try {
        run();
        ADD_FAILURE() << "no failure";
    } catch (const utils::ValueError& e) {
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(e.what(), "Invalid criticality value: 5. Expected values are 30, 20, 10, or 0.");
    }
}

TEST(InventoryValues, BusinessImpactOfEachCriticality) {
    const std::pair<std::int64_t, std::int64_t> table[] = {{30, 4}, {20, 3}, {10, 2}, {0, 1}, {-1, 2}};
    for (auto [criticality, impact] : table) EXPECT_EQ(export_::criticality_to_business_impact(criticality), impact);
    const std::pair<std::optional<std::int64_t>, const char*> failing[] = {{5, "5"}, {31, "31"}, {-2, "-2"},
                                                                           {std::nullopt, "None"}};
    for (auto [criticality, shown] : failing) {
        try {
            export_::criticality_to_business_impact(criticality);
            ADD_FAILURE() << shown;
        } catch (const utils::ValueError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Invalid criticality value: " + std::string(shown) + ". Expected values are 30, 20, 10, or 0.");
        }
    }
}

TEST(InventoryValues, DemonstrationHostsByNameAndByUrl) {
    EXPECT_EQ(export_::demo_fqdns.size(), 14u);
    for (auto host : export_::demo_fqdns) EXPECT_TRUE(export_::is_demo_fqdn(host)) << host;
    for (const char* text : {"Shop.demoweb.example.test", "x.shop.demoweb.example.test", "shop.demoweb.example.test.",
                             "demoweb.example", ""}) {
        EXPECT_FALSE(export_::is_demo_fqdn(text)) << text;
    }
    const std::pair<const char*, bool> urls[] = {
        {"https://shop.demoweb.example.test/a?b#c", true},
        {"http://user:secret@SHOP.DemoWeb.example.test:8080/", true},
        {"ftp://demoapi.example.test", true},
        {"https://other.example.test/shop.demoweb.example.test", false},
        {"https://shop.demoweb.example.test.evil.example/", false},
    };
    testing::internal::CaptureStdout();
    for (auto [url, demo] : urls) EXPECT_EQ(export_::is_demo_url(url), demo) << url;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (const char* url : {"shop.demoweb.example.test/x", "https:///x", "https://", "", "mailto:a@b"}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(export_::is_demo_url(url)) << url;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid URL.\n") << url;
    }
}

TEST(InventoryValues, RepeatedNamesGetNumberedSuffixes) {
    export_::DuplicateNames names;
    std::vector<std::string> out;
    for (const char* name : {"", "", "app", "app", "app", "other", "other", "app"}) out.push_back(names.next(name));
    EXPECT_EQ(out, (std::vector<std::string>{"_0", "_1", "app", "app_1", "app_2", "other", "other_1", "app"}));
}
