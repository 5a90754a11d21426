/*
 * Wraps libpq for read-only exports. Connection runs statements with every parameter sent as text.
 * Result columns become Value or typed fields through the parsers here, and Cursor streams a
 * server-side cursor in batches. After a full batch, a Cursor sends its next FETCH ahead, tagged
 * with its name. Any later exec first settles that read-ahead, and the cursor claims the parked
 * result by name. CursorStash hands over cursors declared and prefetched early on a side
 * connection. Transaction begins a repeatable-read, read-only transaction and rolls back unless
 * committed.
 */
#include "utils/db.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace utils {
namespace {

// Type identifiers of the built-in types the readers meet.
enum : Oid {
    // Fixed OIDs of PostgreSQL's built-in types; exec also sends some of them as parameter types.
    BOOL = 16, BYTEA = 17, NAME = 19, INT8 = 20, INT2 = 21, INT4 = 23, TEXT = 25, OID = 26, JSON = 114,
    FLOAT4 = 700, FLOAT8 = 701, BOOL_ARRAY = 1000, INT2_ARRAY = 1005, INT4_ARRAY = 1007, TEXT_ARRAY = 1009,
    BPCHAR_ARRAY = 1014, VARCHAR_ARRAY = 1015, INT8_ARRAY = 1016, FLOAT8_ARRAY = 1022, BPCHAR = 1042,
    VARCHAR = 1043, DATE = 1082, TIME = 1083, TIMESTAMP = 1114, TIMESTAMPTZ = 1184, INTERVAL = 1186,
    TIMETZ = 1266, NUMERIC = 1700, UUID = 2950, UUID_ARRAY = 2951, JSONB = 3802, JSONB_ARRAY = 3807,
};

// The library's message on one line: line breaks and the indentation after
// them become single blanks.
std::string trimmed_message(const char* message) {
    std::string text;
    for (const char* p = message ? message : ""; *p; ++p) {
        if (*p == '\n') {
            while (p[1] == '\t' || p[1] == ' ' || p[1] == '\n') ++p;
            // Only a break followed by more text becomes a blank, so "a\n\tb\n" gives "a b".
            if (p[1] != '\0') text.push_back(' ');
        } else {
            text.push_back(*p);
        }
    }
    // A null or empty message still yields readable text.
    return text.empty() ? "unknown database error" : text;
}

// Elements of a one-dimensional array in PostgreSQL's text form; absent for NULL.
std::vector<std::optional<std::string>> parse_array(std::string_view text) {
    // Outer braces are required, so an unbraced value or a single character is refused.
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') {
        throw DatabaseError("unsupported array value: " + std::string(text));
    }
    std::vector<std::optional<std::string>> out;
    std::size_t pos = 1, end = text.size() - 1;
    // "{}" yields an empty list.
    if (pos == end) return out;
    for (;;) {
        std::string element;
        bool quoted = false;
        if (text[pos] == '"') {
            quoted = true;
            for (++pos; pos < end && text[pos] != '"'; ++pos) {
                // A backslash escapes the next character, so a\"b inside quotes yields a"b.
                if (text[pos] == '\\') ++pos;
                element.push_back(text[pos]);
            }
            // Steps past the closing quote, leaving pos on the comma or on the closing brace.
            ++pos;
        } else {
            if (text[pos] == '{') throw DatabaseError("multi-dimensional arrays are not supported");
            for (; pos < end && text[pos] != ','; ++pos) element.push_back(text[pos]);
        }
        // Only an unquoted NULL is SQL null: {a,NULL,"NULL"} gives "a", an absent element, and the
        // text "NULL".
        if (!quoted && element == "NULL") {
            out.emplace_back();
        } else {
            out.emplace_back(std::move(element));
        }
        if (pos >= end) break;
        // Anything other than a comma after an element, such as text after a closing quote, makes
        // the value malformed.
        if (text[pos] != ',') throw DatabaseError("malformed array value: " + std::string(text));
        ++pos;
    }
    return out;
}

std::int64_t parse_int(std::string_view text) {
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size()) throw DatabaseError("invalid integer: " + std::string(text));
    return v;
}

