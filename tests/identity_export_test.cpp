#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "export/organization.h"
#include "export/roles.h"
#include "export/user.h"
#include "identity/scopes.h"
#include "migrate/identity_exporter.h"
#include "support/pg.h"
#include "support/process.h"
#include "utils/base64.h"
#include "utils/fs.h"
#include "utils/utils.h"

namespace {

namespace fs = std::filesystem;
using utils::Uuid;

const Uuid ORG = *Uuid::parse_canonical("70000000-0000-4000-8000-000000000001");
const Uuid CLOUD_ORG = *Uuid::parse_canonical("71111111-1111-4111-8111-111111111111");
const std::string SALT = "identity-test-salt";

std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The one line of `text` that holds `needle`.
std::string line_with(const std::string& text, const std::string& needle) {
    std::string found;
    for (const auto& line : sorted_lines(text)) {
        if (line.find(needle) == std::string::npos) continue;
        EXPECT_TRUE(found.empty()) << needle;
        found = line;
    }
    EXPECT_FALSE(found.empty()) << needle;
    return found;
}

// Replaces every "{NAME}" of `text` by its value.
std::string fill(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
        std::string key = "{" + name + "}";
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

class IdentityExport : public ::testing::Test {
protected:
    void SetUp() override { db.exec(utils::read_file(test::source_dir() / "tests/fixtures/identity_rows.sql")); }

    // Runs the export into a fresh folder; keeps console and log lines.
    void run(const Uuid& new_org_id) {
        folder = std::make_unique<utils::TempDir>();
        log.clear();
        auto conn = db.connect();
        utils::Transaction tx(conn);
        utils::Logger logger("export_organization",
                             [&](std::string_view, std::string_view line) { log.emplace_back(line); });
        exporter::Settings settings;
        settings.target_secret_salt = SALT;
        testing::internal::CaptureStdout();
        try {
            migrate::export_identity(settings, folder->path(), conn, ORG, new_org_id, logger);
        } catch (...) {
            console = testing::internal::GetCapturedStdout();
            throw;
        }
        console = testing::internal::GetCapturedStdout();
    }

    std::string file(const std::string& name) const { return utils::read_file(folder->path() / name); }
    bool exists(const std::string& name) const { return fs::exists(folder->path() / name); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder->path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TestDatabase db;
    std::unique_ptr<utils::TempDir> folder;
    std::vector<std::string> log;
    std::string console;
};

// The expected lines of every file; {NEW} is the new organisation id, {NOW},
// {END} and {KEY} the values checked on their own, {TZ0}, {TZ60} and {TZ120}
// the zones of those offsets.
const std::map<std::string, std::string> EXPECTED = {
    {"users.jsonl",
     R"({"user": {"user_id": "{NEW}", "first_name": "Olga", "last_name": "Owner", "email_address": "olga.owner@example.test", "email_address_verified": true, "locale": "en", "phone_number_verified": true, "signed_up_on": "2024-01-02T03:04:05+00:00", "login_count": 0, "failed_login_attempts": 0, "consecutive_failed_login_attempts": 0, "pending_email_address": null, "country_code": "US", "time_zone_id": "{TZ60}", "phone_number": "+1 555 0100", "last_updated_on": "2024-02-03T04:05:06.500000+00:00", "last_login_on": null, "deleted_on": null}, "credentials": {"user_id": "{NEW}", "password_hash": ":891712e4cb1341a2feb93ec705a9347f9f7fbc3029531ce3828bd4b28b215d15", "created_on": "2024-01-02T03:04:05+00:00", "last_updated_on": "2024-02-03T04:05:06.500000+00:00", "password_hash_algorithm": "Hadron"}, "mfa": null, "mfa_secret": null})"
     "\n"
     R"({"user": {"user_id": "70000000-0000-4000-8000-000000000002", "first_name": "Mia", "last_name": null, "email_address": "mia@example.test", "email_address_verified": true, "locale": "de", "phone_number_verified": true, "signed_up_on": "{NOW}", "login_count": 0, "failed_login_attempts": 0, "consecutive_failed_login_attempts": 0, "pending_email_address": null, "country_code": "DE", "time_zone_id": "{TZ120}", "phone_number": null, "last_updated_on": "2024-03-04T05:06:07+00:00", "last_login_on": null, "deleted_on": null}, "credentials": {"user_id": "70000000-0000-4000-8000-000000000002", "password_hash": ":32bc7358043d56deae0515e1f37bf698905346d720515b2f957c6f4b4c713bae", "created_on": "{NOW}", "last_updated_on": "2024-03-04T05:06:07+00:00", "password_hash_algorithm": "Hadron"}, "mfa": {"user_id": "70000000-0000-4000-8000-000000000002", "mfa_provider_id": "0924c9d5-7b0e-4874-9c84-d6771e5fe59d", "verification_count": 0, "failed_verification_attempts": 0, "enabled": true, "requested_on": "2024-03-04T05:06:07+00:00", "confirmed_on": "2024-03-04T05:06:07+00:00", "last_verified_on": "2024-03-04T05:06:07+00:00"}, "mfa_secret": {"user_id": "70000000-0000-4000-8000-000000000002", "mfa_provider_id": "0924c9d5-7b0e-4874-9c84-d6771e5fe59d", "key": "secret", "encrypted_value": "{OTP}"}})"
     "\n"
     R"({"user": {"user_id": "70000000-0000-4000-8000-000000000003", "first_name": "Noah", "last_name": "Nopass", "email_address": "noah@example.test", "email_address_verified": true, "locale": "en", "phone_number_verified": true, "signed_up_on": "2024-04-05T06:07:08+00:00", "login_count": 0, "failed_login_attempts": 0, "consecutive_failed_login_attempts": 0, "pending_email_address": null, "country_code": null, "time_zone_id": "{TZ0}", "phone_number": null, "last_updated_on": null, "last_login_on": null, "deleted_on": null}, "credentials": null, "mfa": null, "mfa_secret": null})"
     "\n"},
    {"organization.jsonl",
     R"({"organization_id": "{NEW}", "name": "Acme / Olga Owner", "enabled": true, "password_history": 3, "password_max_age": 0, "max_consecutive_login_failures_count": 5, "max_consecutive_login_failures_time_window": 60, "lockout_time": 30, "mandatory_mfa_providers": "TOTP", "allowed_mfa_providers": "TOTP", "session_mode": "SingleSession", "account_id": null, "session_inactivity_expiration": 900, "session_absolute_expiration": 2592000, "deleted_on": null, "license_id": null, "impersonation_enabled": true, "impersonation_end_date": "{END}", "owner_id": "{NEW}", "created_on": "2024-01-02T03:04:05+00:00", "allow_api_keys": true, "has_initialized_caches": false, "front_end_inactivity_expiration": 900})"
     "\n"},
    {"organization_users.jsonl",
     R"({"organization_id": "{NEW}", "user_id": "{NEW}", "signed_up_on": "2024-01-02T03:04:05+00:00", "enabled": true, "locked": false, "login_count": 0, "failed_login_attempts": 0, "consecutive_failed_login_attempts": 0, "last_updated_on": "2024-02-03T04:05:06.500000+00:00", "locked_until": null, "last_login_on": null, "deleted_on": null, "api_key": "{KEY}", "sso_exemption": false})"
     "\n"
     R"({"organization_id": "{NEW}", "user_id": "70000000-0000-4000-8000-000000000002", "signed_up_on": null, "enabled": true, "locked": false, "login_count": 0, "failed_login_attempts": 0, "consecutive_failed_login_attempts": 0, "last_updated_on": "2024-03-04T05:06:07+00:00", "locked_until": null, "last_login_on": null, "deleted_on": null, "api_key": "6d69612d6b6579", "sso_exemption": true})"
     "\n"
     R"({"organization_id": "{NEW}", "user_id": "70000000-0000-4000-8000-000000000003", "signed_up_on": "2024-04-05T06:07:08+00:00", "enabled": false, "locked": false, "login_count": 0, "failed_login_attempts": 0, "consecutive_failed_login_attempts": 0, "last_updated_on": null, "locked_until": null, "last_login_on": null, "deleted_on": null, "api_key": null, "sso_exemption": false})"
     "\n"},
    {"organization_origin.jsonl",
     R"({"organization_id": "{NEW}", "origin_type": "Quorvel", "external_id": "{NEW}", "url": ""})"
     "\n"},
    {"sso_setting.jsonl",
     R"({"id": "ceae33df-0587-5f89-a91d-488bcfe6f13c", "organization_id": "{NEW}", "protocol": "Saml", "provider_configuration": "{\"enabled\": false, \"identifier\": \"\", \"sso_provider\": \"generic\", \"saml2_service_url\": \"\", \"idp_identifier\": \"https://idp.example.test\", \"saml2_endpoint\": \"https://idp.example.test/sso\", \"x509_certificate\": \"-----BEGIN CERTIFICATE-----\\nMIIBtest\\n-----END CERTIFICATE-----\", \"private_key\": \"stored-key\", \"private_key_password\": \"key-pass-\\u00e9\", \"private_key_file_name\": \"sp.key\", \"private_key_detail\": \"\", \"assertion_certificate\": \"\", \"assertion_certificate_detail\": \"\", \"assertion_signed\": true, \"auth_signed\": true, \"is_encrypt_assertion\": true}"})"
     "\n"},
    {"teams.jsonl",
     R"({"team_id": "7a000000-0000-4000-8000-000000000001", "organization_id": "{NEW}", "name": "Red", "description": null, "created_on": "2024-05-01T00:00:00+00:00", "enabled": true, "deleted_on": null})"
     "\n"},
    {"user_teams.jsonl",
     R"({"user_id": "{NEW}", "team_id": "7a000000-0000-4000-8000-000000000001"})"
     "\n"
     R"({"user_id": "70000000-0000-4000-8000-000000000004", "team_id": "7a000000-0000-4000-8000-000000000001"})"
     "\n"},
    {"roles.jsonl",
     R"({"role": {"role_id": "7b000000-0000-4000-8000-000000000001", "name": "Scanner", "description": "Scans things", "created_on": "2024-05-02T00:00:00+00:00", "standard": false, "enabled": true, "organization_id": "{NEW}", "deleted_on": null}, "permissions": [["dast.scans", "read"], ["dast.orch.scan", "read"], ["dast.scans", "create"], ["dast.scans", "delete"], ["dast.scans", "update"], ["dast.orch.scan", "execute"], ["dast.orch.scan.bulk", "execute"], ["dast.orch.scan.assets", "write"]]})"
     "\n"},
    {"collection_resources.jsonl",
     R"({"organization_id": "{NEW}", "collection_id": "7d000000-0000-4000-8000-000000000001"})"
     "\n"
     R"({"organization_id": "{NEW}", "collection_id": "7d000000-0000-4000-8000-000000000002"})"
     "\n"},
    {"target_resources.jsonl",
     R"({"organization_id": "{NEW}", "collection_ids": ["7d000000-0000-4000-8000-000000000001"], "dast_target_id": "7e000000-0000-4000-8000-000000000001"})"
     "\n"
     R"({"organization_id": "{NEW}", "collection_ids": [], "dast_target_id": "7e000000-0000-4000-8000-000000000002"})"
     "\n"},
    {"owner_resources.jsonl", R"({"user_id": "{NEW}", "resource_id": "{NEW}", "role_name": "Owner"})"
                              "\n"},
    // The standard role's id is derived from its source id and the source
    // organisation id (Python's uuid.uuid5), whatever the target.
    {"user_roles.jsonl",
     R"({"user_id": "70000000-0000-4000-8000-000000000002", "role_id": "7b000000-0000-4000-8000-000000000001", "resource_id": "7d000000-0000-4000-8000-000000000001", "organization_id": "{NEW}", "is_standard_role": false, "role_name": "Scanner"})"
     "\n"
     R"({"user_id": "70000000-0000-4000-8000-000000000002", "role_id": "7b000000-0000-4000-8000-000000000001", "resource_id": "7d000000-0000-4000-8000-000000000002", "organization_id": "{NEW}", "is_standard_role": false, "role_name": "Scanner"})"
     "\n"
     R"({"user_id": "70000000-0000-4000-8000-000000000002", "role_id": "f06218f3-6556-5a72-9d5d-c75b7f317435", "resource_id": "{NEW}", "organization_id": "{NEW}", "is_standard_role": true, "role_name": "Viewer"})"
     "\n"
     R"({"user_id": "{NEW}", "role_id": "7b000000-0000-4000-8000-000000000001", "resource_id": "{NEW}", "organization_id": "{NEW}", "is_standard_role": false, "role_name": "Scanner"})"
     "\n"},
    {"team_roles.jsonl",
     R"({"team_id": "7a000000-0000-4000-8000-000000000001", "role_id": "f06218f3-6556-5a72-9d5d-c75b7f317435", "resource_id": "{NEW}", "organization_id": "{NEW}", "is_standard_role": true, "role_name": "Viewer"})"
     "\n"
     R"({"team_id": "7a000000-0000-4000-8000-000000000001", "role_id": "f06218f3-6556-5a72-9d5d-c75b7f317435", "resource_id": "{NEW}", "organization_id": "{NEW}", "is_standard_role": true, "role_name": "Viewer"})"
     "\n"},
};

}  // namespace

TEST_F(IdentityExport, EveryFileForBothTargets) {
    for (const Uuid& new_org : {ORG, CLOUD_ORG}) {
        SCOPED_TRACE(new_org.str());
        auto started = utils::DateTime::now_utc();
        run(new_org);

        // The values that depend on the moment of the run.
        auto mia = utils::parse_json(line_with(file("users.jsonl"), "mia@"));
        std::string now = mia["user"]["signed_up_on"];
        EXPECT_EQ(mia["credentials"]["created_on"], now);
        auto signed_up = utils::DateTime::parse(now);
        EXPECT_FALSE(signed_up.offset);
        EXPECT_LE(started.wall, signed_up.wall);
        EXPECT_LE(signed_up.wall - started.wall, std::chrono::minutes(1));

        auto organization = utils::parse_json(file("organization.jsonl"));
        std::string end = organization["impersonation_end_date"];
        auto end_date = utils::DateTime::parse(end);
        EXPECT_FALSE(end_date.offset);
        auto in_14_days = utils::DateTime::now_local().wall + std::chrono::days(14);
        EXPECT_LE(in_14_days - end_date.wall, std::chrono::minutes(1));

        auto owner = line_with(file("organization_users.jsonl"), R"("user_id": ")" + new_org.str());
        std::string key = utils::parse_json(owner)["api_key"];
        ASSERT_EQ(key.size(), 72u);
        auto key_text = utils::Bytes::from_hex(key);
        ASSERT_TRUE(key_text);
        auto fresh = std::string(key_text->data.begin(), key_text->data.end());
        EXPECT_TRUE(Uuid::parse_canonical(fresh)) << fresh;
        EXPECT_EQ(fresh[14], '4') << "a version 4 UUID";

        std::string otp = R"({"name": "Mia \u00e9", "secret": "JBSWY3DPEHPK3PXP"})";
        const std::map<std::string, std::string> values = {
            {"NEW", new_org.str()},
            {"NOW", now},
            {"END", end},
            {"KEY", key},
            {"OTP", utils::to_hex(otp.data(), otp.size())},
            {"TZ0", utils::offset_in_minutes_to_timezone_id(0)},
            {"TZ60", utils::offset_in_minutes_to_timezone_id(60)},
            {"TZ120", utils::offset_in_minutes_to_timezone_id(120)},
        };
        std::vector<std::string> names;
        for (const auto& [name, text] : EXPECTED) {
            EXPECT_EQ(sorted_lines(file(name)), sorted_lines(fill(text, values))) << name;
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(files(), names);

        EXPECT_EQ(console, "[INFO] Organization 'Acme / Olga Owner' with ID '" + ORG.str() +
                               "'.\nUser 70000000-0000-4000-8000-000000000003 has no password, skipping "
                               "credentials.\n");
        const std::string team = "'7a000000-0000-4000-8000-000000000001'";
        EXPECT_EQ(log, (std::vector<std::string>{
                           "Organization 'Acme / Olga Owner' with ID '" + ORG.str() + "'.",
                           "owner 'olga.owner@example.test' with ID '" + new_org.str() + "'.",
                           "user 'mia@example.test' with ID '70000000-0000-4000-8000-000000000002'.",
                           "user 'noah@example.test' with ID '70000000-0000-4000-8000-000000000003'.",
                           "adding user '" + ORG.str() + "' to organization.",
                           "adding user '70000000-0000-4000-8000-000000000002' to organization.",
                           "adding user '70000000-0000-4000-8000-000000000003' to organization.",
                           "SSO settings for organization 'Acme / Olga Owner'.",
                           "team 'Red' with ID " + team + ".",
                           "adding user '" + ORG.str() + "' to team " + team + ".",
                           "adding user '70000000-0000-4000-8000-000000000004' to team " + team + ".",
                           "custom role 'Scanner' with ID '7b000000-0000-4000-8000-000000000001'.",
                       }));
    }
}

TEST_F(IdentityExport, StoredOwnerKeyIsKeptAndSystemAdministratorNeedsNoOwnerGrant) {
    db.exec(R"(UPDATE users SET api_key = 'owner-key' WHERE user_id = '70000000-0000-4000-8000-000000000001';
               INSERT INTO role_mapping (role_mapping_id, user_id, role_id, access_all_targets, owner_id) VALUES
                 ('7c000000-0000-4000-8000-000000000007', '70000000-0000-4000-8000-000000000001',
                  '7b000000-0000-4000-8000-0000000000a1', true, '70000000-0000-4000-8000-000000000001');
               DELETE FROM system_config_mu WHERE name = 'sso_settings';)");
    run(CLOUD_ORG);
    auto owner_line = line_with(file("organization_users.jsonl"), R"("user_id": ")" + CLOUD_ORG.str());
    EXPECT_NE(owner_line.find(R"("api_key": "6f776e65722d6b6579")"), std::string::npos) << owner_line;
    EXPECT_EQ(file("owner_resources.jsonl"), "");
    EXPECT_NE(file("user_roles.jsonl").find(
                  R"({"user_id": ")" + CLOUD_ORG.str() +
                  R"(", "role_id": "0333c88b-e097-57ee-800b-325cd059029f", "resource_id": ")" + CLOUD_ORG.str() +
                  R"(", "organization_id": ")" + CLOUD_ORG.str() + R"(", "is_standard_role": true, "role_name": "Owner"})"),
              std::string::npos);
    EXPECT_FALSE(exists("sso_setting.jsonl"));
    EXPECT_EQ(files().size(), 12u);
}

