/*
 * Builds generic table readers. From a table name and a column list, it composes one quoted SELECT
 * statement up front. It then returns a closure that opens a new cursor on each call and turns
 * each row into a list of values. Values without a JSON form are replaced by the database's text
 * for them, with bytes decoded from hex. Conversion errors are rethrown with the column, the table
 * and the one-based row position.
 */
#include "export/table_data.h"

#include <algorithm>
#include <memory>

#include "utils/error.h"

namespace export_ {
namespace {

// The database's text of a value that has no JSON form of its own: bytes as
// hex without the "\x" marker, every other kind unchanged.
utils::Value open_kind_value(const utils::Unencodable& kind, std::string_view text) {
    // The first two characters, the marker, are dropped. The min() keeps substr from throwing
    // out_of_range when the text is shorter than two characters; such a text leaves an empty hex
    // string.
    if (kind.type_name == "memoryview") {
        if (auto bytes = utils::Bytes::from_hex(text.substr(std::min<std::size_t>(2, text.size())))) return {*bytes};
        throw utils::ValueError("unreadable bytes value");
    }
    return {std::string(text)};
}

}  // namespace

const std::vector<std::string> included_tables = {"config_overrides", "excluded_hours", "wafs", "agent_tokens"};

DataReader create_data_reader(const std::string& table_name, const std::vector<std::string>& columns,
                              bool use_generic_org_filter, const std::string& org_id_column) {
    // The table and column names are checked before any statement is built or any connection is
    // used.
    if (std::find(columns.begin(), columns.end(), org_id_column) == columns.end()) {
        throw utils::ValueError("Table \"" + table_name + "\" has no column \"" + org_id_column + "\"");
    }
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + utils::quote_ident(columns[i]);
    sql += " FROM " + utils::qualified_name("public", table_name) + " WHERE " + utils::quote_ident(org_id_column) +
           (use_generic_org_filter ? " IS NOT NULL" : " = $1");
    if (std::find(columns.begin(), columns.end(), "deleted_at") != columns.end()) {
        sql += " AND " + utils::quote_ident("deleted_at") + " IS NULL";
    }
    // The closure captures copies of the statement and the names, so the reader stays valid after
    // the caller's arguments are gone.
    return [sql, table_name, columns, use_generic_org_filter](utils::Connection& db, const utils::Uuid& org_id) {
        std::vector<utils::Param> params;
        if (!use_generic_org_filter) params.emplace_back(org_id);
        // The counter is shared so every copy of the mapping lambda counts the same rows. The
        // first row mapped is row 1.
        auto position = std::make_shared<std::size_t>(0);
        return utils::RecordStream<utils::ValueList>(
            utils::Cursor(db, sql, params), [table_name, columns, position](const utils::Row& row) {
                ++*position;
                utils::ValueList values;
                values.reserve(columns.size());
                for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
                    try {
                        values.push_back(row.value(column));
                        // Only a value of the Unencodable kind is re-read from the row's text; it
                        // replaces the value just pushed, in place.
                        if (auto* kind = std::get_if<utils::Unencodable>(&values.back().v)) {
                            values.back() = open_kind_value(*kind, row.text(column));
                        }
                    } catch (const utils::Error& error) {
                        // Any utils::Error raised while reading a cell is wrapped here, so the
                        // message says where the failure happened.
                        throw utils::ValueError("Cannot export column \"" + columns[column] + "\" of table \"" +
                                                table_name + "\", row " + std::to_string(*position) + ": " +
                                                error.what());
                    }
                }
                return values;
            });
    };
}

}  // namespace export_