double parse_double(std::string_view text) {
    // The special values PostgreSQL writes as words are mapped directly, before numeric parsing.
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size()) throw DatabaseError("invalid float: " + std::string(text));
    return v;
}

Uuid parse_uuid(std::string_view text) {
    auto u = Uuid::parse_canonical(text);
    if (!u) throw DatabaseError("invalid UUID: " + std::string(text));
    return *u;
}

Bytes parse_bytea(std::string_view text) {
    std::optional<Bytes> bytes;
    // Only the hex form is read. The connection sets bytea_output=hex, and "\x0aff" yields bytes
    // 0a ff; any other form is refused.
    if (text.size() >= 2 && text[0] == '\\' && text[1] == 'x') bytes = Bytes::from_hex(text.substr(2));
    if (!bytes) throw DatabaseError("unsupported bytea value");
    return *bytes;
}

// A JSON column's value. A document the line format cannot hold (one beyond
// the depth rule) is refused naming its column and row: the row's `id`, else
// its first column, else its place in the fetched batch.
Json json_column(const Result& result, int row, int column) {
    try {
        return parse_json(result.text(row, column));
    } catch (const ValueError& e) {
        // The row is named by its id column when there is one, otherwise by column 0.
        int key = result.column("id") >= 0 ? result.column("id") : 0;
        // If the key is the failing column itself or is null, the message falls back to the
        // 1-based position: row index 4 reads "row 5".
        std::string where = key != column && !result.is_null(row, key)
                                ? "the row with " + std::string(result.column_name(key)) + " '" +
                                      std::string(result.text(row, key)) + "'"
                                : "row " + std::to_string(row + 1) + " of the fetched batch";
        throw ValueError(std::string(e.what()) + " in column \"" + std::string(result.column_name(column)) +
                         "\" of " + where);
    }
}

Value scalar_value(Oid type, std::string_view text) {
    switch (type) {
        // Booleans arrive as "t" or "f"; anything but "t" reads as false.
        case BOOL: return {text == "t"};
        // Every integer width, and OIDs, widen to 64 bits.
        case INT2: case INT4: case INT8: case OID: return {parse_int(text)};
        case FLOAT4: case FLOAT8: return {parse_double(text)};
        case UUID: return {parse_uuid(text)};
        case JSON: case JSONB: return {parse_json(text)};
        case TIMESTAMP: case TIMESTAMPTZ: return {DateTime::parse(text)};
        // Types with no Value alternative here are marked Unencodable with a type label instead of
        // being converted.
        case BYTEA: return {Unencodable{"memoryview"}};
        case DATE: return {Unencodable{"date"}};
        case TIME: case TIMETZ: return {Unencodable{"time"}};
        case INTERVAL: return {Unencodable{"timedelta"}};
        case NUMERIC: return {Unencodable{"Decimal"}};
        // Every other type, including text, varchar and name, stays as its text.
        default: return {std::string(text)};
    }
}

std::optional<Oid> element_type(Oid array_type) {
    switch (array_type) {
        case BOOL_ARRAY: return BOOL;
        // Integer arrays of every width map their elements to INT8, which scalar_value reads with
        // the other integer types.
        case INT2_ARRAY: case INT4_ARRAY: case INT8_ARRAY: return INT8;
        case TEXT_ARRAY: case BPCHAR_ARRAY: case VARCHAR_ARRAY: return TEXT;
        case FLOAT8_ARRAY: return FLOAT8;
        case UUID_ARRAY: return UUID;
        case JSONB_ARRAY: return JSONB;
        default: return std::nullopt;
    }
}

}  // namespace

int Result::column(std::string_view name) const {
    // Column names are cached in names_ on the first lookup. With duplicate names the first match
    // wins, and -1 means absent.
    if (names_.empty()) {
        for (int i = 0; i < columns(); ++i) names_.push_back(column_name(i));
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return static_cast<int>(i);
    }
    return -1;
}

