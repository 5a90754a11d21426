#include <gtest/gtest.h>

#include <functional>

#include <fstream>
#include <iostream>
#include <map>

#include "export/agents.h"
#include "export/apihub_storage.h"
#include "export/apihub_tables.h"
#include "export/applications.h"
#include "export/auth.h"
#include "export/dast_configuration.h"
#include "export/dast_scans.h"
#include "export/dast_targets.h"
#include "export/dast_users.h"
#include "export/integrations.h"
#include "export/organization.h"
#include "export/resources.h"
#include "export/roles.h"
#include "export/settings.h"
#include "export/teams.h"
#include "export/uploads.h"
#include "export/user.h"
#include "utils/utils.h"
#include "exporter/export_data.h"
#include "migrate/export_encoder.h"
#include "support/installation.h"
#include "support/pg.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using utils::Uuid;

// API hub rows of the seed's organisation; texts that look like a UUID, a
// date or hexadecimal sit in text fields.
const char* const ROWS = R"(
INSERT INTO apihub.apihub_api_targets (id, tenant_id, name, alternative_urls, description, annotations, created_at,
    definition_format, modified_at, is_hidden)
VALUES ('a1000000-0000-4000-8000-000000000001', '0b000000-0000-4000-8000-000000000001', 'cafe',
    '0123456789abcdef0123456789abcdef', '20240102', '{"z": {"k": [1, "cafe"]}, "a": true}', '2024-01-02 03:04:05.5+00',
    'openapi3', '2024-01-03 00:00:00+00', true);
INSERT INTO apihub.apihub_api_definitions (id, tenant_id, api_target_id, source_origin, name, url, source_mode, format)
VALUES ('d1000000-0000-4000-8000-000000000001', '0b000000-0000-4000-8000-000000000001',
    'a1000000-0000-4000-8000-000000000001', 'Quorvel Website', '1234', 'https://shop.example.test/o.json', 'upload',
    'json');
INSERT INTO apihub.apihub_api_operations (id, tenant_id, api_target_id, definition_source_origin,
    definition_source_mode, type, endpoint, name, last_update, annotations)
VALUES ('01000000-0000-4000-8000-000000000001', '0b000000-0000-4000-8000-000000000001',
    'a1000000-0000-4000-8000-000000000001', 'Gateway', 'sync', 'GET', '/items', 'cafe', '2024-02-02 02:02:02', NULL);
INSERT INTO apihub.apihub_api_target_links (id, tenant_id, api_target_id, remote_target_id, base_url,
    remote_target_display_name, remote_target_scan_profile_id)
VALUES ('11000000-0000-4000-8000-000000000001', '0b000000-0000-4000-8000-000000000001',
    'a1000000-0000-4000-8000-000000000001', '0123456789abcdef0123456789abcdef', 'https://shop.example.test', 'Shop',
    '12000000-0000-4000-8000-000000000001');
INSERT INTO apihub.apihub_importer_configs (config_id, tenant_id, importer_id, display_name, encrypted_params,
    last_run_date, update_frequency_unit, update_frequency_value, extras, status, sync_status)
VALUES ('c1000000-0000-4000-8000-000000000001', '0b000000-0000-4000-8000-000000000001',
    'e1000000-0000-4000-8000-000000000001', '20240102', '\x01ab', '2024-04-04 04:04:04+00', 'hours', 6, 'cafe', 2,
    'ok');
INSERT INTO apihub.apihub_tenant_settings (id, tenant_id, key, value)
VALUES ('51000000-0000-4000-8000-000000000001', '0b000000-0000-4000-8000-000000000001', '20240102', 'cafe');
INSERT INTO apihub.apihub_agent_jobs (id, tenant_id, job_description, engine_type, engine_version, scheduled_at,
    timeout)
VALUES ('71000000-0000-4000-8000-000000000001', '0b000000-0000-4000-8000-000000000001', 'cafe', 'crawler', '1234',
    '2024-05-05 05:05:05+00', false);
INSERT INTO apihub.apihub_agent_job_logs (id, tenant_id, job_id, "timestamp", message)
VALUES ('81000000-0000-4000-8000-000000000001', '0b000000-0000-4000-8000-000000000001',
    '71000000-0000-4000-8000-000000000001', '2024-05-05 05:05:06.000001+00', 'started é 20240102');
INSERT INTO apihub.apihub_api_definition_storage (id, tenant_id, api_target_id, api_definition_id, type,
    "timestamp", version, "fileReference", format)
