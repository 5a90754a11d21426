/*
 * Exercises the API hub writer against a schema that SetUp rebuilds from the source's tables, with
 * the definition hash turned into a generated column. Each test writes through `writer` on the
 * fixture's connection. Each test then checks the result with `query`, which reads over a second
 * connection and so sees only committed rows. The tests cover how each kind of value is stored,
 * that an empty batch sends nothing, that a failing batch keeps none of its rows while the
 * caller's transaction stays usable, and which rows the source-name fix-up changes.
 */
#include <gtest/gtest.h>

#include "apihub/database.h"
#include "support/pg.h"

namespace {

using apihub::ApihubApiDefinition;
using apihub::ApihubDatabase;
using utils::Uuid;

// Dereferences the parse result unchecked, so every literal passed in must be a canonical UUID.
Uuid id(const char* text) { return *Uuid::parse_canonical(text); }

const Uuid TENANT = id("0a000000-0000-4000-8000-00000000000a");
const Uuid OTHER = id("0b000000-0000-4000-8000-00000000000b");

// A target's API hub schema, made for the test: the columns of the source's
// tables, with the definition hash computed by the target itself.
class ApihubWriter : public ::testing::Test {
protected:
    // INCLUDING ALL keeps defaults, constraints and indexes, so primary keys still reject
    // duplicates, but PostgreSQL's LIKE copies no foreign keys. PostgreSQL refuses explicit values
    // for a stored generated column, and its value shows what url reached the table. The notice
    // level hides the messages of the cascading drop.
    void SetUp() override {
        db.exec(R"(SET client_min_messages = warning;
            ALTER SCHEMA apihub RENAME TO apihub_source;
            CREATE SCHEMA apihub;
            DO $$ DECLARE t text; BEGIN
                FOR t IN SELECT table_name FROM information_schema.tables WHERE table_schema = 'apihub_source' LOOP
                    EXECUTE format('CREATE TABLE apihub.%I (LIKE apihub_source.%I INCLUDING ALL)', t, t);
                END LOOP;
            END $$;
            DROP SCHEMA apihub_source CASCADE;
            ALTER TABLE apihub.apihub_api_definitions DROP COLUMN spec_hash,
                ADD COLUMN spec_hash bytea GENERATED ALWAYS AS (sha256(coalesce(url, '')::bytea)) STORED;)");
    }
    // Joins the cells of each row with '|', writes SQL nulls as 'NULL' and ends each row with a
    // newline: rows ('a', 1) and (NULL, 2) give "a|1\nNULL|2\n".
    std::string query(const std::string& sql) {
        auto check = db.connect();
        auto result = check.exec(sql);
        std::string out;
        for (int r = 0; r < result.rows(); ++r) {
            for (int c = 0; c < result.columns(); ++c) {
                out += (c ? "|" : "") + (result.is_null(r, c) ? std::string("NULL") : std::string(result.text(r, c)));
            }
            out += "\n";
        }
        return out;
    }
    // source_name starts as 'old' so the fix-up test can tell which rows it left alone.
    static ApihubApiDefinition definition(const char* key, const Uuid& tenant, const char* origin) {
        ApihubApiDefinition d;
        d.id = id(key);
        d.tenant_id = tenant;
        d.api_target_id = id("a1000000-0000-4000-8000-000000000001");
        d.source_origin = origin;
        d.source_mode = "sync";
        d.format = "json";
        d.source_name = "old";
        return d;
    }
    // Members initialise in declaration order, and `conn` needs `db` while `writer` needs `conn`.
    test::TestDatabase db;
    utils::Connection conn = db.connect();
    ApihubDatabase writer{conn};
};

}  // namespace

TEST_F(ApihubWriter, WritesEveryKindOfValue) {
    apihub::ApihubApiTarget target;
    target.id = id("a1000000-0000-4000-8000-000000000001");
    target.tenant_id = TENANT;
    target.name = "cafe";
    target.alternative_urls = "[]";
    target.created_at = utils::DateTime::parse("2024-01-02T03:04:05.5+00:00");
    apihub::ApihubApiOperation operation;
    operation.id = id("01000000-0000-4000-8000-000000000001");
    operation.api_target_id = target.id;
    operation.name = "20240102";
    operation.last_update = utils::DateTime::parse("2024-02-02T02:02:02+00:00");
    operation.annotations = utils::parse_json(R"({"z": [1, "x"], "a": null})");
    operation.vulnerability_high = 7;
    apihub::ApihubImporterConfig config;
    config.config_id = id("c1000000-0000-4000-8000-000000000001");
    config.tenant_id = TENANT;
    config.encrypted_params = *utils::Bytes::from_hex("00ab");
    apihub::ApihubApiCredential credential;
    credential.id = id("e1000000-0000-4000-8000-000000000001");
    credential.credentials = *utils::Bytes::from_hex("ff00");

    writer.insert_all_apihub_api_targets(std::vector{target});
    writer.insert_all_apihub_api_operations(std::vector{operation});
    writer.insert_all_apihub_importer_configs(std::vector{config});
    writer.insert_all_apihub_api_credentials(std::vector{credential});
    writer.insert_all_apihub_api_definitions(std::vector{definition("d1000000-0000-4000-8000-000000000001", TENANT, "x")});
    apihub::ApihubApiDefinitionStorage stored;
    stored.id = id("f1000000-0000-4000-8000-000000000001");
    stored.fileReference = "ref-1";
    writer.insert_definition(stored);

    // The target's annotations were never set, yet they arrive as a JSON null rather than SQL
    // NULL; the half second of created_at survives.
    EXPECT_EQ(query("SELECT name, annotations IS NULL, jsonb_typeof(annotations), created_at AT TIME ZONE 'UTC' "
                    "FROM apihub.apihub_api_targets"),
              "cafe|f|null|2024-01-02 03:04:05.5\n");
    // jsonb keeps object keys sorted, so "a" comes back before "z"; the unset vulnerability_low
    // stays SQL NULL.
    EXPECT_EQ(query("SELECT name, annotations::text, vulnerability_high, vulnerability_low FROM "
                    "apihub.apihub_api_operations"),
              "20240102|{\"a\": null, \"z\": [1, \"x\"]}|7|NULL\n");
    EXPECT_EQ(query("SELECT encode(encrypted_params, 'hex') FROM apihub.apihub_importer_configs"), "00ab\n");
    EXPECT_EQ(query("SELECT encode(credentials, 'hex') FROM apihub.apihub_api_credentials"), "ff00\n");
    // url was never set, so the generated hash equals sha256 of the empty string.
    EXPECT_EQ(query("SELECT spec_hash = sha256(''), source_name FROM apihub.apihub_api_definitions"), "t|old\n");
    EXPECT_EQ(query("SELECT \"fileReference\" FROM apihub.apihub_api_definition_storage"), "ref-1\n");
}