Value column_value(const Result& result, int row, int column) {
    // SQL NULL gives an empty Value before any dispatch on type.
    if (result.is_null(row, column)) return {};
    Oid type = result.column_type(column);
    std::string_view text = result.text(row, column);
    if (auto element = element_type(type)) {
        ValueList list;
        // NULL elements become empty Values; the others are converted by the element type.
        for (auto& item : parse_array(text)) list.push_back(item ? scalar_value(*element, *item) : Value{});
        return {std::move(list)};
    }
    // JSON goes through json_column so that a failure names its column and row.
    if (type == JSON || type == JSONB) return {json_column(result, row, column)};
    return scalar_value(type, text);
}

int Row::column_index(std::string_view name) const {
    int column = result_->column(name);
    // Unlike Result::column, a missing name is an error here.
    if (column < 0) throw DatabaseError("column \"" + std::string(name) + "\" is not in the result");
    return column;
}

void Row::convert(int column, Uuid& out) const { out = parse_uuid(result_->text(index_, column)); }
void Row::convert(int column, std::string& out) const { out = result_->text(index_, column); }
void Row::convert(int column, std::int64_t& out) const { out = parse_int(result_->text(index_, column)); }
void Row::convert(int column, int& out) const { out = static_cast<int>(parse_int(result_->text(index_, column))); }
void Row::convert(int column, bool& out) const { out = result_->text(index_, column) == "t"; }
void Row::convert(int column, double& out) const { out = parse_double(result_->text(index_, column)); }
void Row::convert(int column, DateTime& out) const { out = DateTime::parse(result_->text(index_, column)); }
void Row::convert(int column, Bytes& out) const { out = parse_bytea(result_->text(index_, column)); }

void Row::convert(int column, Json& out) const {
    Oid type = result_->column_type(column);
    // Other column types pass their raw text to Json's string constructor.
    out = (type == JSON || type == JSONB) ? json_column(*result_, index_, column)
                                          : Json(std::string(result_->text(index_, column)));
}

void Row::convert(int column, std::vector<Uuid>& out) const {
    // Elements are appended to whatever out already holds, and a NULL element is an error; the
    // same holds for the text and integer overloads below.
    for (auto& item : parse_array(result_->text(index_, column))) {
        if (!item) throw DatabaseError("null element in UUID array");
        out.push_back(parse_uuid(*item));
    }
}

void Row::convert(int column, std::vector<std::string>& out) const {
    for (auto& item : parse_array(result_->text(index_, column))) {
        if (!item) throw DatabaseError("null element in text array");
        out.push_back(std::move(*item));
    }
}

void Row::convert(int column, std::vector<std::int64_t>& out) const {
    for (auto& item : parse_array(result_->text(index_, column))) {
        if (!item) throw DatabaseError("null element in integer array");
        out.push_back(parse_int(*item));
    }
}

Connection::Connection(PGconn* conn) : conn_(conn, PQfinish) {
    // PQgetCancel may return null, and then no stop hook is installed. The shared_ptr keeps the
    // cancel object alive inside the on_stop_ callback, which asks the server to cancel the
    // running statement and discards the error text.
    std::shared_ptr<PGcancel> cancel(PQgetCancel(conn), PQfreeCancel);
    if (cancel) {
        on_stop_.emplace([cancel] {
            char error[256];
            PQcancel(cancel.get(), error, sizeof error);
        });
    }
}

Connection Connection::open(const ConnectionParams& params) {
    std::string timeout = std::to_string(params.connect_timeout_seconds);
    const char* keywords[] = {"host", "port", "user", "password", "dbname", "connect_timeout", "client_encoding",
                              "options", "application_name", nullptr};
    // The options fix DateStyle, IntervalStyle and bytea_output, so the server sends the text
    // forms the parsers in this file read.
    const char* values[] = {params.host.c_str(), params.port.c_str(), params.user.c_str(),
                            params.password.c_str(), params.dbname.c_str(), timeout.c_str(), "UTF8",
                            "-c DateStyle=ISO -c IntervalStyle=iso_8601 -c bytea_output=hex", "quorvel-exporter", nullptr};
    // libpq returns a connection object even when connecting fails. It is wrapped before the
    // status check, so PQfinish frees it when the throw unwinds.
    PGconn* conn = PQconnectdbParams(keywords, values, 0);
    if (conn == nullptr) throw DatabaseError("out of memory while connecting to the database");
    Connection connection(conn);
    if (PQstatus(conn) != CONNECTION_OK) throw DatabaseError(trimmed_message(PQerrorMessage(conn)));
    return connection;
}

