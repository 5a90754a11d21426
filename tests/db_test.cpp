/*
 * Tests the database layer the exporters are built on. It covers mapping rows onto QRV_RECORD
 * types by column name, dynamic values, parameter binding and identifier quoting, read-only
 * transactions, and batched and interleaved cursors. It also covers cursors stashed on a second
 * connection that shares an exported snapshot, connection parameters kept apart from connection
 * strings, and the JSON depth limit. Database tests build a kinds table with one row covering
 * every supported column type, and each test opens its own connection.
 */
#include <gtest/gtest.h>

#include <functional>

#include "migrate/export_encoder.h"
#include "support/pg.h"
#include "utils/db.h"

namespace {

// Field names match columns of kinds. not_selected has no selected column, so its encoded value
// shows that fields without a column keep their default.
struct Kinds {
    utils::Uuid id;
    std::optional<utils::Uuid> maybe_id;
    std::string name;
    std::int64_t amount = 0;
    bool active = false;
    utils::Json doc;
    utils::DateTime stamped;
    std::optional<utils::DateTime> naive;
    utils::Bytes raw;
    std::vector<utils::Uuid> ids;
    std::vector<std::string> tags;
    std::string not_selected = "default";
};
// Registers the fields by name for both row reading and encoding; the encoded keys follow this
// order.
QRV_RECORD(Kinds, id, maybe_id, name, amount, active, doc, stamped, naive, raw, ids, tags, not_selected)

class Database : public ::testing::Test {
protected:
    void SetUp() override {
        // The one row exercises quoting in text, a value beyond 32 bits, jsonb with a nested array
        // and non-ASCII text, and a timestamptz with fractional seconds. It also exercises bytea
        // and arrays whose elements hold commas and quotes. day, price and owner have no Kinds
        // field.
        db.exec(R"(
            CREATE TABLE kinds (id uuid, maybe_id uuid, name text, amount bigint, active boolean, doc jsonb,
                                stamped timestamptz, naive timestamp, raw bytea, ids uuid[], tags text[],
                                day date, price numeric, owner uuid);
            INSERT INTO kinds VALUES
              ('0a000000-0000-4000-8000-000000000001', NULL, 'say "hi", {x}', 12345678901, true,
               '{"zeta": 1, "alpha": [1.5, "é"], "n": null}', '2024-01-02 03:04:05.25+02', NULL, '\x00ab',
               '{0a000000-0000-4000-8000-000000000002,0a000000-0000-4000-8000-000000000003}',
               '{"a,b","c\"d",plain}', '2024-01-02', 1.50, '0a000000-0000-4000-8000-0000000000ff');
            SET TIME ZONE 'UTC';)");
    }
    test::TestDatabase db;
};

}  // namespace

TEST_F(Database, RowsBecomeTypedRecordsByColumnName) {
    auto conn = db.connect();
    // Time zone is per connection: 03:04:05.25+02 is 01:04:05.25 UTC, so it reads as
    // 06:34:05.25+05:30 here, which is what the record carries.
    conn.exec("SET TIME ZONE 'Asia/Kolkata'");
    utils::Transaction tx(conn);
    // Selects the listed columns of public.kinds where owner equals the bound UUID; owner is
    // filtered on but not read into the record.
    auto stream = utils::stream_records<Kinds>(
        conn, utils::select_where("public", "kinds", {"id", "maybe_id", "name", "amount", "active", "doc", "stamped",
                                                      "naive", "raw", "ids", "tags"},
                                  "owner"),
        {*utils::Uuid::parse_canonical("0a000000-0000-4000-8000-0000000000ff")});
    auto record = stream.next();
    ASSERT_TRUE(record);
    EXPECT_FALSE(stream.next());
    EXPECT_EQ(migrate::encode_line(*record),
              R"({"id": "0a000000-0000-4000-8000-000000000001", "maybe_id": null, "name": "say \"hi\", {x}", )"
              R"("amount": 12345678901, "active": true, "doc": {"n": null, "zeta": 1, "alpha": [1.5, "\u00e9"]}, )"
              R"("stamped": "2024-01-02T06:34:05.250000+05:30", "naive": null, "raw": "00ab", )"
              R"("ids": ["0a000000-0000-4000-8000-000000000002", "0a000000-0000-4000-8000-000000000003"], )"
              R"("tags": ["a,b", "c\"d", "plain"], "not_selected": "default"})");
}

