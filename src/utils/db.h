#pragma once
// PostgreSQL access. Every value is bound as a parameter and every identifier
// is quoted; results stream through server-side cursors in batches, so a
// reader's memory does not grow with its result, and several cursors may be
// open on one connection at a time (a reader can query during its own rows).
#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "utils/error.h"
#include "utils/record.h"
#include "utils/stop.h"
#include "utils/value.h"

namespace utils {

struct ConnectionParams {
    std::string user;
    std::string password;
    std::string host;
    std::string port;  // passed as text, as the settings file holds it
    std::string dbname;
    int connect_timeout_seconds = 10;
};

class CursorStash;

// One bound query parameter.
using Param = std::variant<std::nullptr_t, std::string, std::int64_t, bool, Uuid>;

// Owns one PGresult.
class Result {
public:
    explicit Result(PGresult* result) : result_(result, PQclear) {}
    int rows() const { return PQntuples(result_.get()); }
    int columns() const { return PQnfields(result_.get()); }
    // Index of the named column, or -1.
    int column(std::string_view name) const;
    std::string_view column_name(int column) const { return PQfname(result_.get(), column); }
    Oid column_type(int column) const { return PQftype(result_.get(), column); }
    bool is_null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    std::string_view text(int row, int column) const {
        return {PQgetvalue(result_.get(), row, column), static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
    }

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> result_;
    mutable std::vector<std::string_view> names_;  // column names, looked up once per result
};

// The value of one column as a dynamic value: UUIDs, texts, integers,
// floats, truth values, JSON (parsed, member order kept), timestamps with or
// without offset, arrays as lists; bytes, dates, times and exact decimals as
// values without a JSON form, so that only readers that convert them can
// export them.
Value column_value(const Result& result, int row, int column);

// A row of a result, valid while its result lives.
class Row {
public:
    Row(const Result& result, int index) : result_(&result), index_(index) {}

    template <class T>
    T get(int column) const;
    template <class T>
    T get(std::string_view name) const {
        return get<T>(column_index(name));
    }
    bool is_null(int column) const { return result_->is_null(index_, column); }
    Value value(int column) const { return column_value(*result_, index_, column); }
    // The column's text as the server sent it.
    std::string_view text(int column) const { return result_->text(index_, column); }
    const Result& result() const { return *result_; }
    int column_index(std::string_view name) const;

private:
    // Conversions of one non-null column to a typed value.
    void convert(int column, Uuid& out) const;
    void convert(int column, std::string& out) const;
    void convert(int column, std::int64_t& out) const;
    void convert(int column, int& out) const;
    void convert(int column, bool& out) const;
    void convert(int column, double& out) const;
    void convert(int column, Json& out) const;
    void convert(int column, DateTime& out) const;
    void convert(int column, Bytes& out) const;
    void convert(int column, Value& out) const { out = value(column); }
    void convert(int column, std::vector<Uuid>& out) const;
    void convert(int column, std::vector<std::string>& out) const;
    void convert(int column, std::vector<std::int64_t>& out) const;

    const Result* result_;
    int index_;
};

template <class T>
T Row::get(int column) const {
    if constexpr (is_optional<T>::value) {
        if (is_null(column)) return std::nullopt;
        return get<typename T::value_type>(column);
    } else {
        if (is_null(column) && !std::is_same_v<T, Value> && !std::is_same_v<T, Json>) {
            throw DatabaseError("column \"" + std::string(result_->column_name(column)) + "\" is null");
        }
        if constexpr (std::is_same_v<T, Json>) {
            if (is_null(column)) return Json(nullptr);
        }
        T out{};
        convert(column, out);
        return out;
    }
}

// Owns one connection. A stop request (utils/stop.h) cancels the statement
// it is running, and its statements then raise Interrupted.
class Connection {
public:
    // Connects with keyword/value pairs (never a connection string, so no
    // value can add options); fails with the server's or library's message.
    static Connection open(const ConnectionParams& params);

    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;

    // Runs one statement with bound parameters and returns its whole result.
    Result exec(const std::string& sql, const std::vector<Param>& params = {});
    PGconn* get() const { return conn_.get(); }
    // A name for the next cursor, unique on this connection.
    std::string next_cursor_name() { return "qrv_cursor_" + std::to_string(++cursor_count_); }

