/*
 * Tests the API hub export of one organisation and the JSON lines it writes for each record. The
 * fixture fills every exported table with one row of the organisation and copies of those rows
 * under another tenant and under no tenant. `run` then exports the organisation into a temporary
 * directory under NEW_ORG and returns the log lines. The checks read back the per-table .jsonl
 * files and the count file of definition storage rows. They cover which rows and columns are
 * carried, how values are encoded, which importer configs are dropped and which origins are
 * renamed. Other tests encode records directly and compare each record's fields with its table's
 * columns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "apihub/models.h"
#include "export/apihub_storage.h"
#include "export/apihub_tables.h"
#include "migrate/apihub_exporter.h"
#include "migrate/export_encoder.h"
#include "support/pg.h"
#include "utils/fs.h"

namespace {

using utils::Uuid;

// ORG is the organisation exported, NEW_ORG the tenant written into the output, and EMPTY_ORG owns
// no row in any table.
const Uuid ORG = *Uuid::parse_canonical("0a000000-0000-4000-8000-00000000000a");
const Uuid NEW_ORG = *Uuid::parse_canonical("0c000000-0000-4000-8000-00000000000c");
const Uuid EMPTY_ORG = *Uuid::parse_canonical("0e000000-0000-4000-8000-00000000000e");

// One row per table for the organisation 0a..0a; the columns that the export
// does not carry hold values, so that their defaults show in the output.
const char* const ORG_ROWS = R"(
INSERT INTO apihub.apihub_api_targets (id, tenant_id, name, alternative_urls, description, vulnerability_critical,
    vulnerability_high, vulnerability_medium, vulnerability_low, vulnerability_info, last_scanned, last_scan_status,
    annotations, api_credential_id, created_at, definition_format, modified_at, is_hidden)
VALUES ('a1000000-0000-4000-8000-000000000001', '0a000000-0000-4000-8000-00000000000a', 'Shop API',
    '["https://shop.example.test"]', NULL, 3, 4, 5, 6, 7, '2024-03-01 10:00:00+00', 'done',
    '{"z": {"k": [1, 2]}, "a": true}', 'a9000000-0000-4000-8000-000000000009', '2024-01-02 03:04:05.5+00',
    'openapi3', '2024-01-03 00:00:00+00', true);
INSERT INTO apihub.apihub_api_definitions (id, tenant_id, api_target_id, source_origin, source_tag, name, url,
    source_mode, format, source_name, spec_hash)
VALUES ('d1000000-0000-4000-8000-000000000001', '0a000000-0000-4000-8000-00000000000a',
    'a1000000-0000-4000-8000-000000000001', 'Quorvel Website', NULL, 'shop.json',
    'https://shop.example.test/openapi.json', 'upload', 'json', 'shop', '\x00ff');
INSERT INTO apihub.apihub_api_operations (id, tenant_id, api_target_id, definition_source_origin,
    definition_source_mode, type, endpoint, name, last_update, last_scanned, vulnerability_critical,
    vulnerability_high, vulnerability_medium, vulnerability_low, vulnerability_info, annotations, exclude_operation)
VALUES ('01000000-0000-4000-8000-000000000001', '0a000000-0000-4000-8000-00000000000a',
    'a1000000-0000-4000-8000-000000000001', 'Gateway', 'sync', 'GET', '/items', 'listItems',
    '2024-02-02 02:02:02+00', '2024-02-03 00:00:00+00', 1, 2, 3, 4, 5, NULL, true);
INSERT INTO apihub.apihub_api_target_links (id, tenant_id, api_target_id, remote_target_id,
    remote_target_additional_info, base_url, remote_target_display_name, remote_target_scan_profile_id,
    remote_target_scan_profile_name)
VALUES ('11000000-0000-4000-8000-000000000001', '0a000000-0000-4000-8000-00000000000a',
    'a1000000-0000-4000-8000-000000000001', 'target-7', NULL, 'https://shop.example.test', 'Shop',
    '12000000-0000-4000-8000-000000000001', 'Full');
INSERT INTO apihub.apihub_importer_configs (config_id, tenant_id, importer_id, display_name, encrypted_params,
    last_run_date, update_frequency_unit, update_frequency_value, last_run_fail_reason, extras, status, sync_status,
    exclude_empty_specs)
VALUES ('c1000000-0000-4000-8000-000000000001', '0a000000-0000-4000-8000-00000000000a',
    'e1000000-0000-4000-8000-000000000001', 'Gateway', '\x01ab', '2024-04-04 04:04:04+00', 'hours', 6, NULL,
    '{"x": 1}', 2, 'ok', true);
INSERT INTO apihub.apihub_tenant_settings (id, tenant_id, key, value)
VALUES ('51000000-0000-4000-8000-000000000001', '0a000000-0000-4000-8000-00000000000a', 'theme', '{"dark": true}');
INSERT INTO apihub.apihub_agent_jobs (id, tenant_id, job_description, engine_type, engine_version, scheduled_at,
    consumed_at, consumed_by, completed_at, timeout)
VALUES ('71000000-0000-4000-8000-000000000001', '0a000000-0000-4000-8000-00000000000a', 'import', 'crawler',
    '1.2', '2024-05-05 05:05:05+00', NULL, 'agent-1', NULL, false);
INSERT INTO apihub.apihub_agent_job_logs (id, tenant_id, job_id, "timestamp", agent_info, message)
VALUES ('81000000-0000-4000-8000-000000000001', '0a000000-0000-4000-8000-00000000000a',
    '71000000-0000-4000-8000-000000000001', '2024-05-05 05:05:06.000001+00', NULL, 'started é');
INSERT INTO apihub.apihub_api_definition_storage (id, tenant_id, api_target_id, api_definition_id, type,
    "timestamp", version, "fileReference", format)
VALUES ('f1000000-0000-4000-8000-000000000001', '0a000000-0000-4000-8000-00000000000a',
    'a1000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001', 'openapi',
    '2024-06-06 06:06:06+00', 3, 'ref-1', 'json');
)";

// The nine tables that ORG_ROWS fills, in the order the export logs them; SetUp copies each one.
const char* const TABLES[] = {"apihub_api_targets",      "apihub_api_definitions", "apihub_api_operations",
                              "apihub_api_target_links", "apihub_importer_configs", "apihub_tenant_settings",
                              "apihub_agent_jobs",       "apihub_agent_job_logs",   "apihub_api_definition_storage"};

// Copies every row of `table` with a fresh key and the given tenant (SQL text).
std::string copy_rows(const std::string& table, const std::string& tenant) {
    // The row becomes a jsonb object, its key and tenant are overwritten, and
    // jsonb_populate_record turns it back into a row of the same table. Every other column,
    // including ids that point at other rows, is copied unchanged. importer_configs keys on
    // config_id and the others on id. `tenant` is pasted in as SQL text, so it must be an SQL
    // expression.
    std::string key = table == "apihub_importer_configs" ? "config_id" : "id";
    return "INSERT INTO apihub." + table + " SELECT (jsonb_populate_record(NULL::apihub." + table +
           ", to_jsonb(r) || jsonb_build_object('" + key + "', gen_random_uuid(), 'tenant_id', " + tenant +
           "))).* FROM apihub." + table + " r;\n";
}

class ApihubExport : public ::testing::Test {
protected:
    void SetUp() override {
        db.exec(ORG_ROWS);
        // The same rows for another tenant and, where the column allows it,
        // without a tenant: neither may reach the export.
        std::string copies;
        // The statements run in sequence, so the NULL pass also copies the other tenant's copy: a
        // table with one row of ORG ends with four rows, and importer_configs ends with two.
        for (std::string table : TABLES) {
            copies += copy_rows(table, "'0b000000-0000-4000-8000-00000000000b'::uuid");
            if (table != "apihub_importer_configs") copies += copy_rows(table, "NULL::uuid");
        }
        db.exec(copies);
    }

    // The export runs on a connection of its own inside a Transaction held until return; the
    // logger callback keeps only the line text it is given.
    std::vector<std::string> run(const Uuid& organization_id) {
        auto conn = db.connect();
        utils::Transaction tx(conn);
        std::vector<std::string> log;
        utils::Logger logger("export_organization",
                             [&](std::string_view, std::string_view line) { log.emplace_back(line); });
        migrate::export_apihub(exporter::Settings{}, dir.path(), conn, organization_id, NEW_ORG, logger);
        return log;
    }

    // Reads back a file that the export wrote into the temporary directory.
    std::string file(const std::string& name) const { return utils::read_file(dir.path() / name); }

    // gtest builds a new fixture for each test, so each test gets its own database and directory.
    test::TestDatabase db;
    utils::TempDir dir;
};

}  // namespace

TEST_F(ApihubExport, WritesTheOrganisationsRowsUnderTheNewTenant) {
    auto log = run(ORG);
    // The log names each table, without its prefix, in the order of TABLES, then the completion
    // line.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Migrating ApiHub api_targets", "Migrating ApiHub api_definitions",
                       "Migrating ApiHub api_operations", "Migrating ApiHub api_target_links",
                       "Migrating ApiHub importer_configs", "Migrating ApiHub tenant_settings",
                       "Migrating ApiHub agent_jobs", "Migrating ApiHub agent_job_logs",
                       "Migrating ApiHub api_definition_storage", "ApiHub migration completed"}));
    // Each exported record carries NEW_ORG in place of ORG.
    const std::string tenant = R"("tenant_id": "0c000000-0000-4000-8000-00000000000c")";
    const std::map<std::string, std::string> expected = {
        {"api_targets.jsonl",
         R"({"id": "a1000000-0000-4000-8000-000000000001", "name": "Shop API", )"
         R"("alternative_urls": "[\"https://shop.example.test\"]", )" + tenant +
             R"(, "description": null, "vulnerability_critical": null, "vulnerability_high": null, )"
             R"("vulnerability_medium": null, "vulnerability_low": null, "vulnerability_info": null, )"
             R"("last_scanned": null, "last_scan_status": null, "annotations": {"a": true, "z": {"k": [1, 2]}}, )"
             R"("api_credential_id": null, "created_at": "2024-01-02T03:04:05.500000+00:00", )"
             R"("definition_format": "openapi3", "modified_at": "2024-01-03T00:00:00+00:00", "is_hidden": true})"},
        {"api_definitions.jsonl",
         R"({"id": "d1000000-0000-4000-8000-000000000001", "api_target_id": "a1000000-0000-4000-8000-000000000001", )"
         R"("source_origin": "Manually uploaded", "source_mode": "upload", "format": "json", )" + tenant +
             R"(, "source_tag": null, "name": "shop.json", "url": "https://shop.example.test/openapi.json", )"
             R"("source_name": null, "spec_hash": null})"},
        {"api_operations.jsonl",
         R"({"id": "01000000-0000-4000-8000-000000000001", "api_target_id": "a1000000-0000-4000-8000-000000000001", )"
         R"("definition_source_origin": "Gateway", "definition_source_mode": "sync", "type": "GET", )"
         R"("endpoint": "/items", "name": "listItems", "last_update": "2024-02-02T02:02:02+00:00", )" + tenant +
             R"(, "last_scanned": null, "vulnerability_critical": null, "vulnerability_high": null, )"
             R"("vulnerability_medium": null, "vulnerability_low": null, "vulnerability_info": null, )"
             R"("annotations": null, "exclude_operation": false})"},
        {"api_target_links.jsonl",
         R"({"id": "11000000-0000-4000-8000-000000000001", "api_target_id": "a1000000-0000-4000-8000-000000000001", )"
         R"("remote_target_id": "target-7", "base_url": "https://shop.example.test", )"
         R"("remote_target_display_name": "Shop", )" + tenant +
             R"(, "remote_target_additional_info": null, )"
             R"("remote_target_scan_profile_id": "12000000-0000-4000-8000-000000000001", )"
             R"("remote_target_scan_profile_name": "Full"})"},
        {"importer_configs.jsonl",
         R"({"config_id": "c1000000-0000-4000-8000-000000000001", )" + tenant +
             R"(, "importer_id": "e1000000-0000-4000-8000-000000000001", "display_name": "Gateway", )"
             R"("encrypted_params": "01ab", "last_run_date": "2024-04-04T04:04:04+00:00", )"
             R"("update_frequency_unit": "hours", "update_frequency_value": 6, "last_run_fail_reason": null, )"
             R"("extras": "{\"x\": 1}", "status": 2, "sync_status": "ok", "exclude_empty_specs": false})"},
        {"tenant_settings.jsonl", R"({"id": "51000000-0000-4000-8000-000000000001", "key": "theme", )"
                                  R"("value": "{\"dark\": true}", )" + tenant + "}"},
        {"agent_jobs.jsonl",
         R"({"id": "71000000-0000-4000-8000-000000000001", "job_description": "import", "engine_type": "crawler", )"
         R"("scheduled_at": "2024-05-05T05:05:05+00:00", "timeout": false, )" + tenant +
             R"(, "engine_version": "1.2", "consumed_at": null, "consumed_by": "agent-1", "completed_at": null})"},
        {"agent_job_logs.jsonl",
         R"({"id": "81000000-0000-4000-8000-000000000001", "job_id": "71000000-0000-4000-8000-000000000001", )"
         R"("timestamp": "2024-05-05T05:05:06.000001+00:00", "message": "started \u00e9", )" + tenant +
             R"(, "agent_info": null})"},
        {"api_definition_storage.jsonl",
         R"({"id": "f1000000-0000-4000-8000-000000000001", "api_target_id": "a1000000-0000-4000-8000-000000000001", )"
         R"("type": "openapi", "timestamp": "2024-06-06T06:06:06+00:00", "version": 3, "fileReference": "ref-1", )" +
             tenant + R"(, "api_definition_id": "d1000000-0000-4000-8000-000000000001", "format": "json"})"},
    };
    // Each file must hold its one line followed by a newline.
    for (const auto& [name, line] : expected) EXPECT_EQ(file(name), line + "\n") << name;
    // The count is written with no trailing newline.
    EXPECT_EQ(file("api_definition_storage_count.dat"), "1");
}

TEST_F(ApihubExport, OrganisationWithoutDataGetsEmptyFilesAndZeroCount) {
    run(EMPTY_ORG);
    for (const char* name : {"api_targets", "api_definitions", "api_operations", "api_target_links",
                             "importer_configs", "tenant_settings", "agent_jobs", "agent_job_logs",
                             "api_definition_storage"}) {
        // Each file is still created, and left empty, when the organisation has no rows.
        EXPECT_EQ(file(std::string(name) + ".jsonl"), "") << name;
    }
    EXPECT_EQ(file("api_definition_storage_count.dat"), "0");
}

TEST_F(ApihubExport, CountFileHoldsOnlyTheDigits) {
    // Adds 1233 rows numbered 2 to 1234 next to the row from ORG_ROWS, 1234 for ORG in all; SetUp
    // has already made its copies, so these rows have none.
    db.exec(R"(INSERT INTO apihub.apihub_api_definition_storage
                 (id, tenant_id, api_target_id, type, "timestamp", version, "fileReference")
               SELECT gen_random_uuid(), '0a000000-0000-4000-8000-00000000000a',
                      'a1000000-0000-4000-8000-000000000001', 'openapi', now(), g, 'ref-' || g
               FROM generate_series(2, 1234) g)");
    run(ORG);
    // Four digits, with no padding and no newline.
    EXPECT_EQ(file("api_definition_storage_count.dat"), "1234");
    auto lines = file("api_definition_storage.jsonl");
    // One newline per row shows that every row of ORG reached the file and none of the copies did.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1234);
}

TEST_F(ApihubExport, ImporterParametersAsHexAndOneImporterLeftOut) {
    // In the C++ source "\\x" is the bytea literal \x with no digits, which is an empty value. The
    // last two cases spell one importer id in lower and upper case, which the uuid column stores
    // as the same value. Expecting neither to be exported shows that the config is dropped
    // whatever the spelling or parameters.
    struct Case {
        const char* config_id;
        const char* importer_id;
        const char* params;  // bytea literal, or nullptr for NULL
        const char* exported;  // JSON of `encrypted_params`, or nullptr when not exported
    } cases[] = {
        {"c2000000-0000-4000-8000-000000000002", "e1000000-0000-4000-8000-000000000001", "\\x", R"("")"},
        {"c3000000-0000-4000-8000-000000000003", "e1000000-0000-4000-8000-000000000001", nullptr, "null"},
        {"c4000000-0000-4000-8000-000000000004", "e2000000-0000-4000-8000-000000000002", "\\x00FF10", R"("00ff10")"},
        {"c5000000-0000-4000-8000-000000000005", "a893e924-6c38-4707-8acf-0462b7f2c7f6", "\\x01", nullptr},
        {"c6000000-0000-4000-8000-000000000006", "A893E924-6C38-4707-8ACF-0462B7F2C7F6", nullptr, nullptr},
    };
    auto conn = db.connect();
    for (const auto& c : cases) {
        std::vector<utils::Param> params{std::string(c.config_id), std::string(c.importer_id)};
        // A null pointer becomes an SQL NULL parameter, so the column holds NULL rather than empty
        // bytes.
        params.push_back(c.params ? utils::Param(std::string(c.params)) : utils::Param(nullptr));
        // $3 goes from text to bytea, so each string is parsed as a bytea literal; the upper-case
        // digits of 00FF10 come back as lowercase hex.
        conn.exec("INSERT INTO apihub.apihub_importer_configs (config_id, tenant_id, importer_id, display_name, "
                  "encrypted_params) VALUES ($1::uuid, '0a000000-0000-4000-8000-00000000000a', $2::uuid, 'x', "
                  "$3::text::bytea)",
                  params);
    }
    run(ORG);
    std::map<std::string, std::string> exported;  // config id to the JSON of its parameters
    auto text = file("importer_configs.jsonl");
    // Splits the file at newlines and keeps each config's encrypted_params serialised again, so
    // empty bytes show as "" and NULL as null; a last line without a newline would be skipped.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        auto line = utils::parse_json(text.substr(start, end - start));
        exported[line["config_id"].get<std::string>()] = utils::dumps(line["encrypted_params"]);
    }
    // The config from ORG_ROWS has an importer id that is not dropped, so it is still exported.
    EXPECT_EQ(exported["c1000000-0000-4000-8000-000000000001"], R"("01ab")");
    for (const auto& c : cases) {
        if (c.exported) {
            EXPECT_EQ(exported[c.config_id], c.exported) << c.config_id;
        } else {
            // count is used because operator[] would insert an empty entry for the missing id.
            EXPECT_FALSE(exported.count(c.config_id)) << c.config_id;
        }
    }
}

TEST_F(ApihubExport, OnlyTheExactWebsiteOriginIsRenamed) {
    // Each origin is paired with the origin expected after export: only the exact website origin,
    // matched by case and without trimming, is renamed; case variants, extra spaces, a longer name
    // and 'Manually uploaded' itself pass through.
    const std::pair<const char*, const char*> cases[] = {
        {"Quorvel Website", "Manually uploaded"},
        {"quorvel website", "quorvel website"},
        {"QUORVEL WEBSITE", "QUORVEL WEBSITE"},
        {"Quorvel Website ", "Quorvel Website "},
        {" Quorvel Website", " Quorvel Website"},
        {"Quorvel Website Beta", "Quorvel Website Beta"},
        {"Manually uploaded", "Manually uploaded"},
    };
    auto conn = db.connect();
    // Clears the rows of every tenant so that the readers return only the cases below.
    conn.exec("DELETE FROM apihub.apihub_api_definitions");
    conn.exec("DELETE FROM apihub.apihub_api_operations");
    for (const auto& [origin, _] : cases) {
        conn.exec("INSERT INTO apihub.apihub_api_definitions (id, tenant_id, api_target_id, source_origin, "
                  "source_mode, format) VALUES (gen_random_uuid(), $1, $1, $2, 'm', 'f')",
                  {ORG, std::string(origin)});
        conn.exec("INSERT INTO apihub.apihub_api_operations (id, tenant_id, api_target_id, "
                  "definition_source_origin, definition_source_mode, type, endpoint, name, last_update) "
                  "VALUES (gen_random_uuid(), $1, $1, $2, 'm', 'GET', '/', 'n', now())",
                  {ORG, std::string(origin)});
    }
    // The readers are called inside a transaction, as the export is in `run`.
    utils::Transaction tx(conn);
    std::vector<std::string> definitions, operations, expected;
    for (const auto& c : cases) expected.push_back(c.second);
    auto read_definitions = export_::read_apihub_api_definitions(conn, ORG);
    while (auto record = read_definitions.next()) definitions.push_back(record->source_origin);
    auto read_operations = export_::read_apihub_api_operations(conn, ORG);
    while (auto record = read_operations.next()) operations.push_back(record->definition_source_origin);
    // Reading order is not part of the check, so all three lists are sorted; 'Manually uploaded'
    // appears twice in the expected list.
    std::sort(expected.begin(), expected.end());
    std::sort(definitions.begin(), definitions.end());
    std::sort(operations.begin(), operations.end());
    // Definitions rename source_origin, and operations rename definition_source_origin in the same
    // way.
    EXPECT_EQ(definitions, expected);
    EXPECT_EQ(operations, expected);
}

TEST(ApihubRecords, FieldsLeftOutTakeTheirDefaults) {
    // Fields left out keep their defaults: optionals encode as null, a default DateTime as
    // 0001-01-01T00:00:00 with no offset, strings as empty, booleans as false and integers as 0.
    apihub::ApihubApiTarget target{.id = ORG, .name = "n", .alternative_urls = "[]"};
    EXPECT_EQ(migrate::encode_line(target),
              R"({"id": "0a000000-0000-4000-8000-00000000000a", "name": "n", "alternative_urls": "[]", )"
              R"("tenant_id": null, "description": null, "vulnerability_critical": null, "vulnerability_high": null, )"
              R"("vulnerability_medium": null, "vulnerability_low": null, "vulnerability_info": null, )"
              R"("last_scanned": null, "last_scan_status": null, "annotations": null, "api_credential_id": null, )"
              R"("created_at": "0001-01-01T00:00:00", "definition_format": "", )"
              R"("modified_at": "0001-01-01T00:00:00", "is_hidden": false})");
    // The bytes 0x01 0xab encode as "01ab".
    apihub::ApihubImporterConfig config{.config_id = ORG, .tenant_id = ORG, .importer_id = ORG,
                                        .display_name = "d", .encrypted_params = utils::Bytes{{0x01, 0xab}}};
    EXPECT_EQ(migrate::encode_line(config),
              R"({"config_id": "0a000000-0000-4000-8000-00000000000a", "tenant_id": "0a000000-0000-4000-8000-00000000000a", )"
              R"("importer_id": "0a000000-0000-4000-8000-00000000000a", "display_name": "d", "encrypted_params": "01ab", )"
              R"("last_run_date": null, "update_frequency_unit": null, "update_frequency_value": null, )"
              R"("last_run_fail_reason": null, "extras": null, "status": 0, "sync_status": "", )"
              R"("exclude_empty_specs": false})");
}

// The two records no reader builds, with the key order of their JSON objects.
TEST(ApihubRecords, UnexportedRecordsKeepTheirFieldOrder) {
    // With an offset of 3600 s the time prints as local 03:04:05 followed by +01:00.
    auto at = utils::DateTime::from_civil(2024, 1, 2, 3, 4, 5, 0, std::chrono::seconds(3600));
    // Positional initialisation follows the field order, which the JSON keys also follow.
    apihub::ApihubApiCredential credential{ORG, utils::Bytes{{0xca, 0xfe}}, at, at, NEW_ORG};
    EXPECT_EQ(migrate::encode_line(credential),
              R"({"id": "0a000000-0000-4000-8000-00000000000a", "credentials": "cafe", )"
              R"("created_at": "2024-01-02T03:04:05+01:00", "modified_at": "2024-01-02T03:04:05+01:00", )"
              R"("tenant_id": "0c000000-0000-4000-8000-00000000000c"})");
    // std::nullopt fills tenant_id and NEW_ORG fills api_target_link_id, as the output shows;
    // empty bytes encode as "".
    apihub::ApihubApiSpecUpload upload{ORG, utils::Bytes{}, at, at, std::nullopt, NEW_ORG, "yaml"};
    EXPECT_EQ(migrate::encode_line(upload),
              R"({"id": "0a000000-0000-4000-8000-00000000000a", "spec": "", )"
              R"("created_at": "2024-01-02T03:04:05+01:00", "modified_at": "2024-01-02T03:04:05+01:00", )"
              R"("tenant_id": null, "api_target_link_id": "0c000000-0000-4000-8000-00000000000c", )"
              R"("definition_format": "yaml"})");
}

namespace {

// Field kind and nullability of every column of apihub.`table`, by name.
std::map<std::string, std::pair<std::string, bool>> table_columns(utils::Connection& conn, const std::string& table) {
    // Maps PostgreSQL udt names to field kinds; an unmapped name passes through unchanged, so it
    // appears as a mismatch in the comparison.
    static const std::map<std::string, std::string> kinds = {
        {"uuid", "uuid"},       {"text", "text"},     {"varchar", "text"},       {"int2", "integer"},
        {"int4", "integer"},    {"int8", "integer"},  {"bool", "boolean"},       {"timestamptz", "timestamp"},
        {"bytea", "bytes"},     {"jsonb", "json"}};
    // Lists only non-generated columns of the apihub schema, with nullability as a bool from
    // is_nullable.
    auto result = conn.exec(
        "SELECT column_name::text, udt_name::text, is_nullable = 'YES' FROM information_schema.columns "
        "WHERE table_schema = 'apihub' AND table_name = $1 AND is_generated = 'NEVER'",
        {table});
    std::map<std::string, std::pair<std::string, bool>> out;
    for (int i = 0; i < result.rows(); ++i) {
        utils::Row row(result, i);
        auto udt = row.get<std::string>(1);
        out[row.get<std::string>(0)] = {kinds.count(udt) ? kinds.at(udt) : udt, row.get<bool>(2)};
    }
    return out;
}

template <class T>
std::map<std::string, std::pair<std::string, bool>> record_fields() {
    std::map<std::string, std::pair<std::string, bool>> out;
    // Gives each field's type kind and whether it is optional, keyed by name, in the same shape
    // that table_columns returns.
    for (const auto& f : utils::fields_of<T>()) out[f.name] = {f.type, f.optional};
    return out;
}

}  // namespace

// Comparing whole maps checks, for each table, that names, kinds and nullability match in both
// directions; std::map sorts by name, so field order does not matter.
TEST(ApihubRecords, MirrorTheirTables) {
    test::TestDatabase db;
    auto conn = db.connect();
    // Eleven tables: the nine that are exported, plus credentials and spec upload, which no reader
    // builds.
    const std::tuple<std::string, std::map<std::string, std::pair<std::string, bool>>> cases[] = {
        {"apihub_agent_job_logs", record_fields<apihub::ApihubAgentJobLog>()},
        {"apihub_agent_jobs", record_fields<apihub::ApihubAgentJob>()},
        {"apihub_api_credentials", record_fields<apihub::ApihubApiCredential>()},
        {"apihub_api_definition_storage", record_fields<apihub::ApihubApiDefinitionStorage>()},
        {"apihub_api_definitions", record_fields<apihub::ApihubApiDefinition>()},
        {"apihub_api_operations", record_fields<apihub::ApihubApiOperation>()},
        {"apihub_api_spec_upload", record_fields<apihub::ApihubApiSpecUpload>()},
        {"apihub_api_target_links", record_fields<apihub::ApihubApiTargetLink>()},
        {"apihub_api_targets", record_fields<apihub::ApihubApiTarget>()},
        {"apihub_importer_configs", record_fields<apihub::ApihubImporterConfig>()},
        {"apihub_tenant_settings", record_fields<apihub::ApihubTenantSetting>()},
    };
    for (const auto& [table, fields] : cases) EXPECT_EQ(table_columns(conn, table), fields) << table;
}