VALUES ('f1000000-0000-4000-8000-000000000001', '0b000000-0000-4000-8000-000000000001',
    'a1000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001', 'openapi',
    '2024-06-06 06:06:06+00', 3, '0123456789abcdef0123456789abcdef', 'json');
INSERT INTO public.issue_trackers (issue_tracker_id, owner_id, name, data, deleted_at)
VALUES ('0b000000-0000-4000-8000-0000000000c1', '0b000000-0000-4000-8000-000000000001', 'cafe',
    '{"url": "20240102", "key": "0123456789abcdef0123456789abcdef"}', NULL);
)";

// Each field's JSON text, named.
template <class T>
std::vector<std::pair<std::string, std::string>> field_texts(const T& record) {
    std::vector<std::pair<std::string, std::string>> out;
    utils::for_each_field(record, [&](std::string_view name, const auto& field) {
        out.emplace_back(std::string(name), migrate::encode_line(field));
    });
    return out;
}

// The database reader's records, changed as the service exporter changes
// them, against the folder reader's records: equal field by field.
template <class DbStream, class FolderStream, class Change>
void expect_same_records(const std::string& file, DbStream db, FolderStream folder, Change change) {
    std::size_t count = 0;
    for (;; ++count) {
        auto expected = db.next();
        auto actual = folder.next();
        ASSERT_EQ(expected.has_value(), actual.has_value()) << file << ": record " << count;
        if (!expected) break;
        change(*expected);
        EXPECT_EQ(field_texts(*actual), field_texts(*expected)) << file << ": record " << count;
    }
    EXPECT_GT(count, 0u) << file << " holds no record, so it proves nothing";
}

using Check = std::function<void(utils::Connection&, const fs::path&, const Uuid&, const Uuid&)>;

// A file whose records carry the new organisation id as `tenant_id`.
template <auto DbReader, auto FolderReader>
Check tenant_records(const char* file) {
    return [file](utils::Connection& db, const fs::path& folder, const Uuid& org, const Uuid& new_org) {
        expect_same_records(file, DbReader(db, org), FolderReader(folder, new_org),
                            [&](auto& record) { record.tenant_id = new_org; });
    };
}

// A file whose records are written as read.
template <auto DbReader, auto FolderReader>
Check same_records(const char* file) {
    return [file](utils::Connection& db, const fs::path& folder, const Uuid& org, const Uuid& new_org) {
        expect_same_records(file, DbReader(db, org), FolderReader(folder, new_org), [](auto&) {});
    };
}

const std::vector<Check>& services() {
    using namespace export_;
    static const std::vector<Check> checks = {
        tenant_records<read_apihub_api_targets, read_apihub_api_targets_from_folder>("api_targets"),
        tenant_records<read_apihub_api_definitions, read_apihub_api_definitions_from_folder>("api_definitions"),
        tenant_records<read_apihub_api_operations, read_apihub_api_operations_from_folder>("api_operations"),
        tenant_records<read_apihub_api_target_links, read_apihub_api_target_links_from_folder>("api_target_links"),
        tenant_records<read_apihub_importer_configs, read_apihub_importer_configs_from_folder>("importer_configs"),
        tenant_records<read_apihub_tenant_settings, read_apihub_tenant_settings_from_folder>("tenant_settings"),
        tenant_records<read_apihub_agent_jobs, read_apihub_agent_jobs_from_folder>("agent_jobs"),
        tenant_records<read_apihub_agent_job_logs, read_apihub_agent_job_logs_from_folder>("agent_job_logs"),
        tenant_records<read_apihub_api_definition_storage, read_apihub_api_definition_storage_from_folder>(
            "api_definition_storage"),
        same_records<read_issue_trackers, read_issue_trackers_from_folder>("integrations"),
    };
    return checks;
}

// The single-value readers and those with extra parameters, shaped like the
// others.
template <class T>
struct Once {
    std::optional<T> value;
    std::optional<T> next() { return std::exchange(value, std::nullopt); }
};
Once<identity::Organization> read_organizations_from_folder_stream(const fs::path& folder, const Uuid& org) {
    return {export_::read_organizations_from_folder(folder, org)};
}
Once<identity::SsoSetting> read_sso_stream(const fs::path& folder, const Uuid& org) {
    return {export_::get_sso_from_folder(folder, org, "")};
}
auto read_users_stream(const fs::path& folder, const Uuid& org) {
    return export_::read_users_from_folder(folder, org, false, false, "");
}
auto read_dast_users_stream(const fs::path& folder, const Uuid& org) {
    return export_::read_dast_users_from_folder(folder, org, false);
}
auto read_target_configurations_stream(const fs::path& folder, const Uuid& org) {
    return export_::read_target_configuration_from_folder(folder, org, "");
}

