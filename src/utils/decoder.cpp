/*
 * Helpers behind `decode<T>` in decoder.h. Each converter first checks the JSON kind and calls
 * `mismatch` when it is wrong, so every failure is a ValueError that names the expected kind and
 * the kind found. Text forms are then parsed: UUIDs in canonical form, timestamps by
 * DateTime::parse, and bytes from hex.
 */
#include "utils/decoder.h"


namespace utils::decoding {

void mismatch(const Json& value, const std::string& expected) {
    throw ValueError("expected " + expected + ", found JSON " + value.type_name());
}

Uuid uuid_from(const Json& value) {
    if (!value.is_string()) mismatch(value, "UUID text");
    // The text is read by reference, so it is not copied; the copy in the error message is made
    // only on failure.
    auto uuid = Uuid::parse_canonical(value.get_ref<const std::string&>());
    if (!uuid) throw ValueError("invalid UUID text: " + value.get<std::string>());
    return *uuid;
}

DateTime datetime_from(const Json& value) {
    if (!value.is_string()) mismatch(value, "timestamp text");
    return DateTime::parse(value.get_ref<const std::string&>());
}

Bytes bytes_from(const Json& value) {
    if (!value.is_string()) mismatch(value, "hex text");
    auto bytes = Bytes::from_hex(value.get_ref<const std::string&>());
    if (!bytes) throw ValueError("invalid hex text");
    return *bytes;
}

Value value_from(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return {};
        case Json::value_t::boolean: return {value.get<bool>()};
        case Json::value_t::number_integer: return {value.get<std::int64_t>()};
        case Json::value_t::number_float: return {value.get<double>()};
        case Json::value_t::string: return {value.get<std::string>()};
        // Arrays and objects are not split up: the Value holds the whole JSON.
        default: return {value};
    }
}

void require_fields(const Json& map, std::string_view type, const std::vector<FieldInfo>& fields) {
    if (!map.is_object()) mismatch(map, std::string(type));
    std::string missing;
    for (const auto& field : fields) {
        if (map.contains(field.name)) continue;
        // With fields a, b and c where a and b are absent, this builds 'a', 'b', and the message
        // reads "Missing fields for T: {'a', 'b'}".
        missing += (missing.empty() ? "'" : ", '") + field.name + "'";
    }
    if (!missing.empty()) throw ValueError("Missing fields for " + std::string(type) + ": {" + missing + "}");
}

}  // namespace utils::decoding