TEST_F(IdentityExport, UnknownPermissionStopsAtTheRolesFile) {
    db.exec(R"(INSERT INTO roles (role_id, owner_id, name, permissions) VALUES
                 ('7b000000-0000-4000-8000-000000000009', '70000000-0000-4000-8000-000000000001', 'Broken',
                  '{targets.read,bogus.permission}'))");
    try {
        run(CLOUD_ORG);
        FAIL() << "the export should fail";
    } catch (const utils::Error& e) {
        EXPECT_STREQ(e.what(), "Unknown scope: bogus.permission");
    }
    std::map<std::string, std::string> values = {{"NEW", CLOUD_ORG.str()}};
    for (const char* name : {"teams.jsonl", "user_teams.jsonl", "organization_origin.jsonl", "sso_setting.jsonl"}) {
        EXPECT_EQ(sorted_lines(file(name)), sorted_lines(fill(EXPECTED.at(name), values))) << name;
    }
    EXPECT_EQ(sorted_lines(file("users.jsonl")).size(), 3u);
    EXPECT_TRUE(exists("roles.jsonl"));
    EXPECT_FALSE(exists("collection_resources.jsonl"));
}

TEST_F(IdentityExport, MissingOwnerFailsBeforeAnyFile) {
    db.exec("UPDATE users SET deleted_at = now() WHERE user_id = '70000000-0000-4000-8000-000000000001'");
    try {
        run(ORG);
        FAIL() << "the export should fail";
    } catch (const migrate::IdentityMigrationError& e) {
        std::string text = "organization with ID '" + ORG.str() + "' not found.";
        EXPECT_EQ(e.message, text);
        EXPECT_STREQ(e.kind(), "IdentityMigrationError");
        EXPECT_EQ(log, std::vector<std::string>{text});
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(IdentityExport, BrokenSsoSettingsFailTheExport) {
    // The second certificate was encrypted for another owner.
    const std::pair<const char*, const char*> cases[] = {
        {"value - 'auth_signed'", "Missing fields for SsoConfiguration: {'auth_signed'}"},
        {R"(value || '{"x509_certificate": "U2FsdGVkX1+/3/z1SqxvBLDWkCCoPy4AZQL1122D/te3mDwcImFYmxKXUK8APfJ+"}')",
         "could not decrypt data"},
    };
    db.exec("CREATE TABLE saved AS SELECT value FROM system_config_mu WHERE name = 'sso_settings' AND "
            "user_id = '70000000-0000-4000-8000-000000000001'");
    for (const auto& [change, message] : cases) {
        db.exec(std::string("UPDATE system_config_mu SET value = (SELECT ") + change +
                " FROM saved) WHERE user_id = '70000000-0000-4000-8000-000000000001' AND name = 'sso_settings'");
        try {
            run(ORG);
            ADD_FAILURE() << message;
        } catch (const utils::Error& e) {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_TRUE(exists("organization_origin.jsonl"));
        EXPECT_FALSE(exists("sso_setting.jsonl"));
        EXPECT_FALSE(exists("teams.jsonl"));
    }
}

TEST(IdentityRehash, AgreesWithTheReference) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "abc"}, {"", ""}, {"", "x:y"}, {"pepper", "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8"},
        {"s\xc3\xa9l", "h\xc3\xa9"}};
    std::vector<std::string> args;
    for (const auto& [salt, hash] : cases) args.push_back(salt + ":" + hash);
    auto expected = test::run_reference_script("tlm1_rehash.py", args);
    std::string got;
    for (const auto& [salt, hash] : cases) got += salt + ":" + migrate::strategy_tlm1_compatibility(hash, salt) + "\n";
    EXPECT_EQ(got, expected);
}