Result Connection::exec(const std::string& sql, const std::vector<Param>& params) {
    // libpq runs one query at a time, so a read-ahead still in flight is collected and parked
    // before this statement is sent.
    settle();
    std::vector<Oid> types;
    std::vector<std::string> texts;
    std::vector<const char*> values;
    texts.reserve(params.size());
    for (const auto& p : params) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::nullptr_t>) {
                    // Type 0 lets the server infer the type; the empty placeholder text is never
                    // sent, because its value pointer is null.
                    types.push_back(0);
                    texts.emplace_back();
                } else if constexpr (std::is_same_v<V, std::string>) {
                    types.push_back(TEXT);
                    texts.push_back(v);
                } else if constexpr (std::is_same_v<V, std::int64_t>) {
                    types.push_back(INT8);
                    texts.push_back(std::to_string(v));
                } else if constexpr (std::is_same_v<V, bool>) {
                    types.push_back(BOOL);
                    texts.push_back(v ? "t" : "f");
                } else {
                    // The remaining alternative is sent in its str() text form under the UUID
                    // type.
                    types.push_back(UUID);
                    texts.push_back(v.str());
                }
            },
            p);
    }
    // Pointers are taken only after texts is complete; it was reserved to params.size(), so each
    // c_str stays valid.
    for (std::size_t i = 0; i < params.size(); ++i) {
        values.push_back(std::holds_alternative<std::nullptr_t>(params[i]) ? nullptr : texts[i].c_str());
    }
    throw_if_stopped();
    PGresult* raw = PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(params.size()), types.data(),
                                 values.data(), nullptr, nullptr, 0);
    if (raw == nullptr) throw DatabaseError(trimmed_message(PQerrorMessage(conn_.get())));
    Result result(raw);
    auto status = PQresultStatus(raw);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        throw_if_stopped();  // a cancelled statement fails because of the stop
        throw DatabaseError(trimmed_message(PQresultErrorMessage(raw)));
    }
    return result;
}

