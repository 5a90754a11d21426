/*
 * Checks a database against record models and two schema maps against each other. compare_schema
 * matches each table's columns one to one against a record's fields. It translates PostgreSQL's
 * internal type names through a fixed table into the kinds type_name reports, plus nullability.
 * Any mismatch raises ValueError naming the table and column.
 */
#include "utils/schema_checks.h"

#include <algorithm>
#include <map>

namespace utils {
namespace {

template <class Map>
const typename Map::value_type* find_named(const Map& map, std::string_view name) {
    // Linear search by name; the first match wins, none gives nullptr.
    auto it = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == name; });
    return it == map.end() ? nullptr : &*it;
}

}  // namespace

FieldType map_pg_type_to_py_type(std::string_view pg_type, bool is_nullable) {
    // Keys are udt_name values, where a leading underscore marks an array: _int4 maps to
    // list[integer]; int2, int4 and int8 all become integer.
    static const std::map<std::string, std::string, std::less<>> kinds = {
        {"uuid", "uuid"},          {"jsonb", "json"},        {"timestamptz", "timestamp"},
        {"bool", "boolean"},       {"int2", "integer"},      {"int4", "integer"},
        {"int8", "integer"},       {"varchar", "text"},      {"text", "text"},
        {"_text", "list[text]"},   {"_int4", "list[integer]"}, {"_uuid", "list[uuid]"},
        {"_bool", "list[boolean]"}, {"bytea", "bytes"},
    };
    auto it = kinds.find(pg_type);
    // Any type not listed is refused rather than guessed.
    if (it == kinds.end()) throw ValueError("Unknown PostgreSQL type " + std::string(pg_type));
    return {it->second, is_nullable};
}

void compare_schema(Connection& db, const ModelTable& model) {
    // Matched fields are erased from this copy, so what remains at the end has no column.
    std::vector<FieldInfo> remaining = model.fields;
    Result columns = db.exec(
        "SELECT column_name, udt_name, is_generated <> 'NEVER', is_nullable = 'YES' FROM information_schema.columns "
        "WHERE table_schema = $1 AND table_name = $2 ORDER BY ordinal_position",
        {model.schema, model.table});
    for (int row = 0; row < columns.rows(); ++row) {
        // Booleans arrive as the text t or f; generated columns need no field.
        if (columns.text(row, 2) == "t") continue;
        std::string column(columns.text(row, 0));
        std::string data_type(columns.text(row, 1));
        auto field = std::find_if(remaining.begin(), remaining.end(), [&](const FieldInfo& f) { return f.name == column; });
        if (field == remaining.end()) {
            throw ValueError("Field " + column + " not found in dataclass " + model.record + " on table " + model.table +
                             ".");
        }
        // A nullable int4 column expects integer and optional, as a std::optional<int> field
        // declares.
        FieldType expected = map_pg_type_to_py_type(data_type, columns.text(row, 3) == "t");
        FieldType declared{field->type, field->optional};
        if (declared != expected) {
            throw ValueError("Property " + column + ": " + data_type + " has type " + declared.str() + ", expected " +
                             expected.str() + " on table " + model.table + ".");
        }
        remaining.erase(field);
    }
    // Checked after the loop, which does nothing on zero rows.
    if (columns.rows() == 0) throw ValueError("Table " + model.table + " not found in the database.");
    if (!remaining.empty()) {
        std::string names;
        for (const auto& f : remaining) names += (names.empty() ? "" : ", ") + f.name;
        throw ValueError("Fields " + names + " not found in table " + model.table + ".");
    }
}

void check_models(Connection& db, const std::vector<ModelTable>& models) {
    // The first failing model ends the check.
    for (const auto& model : models) compare_schema(db, model);
}

void check_schema_compatibility(const SchemaMap& source_schema, const SchemaMap& destination_schema) {
    // Only the destination is walked, so extra source tables and columns pass; types must match
    // exactly as text.
    for (const auto& [table, columns] : destination_schema) {
        const auto* source_table = find_named(source_schema, table);
        if (source_table == nullptr) throw ValueError("Table " + table + " is missing in the source.");
        for (const auto& [column, data_type] : columns) {
            const auto* source_column = find_named(source_table->second, column);
            if (source_column == nullptr) {
                throw ValueError("Column " + column + " is missing in the source table " + table + ".");
            }
            if (source_column->second != data_type) {
                throw ValueError("Column " + column + " in the source table " + table +
                                 " has different data type. Found " + data_type + " expected " +
                                 source_column->second + ".");
            }
        }
    }
}

}  // namespace utils