TEST_F(IdentityExport, OrganisationFromTheOwnerRow) {
    struct Case {
        const char* change;  // SET clause for the owner row
        const char* name;
        std::int64_t count, window, lockout_time, inactivity, history, max_age;
    } cases[] = {
        {"lockout = NULL", "Acme / Olga Owner", 0, 60, 60, 900, 3, 0},
        {"lockout = '{}'", "Acme / Olga Owner", 0, 60, 60, 900, 3, 0},
        {"lockout = '{\"count\": 5, \"window\": 10, \"time\": 7}'", "Acme / Olga Owner", 5, 10, 7, 900, 3, 0},
        {"max_session = 0, pwd_history = 0, pwd_max_age = 30", "Acme / Olga Owner", 5, 60, 30, 36000, 0, 30},
        {"max_session = -5", "Acme / Olga Owner", 5, 60, 30, 36000, 3, 0},
        {"max_session = NULL, pwd_history = NULL", "Acme / Olga Owner", 5, 60, 30, 36000, 0, 0},
        {"company = ''", "Individual Olga Owner", 5, 60, 30, 900, 3, 0},
        {"company = NULL, last_name = ''", "Individual Olga ", 5, 60, 30, 900, 3, 0},
        // Null names are left out; with neither name the company stands alone.
        {"first_name = NULL", "Acme / Owner", 5, 60, 30, 900, 3, 0},
        {"last_name = NULL", "Acme / Olga", 5, 60, 30, 900, 3, 0},
        {"first_name = NULL, last_name = NULL", "Acme", 5, 60, 30, 900, 3, 0},
        {"first_name = NULL, last_name = NULL, company = NULL", "Individual", 5, 60, 30, 900, 3, 0},
    };
    const std::string owner = "user_id = '" + ORG.str() + "'";
    db.exec("CREATE TABLE saved_owner AS SELECT * FROM users WHERE " + owner);
    auto conn = db.connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        db.exec("DELETE FROM users WHERE " + owner + "; INSERT INTO users SELECT * FROM saved_owner; UPDATE users SET " +
                c.change + " WHERE " + owner);
        utils::Transaction tx(conn);
        auto org = export_::read_organizations(conn, ORG);
        ASSERT_TRUE(org);
        EXPECT_EQ(org->name, c.name);
        EXPECT_EQ(org->max_consecutive_login_failures_count, c.count);
        EXPECT_EQ(org->max_consecutive_login_failures_time_window, c.window);
        EXPECT_EQ(org->lockout_time, c.lockout_time);
        EXPECT_EQ(org->session_inactivity_expiration, c.inactivity);
        EXPECT_EQ(org->front_end_inactivity_expiration, c.inactivity);
        EXPECT_EQ(org->password_history, c.history);
        EXPECT_EQ(org->password_max_age, c.max_age);
        EXPECT_EQ(org->created_on.iso(), "2024-01-02T03:04:05+00:00");
    }
    // Without a creation time the organisation takes the program's start.
    db.exec("UPDATE users SET created = NULL WHERE " + owner);
    utils::Transaction tx(conn);
    EXPECT_EQ(export_::read_organizations(conn, ORG)->created_on, identity::program_start_time());
}

