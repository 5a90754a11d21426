#pragma once
// Record description. Each exported record is a plain struct declared once
// with QRV_RECORD in field order; the encoder, the decoder and the schema
// checks walk its fields generically through the functions here.
#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "utils/bytes.h"
#include "utils/datetime.h"
#include "utils/json.h"
#include "utils/uuid.h"
#include "utils/value.h"

// Declares the fields of record T, in order, after the struct's definition
// (at namespace scope), and gives the record its name.
#define QRV_RECORD(T, ...)                                                             \
    BOOST_DESCRIBE_STRUCT(T, (), (__VA_ARGS__))                                        \
    [[maybe_unused]] inline constexpr std::string_view qrv_record_name(const T*) { return #T; }

namespace utils {

template <class T>
concept Record = boost::describe::has_describe_members<T>::value;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
struct is_string_map : std::false_type {};
template <class V, class C, class A>
struct is_string_map<std::map<std::string, V, C, A>> : std::true_type {};

template <Record T>
constexpr std::string_view record_name() {
    return qrv_record_name(static_cast<const T*>(nullptr));
}

// Calls f(name, field) for every field of a record, in declaration order.
template <class T, class F>
    requires Record<std::remove_const_t<T>>
void for_each_field(T& record, F&& f) {
    using Members = boost::describe::describe_members<std::remove_const_t<T>, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto member) { f(std::string_view(member.name), record.*member.pointer); });
}

// The declared kind of a field type: "uuid", "text", "integer", "float",
// "boolean", "timestamp", "bytes", "json", "value", "list[...]", "map[...]" or
// the name of a nested record. Optionality is reported separately.
template <class T>
std::string type_name() {
    if constexpr (is_optional<T>::value) {
        return type_name<typename T::value_type>();
    } else if constexpr (std::is_same_v<T, bool>) {
        return "boolean";
    } else if constexpr (std::is_integral_v<T>) {
        return "integer";
    } else if constexpr (std::is_floating_point_v<T>) {
        return "float";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "text";
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return "uuid";
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return "timestamp";
    } else if constexpr (std::is_same_v<T, Bytes>) {
        return "bytes";
    } else if constexpr (std::is_same_v<T, Json>) {
        return "json";
    } else if constexpr (std::is_same_v<T, Value>) {
        return "value";
    } else if constexpr (std::is_same_v<T, ValueMap>) {
        return "map[value]";
    } else if constexpr (is_vector<T>::value) {
        return "list[" + type_name<typename T::value_type>() + "]";
    } else if constexpr (is_string_map<T>::value) {
        return "map[" + type_name<typename T::mapped_type>() + "]";
    } else {
        static_assert(Record<T>, "field type has no declared kind");
        return std::string(record_name<T>());
    }
}

struct FieldInfo {
    std::string name;
    std::string type;  // see type_name()
    bool optional;     // may hold null
};

template <Record T>
std::vector<FieldInfo> fields_of() {
    std::vector<FieldInfo> out;
    using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto member) {
        using Field = std::remove_cvref_t<decltype(std::declval<T&>().*member.pointer)>;
        out.push_back({member.name, type_name<Field>(), is_optional<Field>::value});
    });
    return out;
}

}  // namespace utils
