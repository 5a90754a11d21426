#pragma once
// The schema map: the base tables of one database schema, in the order the
// catalogue returns them, with their columns and data types.
#include <string>
#include <utility>
#include <vector>

#include "utils/db.h"

namespace utils {

// (column name, data type as the catalogue names it), in catalogue order.
using ColumnList = std::vector<std::pair<std::string, std::string>>;
// (table name, its columns), in catalogue order.
using SchemaMap = std::vector<std::pair<std::string, ColumnList>>;

// The base tables of `table_schema` whose names are not in `skip_list`.
std::vector<std::string> get_tables(Connection& db, const std::vector<std::string>& skip_list = {},
                                    const std::string& table_schema = "public");

// The columns of one table in their declared order, generated columns left
// out.
ColumnList get_columns(Connection& db, const std::string& table, const std::string& table_schema = "public");

// Every table of get_tables with its get_columns: one catalogue query for the
// tables and one per table.
SchemaMap create_schema(Connection& db, const std::vector<std::string>& skip_list = {},
                        const std::string& table_schema = "public");

}  // namespace utils
