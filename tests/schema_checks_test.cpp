#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "apihub/schema_checks.h"
#include "dast/schema_checks.h"
#include "identity/schema_checks.h"
#include "inventory/schema_checks.h"
#include "support/pg.h"
#include "utils/schema_checks.h"

namespace {

struct Probe {
    utils::Uuid id{};
    std::string name{};
    std::optional<std::string> note = std::nullopt;
    std::optional<std::vector<bool>> matrix = std::nullopt;
};
QRV_RECORD(Probe, id, name, note, matrix)

struct ProbeWithExtra {
    utils::Uuid id{};
    std::string name{};
    std::optional<std::string> note = std::nullopt;
    std::optional<std::vector<bool>> matrix = std::nullopt;
    std::string name_upper{};
    std::string spare{};
};
QRV_RECORD(ProbeWithExtra, id, name, note, matrix, name_upper, spare)

std::string check_failure(utils::Connection& db, const utils::ModelTable& model) {
    try {
        utils::compare_schema(db, model);
    } catch (const utils::ValueError& e) {
        return e.what();
    }
    return "passed";
}

}  // namespace

TEST(SchemaChecks, ApihubRecordsMirrorTheirTables) {
    test::TestDatabase db;
    auto conn = db.connect();
    EXPECT_NO_THROW(apihub::check_models(conn));
}

TEST(SchemaChecks, RecordAgainstTableMadeForTheTest) {
    test::TestDatabase db;
    db.exec(R"(CREATE SCHEMA checks;
        CREATE TABLE checks.probe (id uuid NOT NULL, name text NOT NULL, note text, matrix boolean[],
                                   name_upper text GENERATED ALWAYS AS (upper(name)) STORED);
        CREATE TABLE checks.plain_note (id uuid NOT NULL, name text NOT NULL, note text NOT NULL, matrix boolean[]);
        CREATE TABLE checks.with_json (id uuid NOT NULL, name text NOT NULL, note json, matrix boolean[]);
        CREATE TABLE checks.with_date (id uuid NOT NULL, name text NOT NULL, note date, matrix boolean[]);
        CREATE TABLE checks.short (id uuid NOT NULL, name text NOT NULL);)");
    auto conn = db.connect();
    using utils::model_table;
    const std::pair<utils::ModelTable, std::string> cases[] = {
        {model_table<Probe>("checks", "probe"), "passed"},
        {model_table<Probe>("checks", "plain_note"),
         "Property note: text has type optional[text], expected text on table plain_note."},
        {model_table<Probe>("checks", "with_json"), "Unknown PostgreSQL type json"},
        {model_table<Probe>("checks", "with_date"), "Unknown PostgreSQL type date"},
        {model_table<Probe>("checks", "short"), "Fields note, matrix not found in table short."},
        {model_table<Probe>("checks", "absent"), "Table absent not found in the database."},
        {model_table<Probe>("public", "probe"), "Table probe not found in the database."},
        {model_table<ProbeWithExtra>("checks", "probe"), "Fields name_upper, spare not found in table probe."},
        {model_table<Probe>("apihub", "apihub_tenant_settings"),
         "Field key not found in dataclass Probe on table apihub_tenant_settings."},
    };
    for (const auto& [model, expected] : cases) EXPECT_EQ(check_failure(conn, model), expected) << model.table;
    EXPECT_THROW(utils::model_table<int>("checks", "probe"), utils::ValueError);
}

