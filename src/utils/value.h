#pragma once
// A dynamically typed cell value, for rows whose columns are only known at run
// time. Kinds without a JSON form are kept as `Unencodable`, naming their type,
// so that writing them fails with that name.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "utils/bytes.h"
#include "utils/datetime.h"
#include "utils/json.h"
#include "utils/uuid.h"

namespace utils {

struct Unencodable {
    std::string type_name;  // e.g. "date", "Decimal", "memoryview"
    friend bool operator==(const Unencodable&, const Unencodable&) = default;
};

struct Value;
using ValueList = std::vector<Value>;
// Column name to value, in column order.
using ValueMap = std::vector<std::pair<std::string, Value>>;

struct Value {
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Uuid, DateTime, Bytes, Json, ValueList,
                 Unencodable>
        v = nullptr;
    friend bool operator==(const Value&, const Value&) = default;
};

}  // namespace utils