TEST_F(Database, DynamicValuesMarkKindsWithoutJsonForm) {
    auto conn = db.connect();
    auto result = conn.exec("SELECT day, price, raw, tags FROM kinds");
    utils::Row row(result, 0);
    // A text array read as a dynamic value encodes as a JSON list.
    utils::ValueMap map{{"tags", row.value(3)}};
    EXPECT_EQ(migrate::encode_line(map), R"({"tags": ["a,b", "c\"d", "plain"]})");
    // date, numeric and bytea have no JSON form as dynamic values and throw TypeError, although a
    // bytea field of a record encodes as hex.
    for (int column : {0, 1, 2}) {
        EXPECT_THROW(migrate::encode_line(utils::ValueMap{{"x", row.value(column)}}), utils::TypeError) << column;
    }
}

TEST_F(Database, ValuesAreBoundNotSpliced) {
    auto conn = db.connect();
    std::string hostile = "x'; DROP TABLE kinds; --";
    // Bound as $1, the quotes and semicolon are plain data: no name matches, and the count after
    // it shows kinds still has its one row.
    auto result = conn.exec("SELECT count(*) FROM kinds WHERE name = $1", {hostile});
    EXPECT_EQ(utils::Row(result, 0).get<std::int64_t>(0), 0);
    // Identifiers are wrapped in double quotes, with inner quotes doubled.
    EXPECT_EQ(utils::quote_ident("we\"ird"), "\"we\"\"ird\"");
    EXPECT_EQ(utils::Row(conn.exec("SELECT count(*) FROM kinds"), 0).get<std::int64_t>(0), 1);
}

TEST_F(Database, ExportTransactionIsReadOnly) {
    auto conn = db.connect();
    utils::Transaction tx(conn);
    // The transaction refuses writes with DatabaseError.
    EXPECT_THROW(conn.exec("DELETE FROM kinds"), utils::DatabaseError);
}

TEST_F(Database, CursorsStreamInBatchesAndAllowNestedQueries) {
    db.exec("CREATE TABLE numbers AS SELECT g AS n FROM generate_series(1, 2500) g");
    auto conn = db.connect();
    utils::Transaction tx(conn);
    // Batch size 100 over 2500 rows means 25 fetches, and $1 = 1 keeps every row.
    utils::Cursor outer(conn, "SELECT n FROM numbers WHERE n % $1 = 0 ORDER BY n", {std::int64_t{1}}, 100);
    std::int64_t sum = 0, count = 0;
    while (auto row = outer.next()) {
        auto n = row->get<std::int64_t>(0);
        // Every thousandth row opens a second cursor on the same connection while the outer one is
        // mid-stream; the outer batches must be unaffected.
        if (n % 1000 == 0) {
            utils::Cursor inner(conn, "SELECT count(*) FROM numbers WHERE n <= $1", {n});
            EXPECT_EQ(inner.next()->get<std::int64_t>(0), n);
        }
        sum += n;
        ++count;
    }
    EXPECT_EQ(count, 2500);
    // 1 + 2 + ... + 2500 = 3126250, so no row was lost or repeated.
    EXPECT_EQ(sum, 2500 * 2501 / 2);
}

TEST_F(Database, InterleavedCursorsKeepTheirOwnBatchesAndLaterBatchFailuresSurface) {
    db.exec("CREATE TABLE numbers AS SELECT g AS n FROM generate_series(1, 2500) g");
    auto conn = db.connect();
    {
        utils::Transaction tx(conn);
        utils::Cursor up(conn, "SELECT n FROM numbers ORDER BY n", {}, 100);
        // Two cursors with different batch sizes are read in lock step, and each must keep its own
        // position and batches.
        utils::Cursor down(conn, "SELECT n FROM numbers ORDER BY n DESC", {}, 70);
        for (std::int64_t n = 1; n <= 2500; ++n) {
            ASSERT_EQ(up.next()->get<std::int64_t>(0), n);
            ASSERT_EQ(down.next()->get<std::int64_t>(0), 2501 - n);
            // A plain statement between fetches must not disturb either cursor.
            if (n % 777 == 0) {
                EXPECT_EQ(conn.exec("SELECT 1").rows(), 1);
            }
        }
        EXPECT_FALSE(up.next());
        EXPECT_FALSE(down.next());
    }
    utils::Transaction tx(conn);
    // The table was built in order 1 to 2500, so n = 150 falls in the second batch of 100. The
    // first 100 rows arrive, and the division error surfaces on the next fetch.
    utils::Cursor failing(conn, "SELECT 1 / (n - 150) FROM numbers", {}, 100);
    int rows = 0;
    try {
        while (failing.next()) ++rows;
        FAIL() << "the second batch divides by zero";
    } catch (const utils::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("division by zero"), std::string::npos) << e.what();
    }
    EXPECT_EQ(rows, 100);
}

