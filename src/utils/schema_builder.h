#pragma once
// The schema map: the tables of one database schema with their columns and
// data types, as the database's own catalogue lists them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/db.h"

namespace utils {

// Column name to data type, in the catalogue's order.
using ColumnMap = std::vector<std::pair<std::string, std::string>>;
// Table name to its columns, in the catalogue's order.
using SchemaMap = std::vector<std::pair<std::string, ColumnMap>>;

// The base tables of `table_schema` except those named in `skip_list`, each
// with its columns that are not generated (ordered by position) and their
// `data_type`.
SchemaMap create_schema(Connection& db, const std::vector<std::string>& skip_list = {},
                        std::string_view table_schema = "public");

}  // namespace utils