    // Read-ahead: one statement at a time may be sent on behalf of `owner`
    // and run on the server while the client works; its result waits for
    // `take_ahead(owner)`. Any other statement first collects it (raising its
    // failure). Sends nothing and returns false while another owner's
    // statement is pending.
    bool send_ahead(const std::string& owner, const std::string& sql);
    // The result of `owner`'s statement sent ahead, waiting for it; absent
    // when none is pending.
    std::optional<Result> take_ahead(const std::string& owner);
    // Collects any statement sent ahead without raising; `owner`'s result is
    // dropped, another owner's kept.
    void settle_quietly(const std::string& owner = {}) noexcept;
    // The id of the current transaction's snapshot, for another connection's
    // transaction to share (see Transaction).
    std::string export_snapshot();
    // The stash whose cursors the cursors opened on this connection adopt.
    CursorStash* stash() const { return stash_; }

private:
    explicit Connection(PGconn* conn);
    // Waits for the statement sent ahead and keeps its result.
    void settle();
    PGresult* collect() noexcept;
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn_;
    std::optional<StopHook> on_stop_;  // cancels the running statement
    std::uint64_t cursor_count_ = 0;
    std::string ahead_owner_;        // empty: nothing sent ahead
    bool ahead_in_flight_ = false;   // sent, result not yet collected
    std::optional<Result> ahead_;    // collected result
    CursorStash* stash_ = nullptr;
    friend class CursorStash;
};

// A read-only transaction on one snapshot (repeatable read) for the life of
// the object; rolled back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Connection& conn);
    // The same on the snapshot another connection's transaction exported.
    Transaction(Connection& conn, std::string_view snapshot);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

private:
    Connection& conn_;
    bool open_ = true;
};

// A server-side cursor over one query, inside the current transaction,
// fetched in batches; the next batch is asked for as soon as one arrives, so
// the server prepares it while the client works through the current one.
// Closed on destruction. When the connection has a stash (CursorStash) that
// holds a cursor over the same statement and parameters, that cursor is
// taken over instead of declaring a new one.
class Cursor {
public:
    Cursor(Connection& conn, const std::string& sql, const std::vector<Param>& params, int batch_rows = 1000);
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    Cursor(Cursor&& other) noexcept;
    ~Cursor();

    // The next row, or absent at the end; valid until the next call.
    std::optional<Row> next();
    // Asks for the first batch now, so that the server starts on the query.
    void prefetch();

private:
    void take_over(Cursor& other) noexcept;
    std::string fetch_sql() const;
    Connection* conn_;
    std::string name_;
    int batch_rows_;
    std::optional<Result> batch_;
    int position_ = 0;
    bool done_ = false;
};

// Cursors opened early on other connections whose transactions share the
// main connection's snapshot, each with its first batch asked for, so that
// the server runs a slow query (a large sort, say) while the client still
// works on earlier ones. A cursor later opened on the main connection over
// the same statement, parameters and batch size takes the stashed one over:
// the rows are those it would have read itself. Registered with the main
// connection for its life; cursors not taken are closed with it, so it must
// go before the connections it opened them on.
class CursorStash {
public:
    explicit CursorStash(Connection& main);
    CursorStash(const CursorStash&) = delete;
    CursorStash& operator=(const CursorStash&) = delete;
    ~CursorStash();

    // Opens a cursor on `side` and asks for its first batch.
    void open(Connection& side, const std::string& sql, const std::vector<Param>& params, int batch_rows = 1000);
    // The stashed cursor over this statement, taken out of the stash.
    std::optional<Cursor> take(const std::string& sql, const std::vector<Param>& params, int batch_rows);

private:
    struct Entry {
        std::string sql;
        std::vector<Param> params;
        int batch_rows;
        Cursor cursor;
    };
    Connection& main_;
    std::list<Entry> entries_;
};

// A lazy sequence of records, one per row of a cursor, made by `make`.
template <class T>
class RecordStream {
public:
    using value_type = T;
    using Maker = std::function<T(const Row&)>;
    RecordStream(Cursor cursor, Maker make) : cursor_(std::move(cursor)), make_(std::move(make)) {}
    std::optional<T> next() {
        auto row = cursor_.next();
        if (!row) return std::nullopt;
        return make_(*row);
    }

private:
    Cursor cursor_;
    Maker make_;
};

// A list of texts as one bound parameter: PostgreSQL's array text form with
// every element quoted, for `$n::text[]` and the like.
std::string array_param(const std::vector<std::string>& elements);

// Quotes an identifier for SQL text: "name" with inner quotes doubled.
std::string quote_ident(std::string_view name);
// "schema"."table"
std::string qualified_name(std::string_view schema, std::string_view table);
// SELECT "c1", "c2" FROM "schema"."table" WHERE "filter_column" = $1
std::string select_where(std::string_view schema, std::string_view table, const std::vector<std::string>& columns,
                         std::string_view filter_column);

// Builds a record from a row: each field takes the column of the same name;
// fields without a column keep their defaults.
template <Record T>
T read_record(const Row& row, T record = T{}) {
    for_each_field(record, [&](std::string_view name, auto& field) {
        int column = row.result().column(name);
        if (column >= 0) field = row.get<std::remove_cvref_t<decltype(field)>>(column);
    });
    return record;
}

// A stream of records of type T, one per row of `sql`, built by read_record.
template <Record T>
RecordStream<T> stream_records(Connection& conn, const std::string& sql, const std::vector<Param>& params) {
    return RecordStream<T>(Cursor(conn, sql, params), [](const Row& row) { return read_record<T>(row); });
}

}  // namespace utils