TEST(SchemaChecks, DestinationSchemaMustBeCoveredBySource) {
    test::TestDatabase db;
    db.exec(R"(CREATE SCHEMA src; CREATE SCHEMA dst;
        CREATE TABLE src.a (id uuid, n bigint, extra text); CREATE TABLE src.b (id uuid);
        CREATE TABLE src.skipped (id uuid);
        CREATE TABLE dst.a (id uuid, n bigint);
        CREATE VIEW src.v AS SELECT 1 AS one;)");
    auto conn = db.connect();
    auto source = utils::create_schema(conn, {"skipped"}, "src");
    ASSERT_EQ(source.size(), 2u);
    for (const auto& [table, columns] : source) EXPECT_NE(table, "skipped");
    EXPECT_NO_THROW(utils::check_schema_compatibility(source, utils::create_schema(conn, {}, "dst")));

    using Map = utils::SchemaMap;
    const std::pair<Map, std::string> cases[] = {
        {Map{{"c", {}}}, "Table c is missing in the source."},
        {Map{{"a", {{"id", "uuid"}, {"gone", "text"}}}}, "Column gone is missing in the source table a."},
        {Map{{"a", {{"n", "integer"}}}},
         "Column n in the source table a has different data type. Found integer expected bigint."},
    };
    for (const auto& [destination, expected] : cases) {
        try {
            utils::check_schema_compatibility(source, destination);
            ADD_FAILURE() << expected;
        } catch (const utils::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

namespace {

// The column type whose mapped field type is `kind`.
std::string column_type(const std::string& kind) {
    static const std::map<std::string, std::string> types = {
        {"uuid", "uuid"},           {"json", "jsonb"},          {"timestamp", "timestamptz"},
        {"boolean", "boolean"},     {"integer", "bigint"},      {"text", "text"},
        {"list[text]", "text[]"},   {"list[integer]", "integer[]"}, {"list[uuid]", "uuid[]"},
        {"list[boolean]", "boolean[]"}, {"bytes", "bytea"},
    };
    auto it = types.find(kind);
    if (it == types.end()) throw std::runtime_error("no column type for field kind " + kind);
    return it->second;
}

// CREATE TABLE of a table shaped as `model` declares it, in schema `schema`;
// `skip` names a field left out.
std::string create_table(const utils::ModelTable& model, const std::string& schema, const std::string& skip = {}) {
    std::string columns;
    for (const auto& field : model.fields) {
        if (field.name == skip) continue;
        columns += (columns.empty() ? "" : ", ") + utils::quote_ident(field.name) + " " + column_type(field.type) +
                   (field.optional ? "" : " NOT NULL");
    }
    return "CREATE TABLE " + utils::quote_ident(schema) + "." + utils::quote_ident(model.table) + " (" + columns + ");";
}

// The unit's pairs, each against a table made for the test from its record.
void expect_models_pass_on_made_tables(const std::vector<utils::ModelTable>& models) {
    test::TestDatabase db;
    std::set<std::pair<std::string, std::string>> tables;
    std::string sql = "CREATE SCHEMA made_identity; CREATE SCHEMA made_app_mgmt; CREATE SCHEMA made_vuln_mgmt; "
                      "CREATE SCHEMA made_public;";
    std::vector<utils::ModelTable> made;
    for (const auto& model : models) {
        EXPECT_TRUE(tables.emplace(model.schema, model.table).second) << model.table << " named twice";
        auto copy = model;
        copy.schema = "made_" + model.schema;
        sql += create_table(model, copy.schema);
        made.push_back(std::move(copy));
    }
    db.exec(sql);
    auto conn = db.connect();
    EXPECT_NO_THROW(utils::check_models(conn, made));
    // One column short: the check names the field.
    auto& last = made.back();
    db.exec("DROP TABLE " + utils::quote_ident(last.schema) + "." + utils::quote_ident(last.table) + "; " +
            create_table(last, last.schema, last.fields.back().name));
    try {
        utils::check_models(conn, made);
        ADD_FAILURE() << "a missing column passed";
    } catch (const utils::ValueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Fields " + last.fields.back().name + " not found in table " + last.table + ".");
    }
}

}  // namespace

TEST(SchemaChecks, IdentityInventoryAndDastListsPassOnTablesOfTheirShape) {
    EXPECT_EQ(identity::model_tables().front().table, "api");
    EXPECT_EQ(inventory::model_tables().back().schema, "vuln_mgmt");
    expect_models_pass_on_made_tables(identity::model_tables());
    expect_models_pass_on_made_tables(inventory::model_tables());
    expect_models_pass_on_made_tables(dast::model_tables());
}