// Records of one reader for the fixture organisation, in a transaction.
template <class Read>
auto read_all(test::TestDatabase& db, Read read) {
    auto conn = db.connect();
    utils::Transaction tx(conn);
    auto stream = read(conn);
    std::vector<typename decltype(stream)::value_type> out;
    while (auto record = stream.next()) out.push_back(std::move(*record));
    return out;
}

TEST_F(IdentityExport, UserWithoutEmailFailsNamingTheUser) {
    db.exec("UPDATE users SET email = NULL WHERE user_id = '70000000-0000-4000-8000-000000000003'");
    try {
        read_all(db, [](auto& conn) { return export_::read_users(conn, ORG, false, false, ""); });
        FAIL() << "the reader should fail";
    } catch (const utils::ValueError& e) {
        EXPECT_STREQ(e.what(), "User 70000000-0000-4000-8000-000000000003 has no e-mail address");
    }
}

TEST_F(IdentityExport, RoleWithoutPermissionListGrantsNothing) {
    db.exec("UPDATE roles SET permissions = NULL WHERE role_id = '7b000000-0000-4000-8000-000000000001';"
            "INSERT INTO roles (role_id, owner_id, name, permissions) VALUES "
            "('7b000000-0000-4000-8000-000000000003', '" + ORG.str() + "', 'Everything', '{all,report}')");
    auto roles = read_all(db, [](auto& conn) { return export_::read_custom_roles(conn, ORG); });
    ASSERT_EQ(roles.size(), 2u);
    EXPECT_EQ(roles[0].role.name, "Scanner");
    EXPECT_TRUE(roles[0].permissions.empty());
    EXPECT_EQ(roles[1].permissions.size(), 108u);
}

