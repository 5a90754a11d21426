#pragma once
// The record decoder: the inverse of the record encoder. A JSON object becomes
// a record field by field (UUIDs from canonical text, timestamps from ISO
// text, byte strings from hex text, nested records, lists and maps
// recursively). `from_dict_with_filter` builds a record from a map whose
// extra keys are ignored and which must name every field.
#include <string>
#include <type_traits>

#include "utils/error.h"
#include "utils/record.h"

namespace utils {

namespace decoding {

[[noreturn]] void mismatch(const Json& value, const std::string& expected);
Uuid uuid_from(const Json& value);
DateTime datetime_from(const Json& value);
Bytes bytes_from(const Json& value);
Value value_from(const Json& value);
// "Missing fields for {type}: {'a', 'b'}" when any name is missing.
void require_fields(const Json& map, std::string_view type, const std::vector<FieldInfo>& fields);

}  // namespace decoding

// Decodes a JSON value as a value of type T; fails with ValueError naming
// the expected kind when the value does not fit.
template <class T>
T decode(const Json& value) {
    using namespace decoding;
    if constexpr (is_optional<T>::value) {
        if (value.is_null()) return std::nullopt;
        return decode<typename T::value_type>(value);
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, Value>) {
        return value_from(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) mismatch(value, "boolean");
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (!value.is_number_integer()) mismatch(value, "integer");
        return value.get<T>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) mismatch(value, "number");
        return value.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) mismatch(value, "text");
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return uuid_from(value);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return datetime_from(value);
    } else if constexpr (std::is_same_v<T, Bytes>) {
        return bytes_from(value);
    } else if constexpr (is_vector<T>::value) {
        if (!value.is_array()) mismatch(value, "list");
        T out;
        for (const auto& element : value) out.push_back(decode<typename T::value_type>(element));
        return out;
    } else if constexpr (is_string_map<T>::value || std::is_same_v<T, ValueMap>) {
        if (!value.is_object()) mismatch(value, "object");
        T out;
        for (const auto& [key, member] : value.items()) {
            if constexpr (std::is_same_v<T, ValueMap>) {
                out.emplace_back(key, value_from(member));
            } else {
                out.emplace(key, decode<typename T::mapped_type>(member));
            }
        }
        return out;
    } else {
        static_assert(Record<T>, "no JSON form for this type");
        if (!value.is_object()) mismatch(value, std::string(record_name<T>()));
        T record{};
        for_each_field(record, [&](std::string_view name, auto& field) {
            auto it = value.find(std::string(name));
            if (it == value.end()) return;
            try {
                field = decode<std::remove_cvref_t<decltype(field)>>(*it);
            } catch (const ValueError& e) {
                throw ValueError("field '" + std::string(name) + "': " + e.what());
            }
        });
        return record;
    }
}

// A record of type T from `map`: every field must have a key (fields with
// defaults too), else ValueError "Missing fields for {type}: {'a', 'b'}";
// keys that name no field are ignored.
template <Record T>
T from_dict_with_filter(const Json& map) {
    decoding::require_fields(map, record_name<T>(), fields_of<T>());
    return decode<T>(map);
}

}  // namespace utils
