#pragma once
// Checks that record types still mirror the tables they are written to, and
// that a destination schema is covered by a source schema. Each check stops
// at the first difference with a ValueError describing it.
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "utils/db.h"
#include "utils/error.h"
#include "utils/record.h"
#include "utils/schema_builder.h"

namespace utils {

// A declared field type: kind as `type_name()` gives it and optionality.
struct FieldType {
    std::string kind;
    bool optional = false;
    // "text", or "optional[text]" for an optional field.
    std::string str() const { return optional ? "optional[" + kind + "]" : kind; }
    friend bool operator==(const FieldType&, const FieldType&) = default;
};

// The field type a column of type `pg_type` (as `udt_name`) needs: optional
// for a nullable column. Fails with "Unknown PostgreSQL type {pg_type}".
FieldType map_pg_type_to_py_type(std::string_view pg_type, bool is_nullable);

// One record type and the table it mirrors.
struct ModelTable {
    std::string schema;
    std::string table;
    std::string record;
    std::vector<FieldInfo> fields;
};

template <class T>
ModelTable model_table(std::string schema, std::string table) {
    if constexpr (Record<T>) {
        return {std::move(schema), std::move(table), std::string(record_name<T>()), fields_of<T>()};
    } else {
        throw ValueError(std::string("The provided datatype ") + typeid(T).name() + " is not a valid dataclass.");
    }
}

// Holds the record's fields against the table's columns: every column that is
// not generated needs a field of its name and mapped type, and every field a
// column.
void compare_schema(Connection& db, const ModelTable& model);

template <class T>
void compare_schema(Connection& db, std::string schema, std::string table) {
    compare_schema(db, model_table<T>(std::move(schema), std::move(table)));
}

// Compares each pair in order, stopping at the first difference.
void check_models(Connection& db, const std::vector<ModelTable>& models);

// Every table and column of `destination_schema` must exist in
// `source_schema` with the same data type; the source may have more.
void check_schema_compatibility(const SchemaMap& source_schema, const SchemaMap& destination_schema);

}  // namespace utils
