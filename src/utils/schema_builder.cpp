#include "utils/schema_builder.h"

namespace utils {
namespace {

// A PostgreSQL text array literal: {"a","b"} with quotes and backslashes escaped.
std::string text_array(const std::vector<std::string>& items) {
    std::string out = "{";
    for (const auto& item : items) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (char c : item) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

}  // namespace

SchemaMap create_schema(Connection& db, const std::vector<std::string>& skip_list, std::string_view table_schema) {
    std::string tables_sql =
        "SELECT table_name FROM information_schema.\"tables\" WHERE table_schema = $1 AND table_type = 'BASE TABLE'";
    std::vector<Param> params{std::string(table_schema)};
    if (!skip_list.empty()) {
        tables_sql += " AND NOT (table_name = ANY ($2::text[]))";
        params.emplace_back(text_array(skip_list));
    }
    Result tables = db.exec(tables_sql, params);
    SchemaMap schema;
    for (int t = 0; t < tables.rows(); ++t) {
        std::string table(tables.text(t, 0));
        Result columns = db.exec(
            "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = $1 AND "
            "table_name = $2 AND is_generated = 'NEVER' ORDER BY ordinal_position",
            {std::string(table_schema), table});
        ColumnMap column_map;
        for (int c = 0; c < columns.rows(); ++c) {
            column_map.emplace_back(std::string(columns.text(c, 0)), std::string(columns.text(c, 1)));
        }
        schema.emplace_back(std::move(table), std::move(column_map));
    }
    return schema;
}

}  // namespace utils