bool Connection::send_ahead(const std::string& owner, const std::string& sql) {
    // One read-ahead at a time: if any owner has one parked or in flight, nothing is sent and
    // false is returned.
    if (!ahead_owner_.empty()) return false;
    throw_if_stopped();
    if (PQsendQueryParams(conn_.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
        throw DatabaseError(trimmed_message(PQerrorMessage(conn_.get())));
    }
    ahead_owner_ = owner;
    // The owner stays set after the query finishes, until take_ahead or settle_quietly clears it.
    // ahead_in_flight_ tracks only whether libpq still has results to collect.
    ahead_in_flight_ = true;
    return true;
}

PGresult* Connection::collect() noexcept {
    // The first result is the statement's; libpq ends the list with null.
    PGresult* first = nullptr;
    // Results are drained until null, because libpq accepts no new query before that.
    while (PGresult* r = PQgetResult(conn_.get())) {
        if (first == nullptr) {
            first = r;
        } else {
            PQclear(r);
        }
    }
    ahead_in_flight_ = false;
    return first;
}

void Connection::settle() {
    if (!ahead_in_flight_) return;
    PGresult* raw = collect();
    // Null means the statement produced no result at all, so the connection's own error is
    // reported.
    if (raw == nullptr) {
        ahead_owner_.clear();
        throw DatabaseError(trimmed_message(PQerrorMessage(conn_.get())));
    }
    // Parked in ahead_ with its owner kept, so the owning cursor can still claim it.
    ahead_.emplace(raw);
    if (PQresultStatus(raw) != PGRES_TUPLES_OK && PQresultStatus(raw) != PGRES_COMMAND_OK) {
        ahead_owner_.clear();
        std::string message = trimmed_message(PQresultErrorMessage(raw));
        // The message is copied before the result is dropped, because PQresultErrorMessage points
        // into the result.
        ahead_.reset();
        throw_if_stopped();  // a cancelled read-ahead fails because of the stop
        throw DatabaseError(message);
    }
}

std::optional<Result> Connection::take_ahead(const std::string& owner) {
    // Another owner's read-ahead is left alone, and nothing is waited on.
    if (ahead_owner_.empty() || ahead_owner_ != owner) return std::nullopt;
    // Waits for this owner's query if it is still in flight; a failure propagates.
    settle();
    std::optional<Result> result = std::move(ahead_);
    ahead_.reset();
    ahead_owner_.clear();
    return result;
}

// Non-throwing counterpart for destructors. It drains any in-flight read-ahead and discards it
// unless it returned rows. It then drops the parked result if owner matches. When owner is empty,
// it only drains.
void Connection::settle_quietly(const std::string& owner) noexcept {
    if (ahead_in_flight_) {
        PGresult* raw = collect();
        if (raw != nullptr) ahead_.emplace(raw);
        if (raw == nullptr || PQresultStatus(raw) != PGRES_TUPLES_OK) {
            ahead_.reset();
            ahead_owner_.clear();
        }
    }
    if (!owner.empty() && ahead_owner_ == owner) {
        ahead_.reset();
        ahead_owner_.clear();
    }
}

Transaction::Transaction(Connection& conn) : conn_(conn) {
    // Repeatable read keeps one snapshot for every statement in the transaction, so all cursors
    // see the same data.
    conn_.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

namespace {

// A snapshot id as the server writes it; SET takes no parameters, so the
// id is checked before it goes into the statement.
std::string checked_snapshot_id(std::string_view snapshot) {
    // Only hex digits and hyphens are accepted, because the id is spliced between quotes in the
    // SQL text; a quote character is refused.
    if (snapshot.empty() || !std::all_of(snapshot.begin(), snapshot.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == '-';
        })) {
        throw DatabaseError("unexpected snapshot id");
    }
    return std::string(snapshot);
}

}  // namespace

// Delegating: once the plain transaction has begun, a failure here rolls it
// back through the destructor.
Transaction::Transaction(Connection& conn, std::string_view snapshot) : Transaction(conn) {
    // SET TRANSACTION SNAPSHOT must come before any query in the transaction, which delegating
    // straight after BEGIN ensures.
    conn_.exec("SET TRANSACTION SNAPSHOT '" + checked_snapshot_id(snapshot) + "'");
}

std::string Connection::export_snapshot() {
    Result result = exec("SELECT pg_catalog.pg_export_snapshot()");
    // pg_export_snapshot returns one row holding the id, which other sessions can import only
    // while this transaction stays open.
    return std::string(result.text(0, 0));
}

Transaction::~Transaction() {
    if (!open_) return;
    // Any read-ahead is drained first, because libpq refuses a new query while results are
    // pending.
    conn_.settle_quietly();
    // The connection may be gone; the server then ends the transaction itself.
    PGresult* r = PQexec(conn_.get(), "ROLLBACK");
    if (r) PQclear(r);
}

void Transaction::commit() {
    // Cleared before COMMIT runs, so a failing COMMIT does not make the destructor send ROLLBACK
    // too.
    open_ = false;
    conn_.exec("COMMIT");
}

Cursor::Cursor(Connection& conn, const std::string& sql, const std::vector<Param>& params, int batch_rows)
    : conn_(&conn), batch_rows_(batch_rows) {
    // With a stash attached, an earlier cursor for the same SQL, parameters and batch size is
    // adopted. It is already declared on its side connection and possibly prefetched.
    if (conn.stash() != nullptr) {
        if (auto early = conn.stash()->take(sql, params, batch_rows)) {
            take_over(*early);
            return;
        }
    }
    name_ = conn.next_cursor_name();
    // The cursor name is quoted as an identifier; the query text is pasted in unchanged, and its
    // parameters are bound.
    conn_->exec("DECLARE " + quote_ident(name_) + " NO SCROLL CURSOR FOR " + sql, params);
}

// take_over leaves other with a null connection, so only the new cursor settles and closes.
Cursor::Cursor(Cursor&& other) noexcept : conn_(nullptr), batch_rows_(other.batch_rows_) { take_over(other); }

void Cursor::take_over(Cursor& other) noexcept {
    conn_ = other.conn_;
    name_ = std::move(other.name_);
    batch_rows_ = other.batch_rows_;
    batch_ = std::move(other.batch_);
    position_ = other.position_;
    done_ = other.done_;
    other.conn_ = nullptr;
}

void Cursor::prefetch() {
    // Nothing is sent when a batch is loaded or the cursor is done. send_ahead returns false,
    // ignored here, while another read-ahead is pending.
    if (!batch_ && !done_) conn_->send_ahead(name_, fetch_sql());
}

// Registers on the main connection and detaches in the destructor, so the stash must not outlive
// that connection.
CursorStash::CursorStash(Connection& main) : main_(main) { main_.stash_ = this; }

CursorStash::~CursorStash() { main_.stash_ = nullptr; }

void CursorStash::open(Connection& side, const std::string& sql, const std::vector<Param>& params, int batch_rows) {
    // `side` has no stash of its own, so the cursor is declared there.
    entries_.push_back({sql, params, batch_rows, Cursor(side, sql, params, batch_rows)});
    // Prefetching right after the declare lets the first batch load on the side connection ahead
    // of time.
    entries_.back().cursor.prefetch();
}

std::optional<Cursor> CursorStash::take(const std::string& sql, const std::vector<Param>& params, int batch_rows) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Matches exact SQL text, parameters and batch size; the first match is moved out and
        // erased.
        if (it->sql == sql && it->params == params && it->batch_rows == batch_rows) {
            std::optional<Cursor> cursor(std::move(it->cursor));
            entries_.erase(it);
            return cursor;
        }
    }
    return std::nullopt;
}