TEST_F(ApihubWriter, EmptySequenceRunsNoStatement) {
    conn.exec("BEGIN");
    // After a failed statement PostgreSQL refuses every further statement in the transaction, so
    // the call below not throwing shows that an empty vector sent nothing.
    EXPECT_THROW(conn.exec("SELECT 1/0"), utils::DatabaseError);  // any statement would now fail
    EXPECT_NO_THROW(writer.insert_all_apihub_tenant_settings(std::vector<apihub::ApihubTenantSetting>{}));
}

TEST_F(ApihubWriter, FailingBulkInsertLeavesNothingOfThatCall) {
    auto first = definition("d1000000-0000-4000-8000-000000000001", TENANT, "x");
    auto second = definition("d1000000-0000-4000-8000-000000000002", TENANT, "x");
    // The third element repeats the first id, so the primary key fails the call, and the zero
    // count shows the two rows before it were not kept.
    EXPECT_THROW(writer.insert_all_apihub_api_definitions(std::vector{first, second, first}), utils::DatabaseError);
    EXPECT_EQ(query("SELECT count(*) FROM apihub.apihub_api_definitions"), "0\n");

    // Inside the caller's transaction the earlier call's rows stay pending
    // and the transaction stays usable.
    conn.exec("BEGIN");
    writer.insert_all_apihub_api_definitions(std::vector{first});
    // first now clashes with the pending row; if the failure aborted the transaction, COMMIT below
    // would roll back and leave no row.
    EXPECT_THROW(writer.insert_all_apihub_api_definitions(std::vector{second, first}), utils::DatabaseError);
    EXPECT_EQ(query("SELECT count(*) FROM apihub.apihub_api_definitions"), "0\n");
    conn.exec("COMMIT");
    EXPECT_EQ(query("SELECT id FROM apihub.apihub_api_definitions"), first.id.str() + "\n");
}

TEST_F(ApihubWriter, SourceNameFixUpCommitsAndTouchesOnlyTheTenantsKnownOrigins) {
    apihub::ApihubImporterConfig kong;
    kong.config_id = id("c1000000-0000-4000-8000-000000000001");
    kong.tenant_id = TENANT;
    kong.importer_id = id("d084a5a8-067d-46dd-85af-44b3e196357f");
    kong.display_name = "Kong gateway";
    auto other_kong = kong;
    other_kong.config_id = id("c1000000-0000-4000-8000-000000000002");
    other_kong.tenant_id = OTHER;
    other_kong.display_name = "Other gateway";

    // The fix-up runs inside this open transaction; `query` sees any of these rows only because
    // the fix-up commits.
    conn.exec("BEGIN");
    writer.insert_all_apihub_importer_configs(std::vector{kong, other_kong});
    writer.insert_all_apihub_api_definitions(std::vector{
        definition("d1000000-0000-4000-8000-000000000001", TENANT, "apigee"),
        definition("d1000000-0000-4000-8000-000000000002", TENANT, "kong"),
        definition("d1000000-0000-4000-8000-000000000003", TENANT, "Manually uploaded"),
        definition("d1000000-0000-4000-8000-000000000004", OTHER, "apigee"),
    });
    writer.set_api_definitions_source_name_from_importer(TENANT);
    // By id: the tenant's first row finds no config for its origin and gets NULL, the second takes
    // its tenant's display name rather than the other tenant's, and the manual upload and the
    // other tenant's row keep 'old'.
    EXPECT_EQ(query("SELECT source_origin, tenant_id = '" + TENANT.str() +
                    "', source_name FROM apihub.apihub_api_definitions ORDER BY id"),
              "apigee|t|NULL\nkong|t|Kong gateway\nManually uploaded|t|old\napigee|f|old\n");
}