TEST_F(IdentityExport, FakePasswordModeGivesEveryUserThePlaceholder) {
    testing::internal::CaptureStdout();
    auto users = read_all(db, [](auto& conn) { return export_::read_users(conn, ORG, true, true, "salt"); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(users.size(), 3u);
    for (const auto& user : users) {
        ASSERT_TRUE(user.credentials);
        EXPECT_EQ(user.credentials->password_hash, export_::DEFAULT_PLACEHOLDER_PASSWORD_HASH);
        EXPECT_EQ(user.credentials->password_hash_algorithm, "UnifiedPlatform");
    }
    EXPECT_EQ(users[0].user.email_address, "olga.owner+migrated@example.test");
    // The placeholder's layout: marker 1, HMAC-SHA512, 100000 rounds, 16-byte
    // salt, 32-byte subkey.
    auto raw = utils::b64decode(export_::DEFAULT_PLACEHOLDER_PASSWORD_HASH);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 61u);
    EXPECT_EQ(utils::to_hex(raw->data(), 13), "0100000002000186a000000010");
}

TEST_F(IdentityExport, GrantRestrictedToNoGroupCoversTheOrganisation) {
    db.exec("UPDATE role_mapping SET access_all_targets = false WHERE role_mapping_id = "
            "'7c000000-0000-4000-8000-000000000005'");
    auto grants = read_all(db, [](auto& conn) { return export_::read_user_roles(conn, ORG); });
    auto owner_grants = std::count_if(grants.begin(), grants.end(), [](const auto& g) {
        return g.user_id == ORG && g.resource_id == ORG && g.role_name == "Scanner";
    });
    EXPECT_EQ(owner_grants, 1);
    EXPECT_EQ(grants.size(), 4u);
}

TEST_F(IdentityExport, UnknownStandardRoleFailsTheGrants) {
    db.exec("INSERT INTO roles (role_id, name) VALUES ('7b000000-0000-4000-8000-0000000000a9', 'Guest');"
            "UPDATE role_mapping SET role_id = '7b000000-0000-4000-8000-0000000000a9' WHERE role_mapping_id = "
            "'7c000000-0000-4000-8000-000000000004'");
    EXPECT_EQ(read_all(db, [](auto& conn) { return export_::read_user_roles(conn, ORG); }).size(), 4u);
    try {
        read_all(db, [](auto& conn) { return export_::read_team_roles(conn, ORG); });
        FAIL() << "the reader should fail";
    } catch (const utils::Error& e) {
        EXPECT_STREQ(e.what(), "Role 'Guest' not found in standard role map.");
    }
}

TEST(IdentityScopes, OperationsOnAResource) {
    EXPECT_EQ(identity::all_operations_on("dast.scans:"),
              (std::set<std::string>{"dast.scans:create", "dast.scans:delete", "dast.scans:read", "dast.scans:update"}));
    EXPECT_EQ(identity::all_operations_on("team_member:").size(), 3u);
    EXPECT_TRUE(identity::all_operations_on("nothing").empty());
    EXPECT_EQ(&identity::all_operations_on("dast.scans:"), &identity::all_operations_on("dast.scans:"));
}
