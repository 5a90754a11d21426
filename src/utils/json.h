#pragma once
// JSON values and the one line format every export file uses: ", " and ": "
// separators, all text escaped to printable ASCII (lower-case \u escapes,
// surrogate pairs beyond the Basic Multilingual Plane, 0x7F escaped too),
// integers with all their digits, floats in the shortest form that reads back
// to the same value, and NaN, Infinity and -Infinity as bare words.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace utils {

// Members keep the order in which they were inserted or parsed.
using Json = nlohmann::ordered_json;

// The depth rule: no value may nest arrays and objects more than this many
// levels deep. Parsing refuses deeper text before building it and writing
// refuses deeper values, so recursion over a value is bounded by this
// constant and never by the input (a server may store far deeper documents).
inline constexpr std::size_t MAX_JSON_DEPTH = 512;

// Parses JSON text, keeping member order. Integers too large for 64 bits keep
// their digits (held as a tagged binary value that only `write_json` reads).
// Text that is not JSON or nests deeper than MAX_JSON_DEPTH raises ValueError.
Json parse_json(std::string_view text);

// The two parsers behind `parse_json`, apart for tests: a quick one for the
// text that stored documents commonly hold, which declines (absent) any
// other text, and the standard one, which decides all text the quick one
// declines and words the failures.
namespace detail {
std::optional<Json> parse_json_quickly(std::string_view text);
Json parse_json_standard(std::string_view text);
}  // namespace detail

// Appends the line-format text of a value; a value nested deeper than
// MAX_JSON_DEPTH raises ValueError.
void write_json(std::string& out, const Json& value);
void write_string(std::string& out, std::string_view utf8);
void write_double(std::string& out, double value);
void write_integer(std::string& out, long long value);
void write_integer(std::string& out, unsigned long long value);

// Appends `open`, then write(element) for each element with ", " between
// them, then `close`: the array and object layout of the line format.
template <class Range, class Write>
void write_joined(std::string& out, char open, const Range& range, Write&& write, char close) {
    out.push_back(open);
    bool first = true;
    for (const auto& element : range) {
        if (!first) out += ", ";
        first = false;
        write(element);
    }
    out.push_back(close);
}

// Appends `"key": ` of an object member.
void write_key(std::string& out, std::string_view key);

// The line-format text of a value, without line end.
std::string dumps(const Json& value);

}  // namespace utils
