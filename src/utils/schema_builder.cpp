/*
 * Reads the information_schema views to list one schema's base tables and each table's
 * non-generated columns with their standard data type names.
 */
#include "utils/schema_builder.h"

namespace utils {

std::vector<std::string> get_tables(Connection& db, const std::vector<std::string>& skip_list,
                                    const std::string& table_schema) {
    std::string sql =
        "SELECT \"table_name\" FROM \"information_schema\".\"tables\" "
        "WHERE \"table_schema\" = $1 AND \"table_type\" = 'BASE TABLE'";
    // Names go in as parameters, never spliced into the SQL text.
    std::vector<Param> params{table_schema};
    if (!skip_list.empty()) {
        // The $2 filter is added only for a non-empty skip list, so parameters match placeholders;
        // <> ALL drops every listed name.
        sql += " AND \"table_name\" <> ALL($2::text[])";
        params.emplace_back(array_param(skip_list));
    }
    Result result = db.exec(sql, params);
    std::vector<std::string> tables;
    for (int row = 0; row < result.rows(); ++row) tables.emplace_back(result.text(row, 0));
    return tables;
}

ColumnList get_columns(Connection& db, const std::string& table, const std::string& table_schema) {
    // data_type gives standard names such as timestamp with time zone, unlike the udt_name that
    // the schema checks compare.
    const std::string sql =
        "SELECT \"column_name\", \"data_type\" FROM \"information_schema\".\"columns\" "
        "WHERE \"table_schema\" = $1 AND \"table_name\" = $2 AND \"is_generated\" = 'NEVER' "
        "ORDER BY \"ordinal_position\"";
    Result result = db.exec(sql, {table_schema, table});
    ColumnList columns;
    for (int row = 0; row < result.rows(); ++row) columns.emplace_back(result.text(row, 0), result.text(row, 1));
    return columns;
}

SchemaMap create_schema(Connection& db, const std::vector<std::string>& skip_list, const std::string& table_schema) {
    SchemaMap schema;
    // One query per table; tables keep catalogue order, columns their ordinal order.
    for (auto& table : get_tables(db, skip_list, table_schema)) {
        auto columns = get_columns(db, table, table_schema);
        schema.emplace_back(std::move(table), std::move(columns));
    }
    return schema;
}

}  // namespace utils