// The identity, inventory and DAST files: each line, read back by its folder
// reader and encoded again, is the line the export wrote, member by member.
// Returns the number of lines.
using FileCheck = std::function<std::size_t(const fs::path& folder, const Uuid& new_org)>;

template <class Open, class Same>
FileCheck lines_read_back(std::string file, Open open, Same same) {
    return [file, open, same](const fs::path& folder, const Uuid& new_org) -> std::size_t {
        auto path = utils::data_file(folder, file);
        if (!fs::exists(path)) return 0;
        auto records = open(folder, new_org);
        std::ifstream in(path);
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);) {
            if (utils::is_blank(line)) continue;
            ++count;
            auto record = records.next();
            if (!record) {
                ADD_FAILURE() << file << ": line " << count << " was not read back";
                return count;
            }
            same(*record, utils::parse_json(line), file + ", line " + std::to_string(count));
        }
        EXPECT_FALSE(records.next()) << file << ": more records than lines";
        return count;
    };
}

void same_members(const auto& record, const utils::Json& line, const std::string& where) {
    EXPECT_EQ(utils::parse_json(migrate::encode_line(record)), line) << where;
}

template <auto FolderReader>
std::pair<std::string, FileCheck> as_written(std::string file) {
    return {file, lines_read_back(file, FolderReader, [](const auto& r, const utils::Json& l, const std::string& w) {
                same_members(r, l, w);
            })};
}

const std::vector<std::pair<std::string, FileCheck>>& record_files() {
    using namespace export_;
    using utils::Json;
    static const std::vector<std::pair<std::string, FileCheck>> files = {
        as_written<read_organizations_from_folder_stream>("identity/organization.jsonl"),
        as_written<read_users_stream>("identity/users.jsonl"),
        {"identity/organization_users.jsonl",
         lines_read_back("identity/organization_users.jsonl", read_user_organizations_from_folder,
                         [](const identity::OrganizationUser& member, Json line, const std::string& where) {
                             // A membership without sign-up time is read as signed up now.
                             EXPECT_TRUE(member.signed_up_on) << where;
                             if (line["signed_up_on"].is_null()) line["signed_up_on"] = member.signed_up_on->iso();
                             same_members(member, line, where);
                         })},
        as_written<read_sso_stream>("identity/sso_setting.jsonl"),
        as_written<read_teams_from_folder>("identity/teams.jsonl"),
        {"identity/user_teams.jsonl",
         lines_read_back("identity/user_teams.jsonl", read_user_teams_from_folder,
                         [](const UserTeamPair& pair, const Json& line, const std::string& where) {
                             EXPECT_EQ(pair.first, utils::to_uuid(line.at("user_id"))) << where;
                             EXPECT_EQ(pair.second, utils::to_uuid(line.at("team_id"))) << where;
                         })},
        as_written<read_custom_roles_from_folder>("identity/roles.jsonl"),
        {"identity/collection_resources.jsonl",
         lines_read_back("identity/collection_resources.jsonl", read_collection_resources_from_folder,
                         [](const std::string& id, const Json& line, const std::string& where) {
                             EXPECT_EQ(id, line.at("collection_id").get<std::string>()) << where;
                         })},
        as_written<read_target_resources_from_folder>("identity/target_resources.jsonl"),
        as_written<read_user_roles_from_folder>("identity/user_roles.jsonl"),
        as_written<read_team_roles_from_folder>("identity/team_roles.jsonl"),
        as_written<read_collection_from_folder>("inventory/collections.jsonl"),
        as_written<read_fqdn_registration_from_folder>("inventory/fqdn_registrations.jsonl"),
        as_written<read_target_and_application_asset_from_folder>("inventory/assets.jsonl"),
        as_written<read_scan_schedule_stats_from_folder>("inventory/scan_schedule_stats.jsonl"),
        as_written<read_dast_users_stream>("dast/users.jsonl"),
        as_written<read_agents_from_folder>("dast/agents.jsonl"),
        as_written<read_dast_targets_from_folder>("dast/targets.jsonl"),
        as_written<read_allowed_targets_from_folder>("dast/allowed_targets.jsonl"),
        as_written<read_scanning_profiles_from_folder>("dast/scanning_profiles.jsonl"),
        as_written<read_dast_scans_from_folder>("dast/scans.jsonl"),
        as_written<read_system_config_from_folder>("dast/system_configs.jsonl"),
        as_written<read_target_configurations_stream>("dast/target_configurations.jsonl"),
        as_written<read_upload_entries_from_folder>("dast/uploads.jsonl"),
    };
    return files;
}