// A cursor stashed on a second connection reads the main transaction's
// snapshot, whatever was committed since, and is taken over only by a cursor
// over the same statement, parameters and batch size.
TEST_F(Database, StashedCursorsShareTheSnapshotAndAreTakenOverOnce) {
    db.exec("CREATE TABLE numbers AS SELECT g AS n FROM generate_series(1, 2500) g");
    auto conn = db.connect();
    auto side = db.connect();
    utils::Transaction tx(conn);
    // The first statement of the transaction fixes its snapshot, so the rows inserted next are
    // invisible to it.
    conn.exec("SELECT count(*) FROM numbers");  // the snapshot is taken here
    db.exec("INSERT INTO numbers VALUES (5000), (6000)");
    const std::string sql = "SELECT n FROM numbers WHERE n > $1 ORDER BY n DESC";
    std::int64_t sum = 0, count = 0;
    {
        // The side transaction imports conn's exported snapshot, so cursors on side also see 1 to
        // 2500 and not 5000 or 6000.
        utils::Transaction side_tx(side, conn.export_snapshot());
        // The stash registers itself on conn for its lifetime and unregisters when the scope ends.
        utils::CursorStash stash(conn);
        // Two stashed cursors differ only in their parameter.
        stash.open(side, sql, {std::int64_t{10}}, 100);
        stash.open(side, sql, {std::int64_t{20}}, 100);
        EXPECT_EQ(conn.stash(), &stash);
        // Another batch size or parameter is not the stashed cursor.
        utils::Cursor other(conn, sql, {std::int64_t{10}}, 50);
        EXPECT_EQ(other.next()->get<std::int64_t>(0), 2500);
        // Same statement, parameter and batch size as the first stashed cursor, so this one is
        // taken over and reads from side.
        utils::Cursor taken(conn, sql, {std::int64_t{10}}, 100);
        while (auto row = taken.next()) {
            sum += row->get<std::int64_t>(0);
            ++count;
            if (count == 150) {
                // Because the taken cursor fetches on side, conn can run a statement mid-stream.
                EXPECT_EQ(conn.exec("SELECT 1").rows(), 1);  // the main connection stays free
            }
        }
        // The entry already taken is gone, while the one with parameter 20 was never taken and can
        // be taken once.
        EXPECT_FALSE(stash.take(sql, {std::int64_t{10}}, 100));
        EXPECT_TRUE(stash.take(sql, {std::int64_t{20}}, 100));
    }
    EXPECT_EQ(conn.stash(), nullptr);
    // Rows 11 to 2500 make 2490 rows, summing to 3126250 minus 1 + ... + 10 = 55.
    EXPECT_EQ(count, 2490);
    EXPECT_EQ(sum, 2500 * 2501 / 2 - 55);
    // A snapshot id containing a quote is refused with DatabaseError.
    EXPECT_THROW(utils::Transaction(side, "1'; SELECT '1"), utils::DatabaseError);
}

TEST(DatabaseConnection, PasswordWithBlanksAndQuotesCannotAddOptions) {
    test::TestDatabase db;
    auto params = db.params();
    // If spliced into a connection string, the quote and space would read as an extra dbname
    // option; the open must fail instead.
    params.password = "wrong' dbname='postgres";
    EXPECT_THROW(utils::Connection::open(params), utils::DatabaseError);
    params = db.params();
    params.dbname = "postgres user=nobody";
    // The error quotes the whole text, showing it was used as one database name.
    try {
        utils::Connection::open(params);
        FAIL() << "a database name must not be read as a connection string";
    } catch (const utils::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("postgres user=nobody"), std::string::npos) << e.what();
    }
}

TEST_F(Database, JsonBeyondTheDepthRuleIsRefusedNamingTheRow) {
    // 600 levels exceed the limit, while fits sits exactly at MAX_JSON_DEPTH.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::string fits = std::string(utils::MAX_JSON_DEPTH, '[') + std::string(utils::MAX_JSON_DEPTH, ']');
    auto conn = db.connect();
    utils::Transaction transaction(conn);
    // id is the first column, and the error names its value to point at the row.
    utils::Cursor cursor(conn,
                         "SELECT v.* FROM (VALUES ('row-1', $1::jsonb, 1), ('row-2', $2::jsonb, 2)) AS v(id, doc, n)",
                         {fits, deep});
    auto first = cursor.next();
    ASSERT_TRUE(first);
    // A document exactly at the limit reads and dumps back unchanged.
    EXPECT_EQ(utils::dumps(first->get<utils::Json>("doc")), fits);
    auto second = cursor.next();
    ASSERT_TRUE(second);
    const std::string expected = "invalid JSON text: JSON nested deeper than 512 levels in column \"doc\" of the row with id 'row-2'";
    // Typed reading by column name and dynamic reading by index must fail with the same message,
    // which quotes 512 as the limit.
    for (const auto& read : std::vector<std::function<void()>>{[&] { second->get<utils::Json>("doc"); },
                                                               [&] { second->value(1); }}) {
        try {
            read();
            ADD_FAILURE() << "a document beyond the depth rule was read";
        } catch (const utils::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}
