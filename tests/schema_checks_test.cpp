#include <gtest/gtest.h>

#include "apihub/schema_checks.h"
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