// An installation of one fixture, exported for `target`; every record file's
// line count is added to `lines`.
void export_and_read_back(const std::string& rows, const std::string& salt, const std::string& target,
                          std::map<std::string, std::size_t>& lines) {
    test::TestDatabase db;
    db.exec(rows);
    // The inventory export refuses targets without a criticality, the
    // identity export users without an e-mail address.
    db.exec("UPDATE public.targets SET criticality = 10 WHERE criticality IS NULL");
    db.exec("UPDATE public.users SET email = user_id || '@example.test' WHERE email IS NULL");
    test::Installation inst(db.params());
    auto settings = *exporter::read_settings(inst.settings_file());
    settings.target_secret_salt = salt;
    utils::TempDir out;
    testing::internal::CaptureStdout();
    try {
        exporter::export_data(settings, out.path(), target);
    } catch (...) {
        std::cerr << testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
    auto new_org = export_::read_settings_from_folder(out.path())->organization_id;
    for (const auto& [file, check] : record_files()) lines[file] += check(out.path(), new_org);
    EXPECT_EQ(export_::get_organization_origin_from_folder(out.path(), new_org).origin_type,
              fs::is_directory(out.path() / "data" / "qrv_integrations") ? "Quorvel" : "");
    auto owner_line = utils::read_first_line_from_folder(out.path(), "identity/owner_resources.jsonl");
    EXPECT_EQ(export_::has_system_administrator_role_from_folder(out.path(), new_org),
              owner_line && !utils::is_blank(*owner_line));
}

class RoundTrip : public ::testing::TestWithParam<std::string> {};


}  // namespace

TEST_P(RoundTrip, EveryFileReadsBackAsTheReadersProducedIt) {
    test::TestDatabase db;
    db.exec(utils::read_file((test::source_dir() / "tests/fixtures/dialogue_seed.sql").string()));
    db.exec(ROWS);
    test::Installation inst(db.params());
    auto settings = *exporter::read_settings(inst.settings_file());
    utils::TempDir out;
    testing::internal::CaptureStdout();
    exporter::export_data(settings, out.path(), GetParam());
    testing::internal::GetCapturedStdout();

    const Uuid org = *Uuid::parse_canonical("0b000000-0000-4000-8000-000000000001");
    const Uuid new_org = exporter::new_organization_id(settings, GetParam(), org);
    auto conn = db.connect();
    utils::Transaction transaction(conn);
    for (const auto& check : services()) check(conn, out.path(), org, new_org);

    auto read_settings = export_::read_settings_from_folder(out.path());
    ASSERT_TRUE(read_settings);
    EXPECT_EQ(read_settings->organization_id, new_org);
    EXPECT_EQ(read_settings->target_secret_salt, settings.target_secret_salt);
    EXPECT_EQ(read_settings->uploads_salt, settings.uploads_salt);
    EXPECT_EQ(read_settings->source, "quorvel");
    EXPECT_EQ(export_::get_api_definition_count_from_folder(out.path(), new_org), 1);

    auto target = export_::read_apihub_api_targets_from_folder(out.path(), new_org).next();
    EXPECT_EQ(target->name, "cafe");
    EXPECT_EQ(target->alternative_urls, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(target->description, "20240102");
}

TEST_P(RoundTrip, EveryIdentityInventoryAndDastFileReadsBackAsWritten) {
    auto fixture = [](const char* name) { return utils::read_file((test::source_dir() / "tests/fixtures" / name).string()); };
    std::map<std::string, std::size_t> lines;
    export_and_read_back(fixture("identity_rows.sql"), "identity-test-salt", GetParam(), lines);
    export_and_read_back(fixture("dast_rows.sql"), "fixture-target-salt", GetParam(), lines);
    for (const auto& [file, check] : record_files()) EXPECT_GT(lines[file], 0u) << file << " was empty in every export";
}

INSTANTIATE_TEST_SUITE_P(BothTargets, RoundTrip, ::testing::Values("onpremise", "ondemand"));