Cursor::~Cursor() {
    if (conn_ == nullptr) return;
    conn_->settle_quietly(name_);
    // CLOSE is sent only inside an open, healthy transaction; otherwise the server has already
    // ended or aborted the cursor's transaction.
    if (PQtransactionStatus(conn_->get()) != PQTRANS_INTRANS) return;
    PGresult* r = PQexec(conn_->get(), ("CLOSE " + quote_ident(name_)).c_str());
    if (r) PQclear(r);
}

std::optional<Row> Cursor::next() {
    // Rows of the loaded batch are served first.
    if (batch_ && position_ < batch_->rows()) return Row(*batch_, position_++);
    if (done_) return std::nullopt;
    batch_.reset();
    std::optional<Result> ahead = conn_->take_ahead(name_);
    // Uses the parked read-ahead when this cursor has one; otherwise it fetches synchronously.
    batch_.emplace(ahead ? std::move(*ahead) : conn_->exec(fetch_sql()));
    position_ = 0;
    // A short batch ends the cursor: with batch_rows 100, a batch of 37 sets done_ and sends no
    // further FETCH. A full batch sends the next FETCH ahead at once, so an exact multiple ends
    // with one empty batch.
    if (batch_->rows() < batch_rows_) {
        done_ = true;
    } else {
        conn_->send_ahead(name_, fetch_sql());
    }
    if (batch_->rows() == 0) return std::nullopt;
    return Row(*batch_, position_++);
}

std::string array_param(const std::vector<std::string>& elements) {
    std::string out = "{";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // Every element is quoted with backslash escapes in the form parse_array reads back: a"b
        // becomes {"a\"b"}. An empty list gives "{}", and no element is ever NULL.
        if (i) out.push_back(',');
        out.push_back('"');
        for (char c : elements[i]) {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out + "}";
}

std::string Cursor::fetch_sql() const {
    return "FETCH FORWARD " + std::to_string(batch_rows_) + " FROM " + quote_ident(name_);
}

std::string quote_ident(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // Embedded quotes are doubled: my"t becomes "my""t".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string qualified_name(std::string_view schema, std::string_view table) {
    return quote_ident(schema) + "." + quote_ident(table);
}

std::string select_where(std::string_view schema, std::string_view table, const std::vector<std::string>& columns,
                         std::string_view filter_column) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        sql += quote_ident(columns[i]);
    }
    // The filter value is bound as parameter $1 instead of being spliced into the text.
    return sql + " FROM " + qualified_name(schema, table) + " WHERE " + quote_ident(filter_column) + " = $1";
}

}  // namespace utils
