#include "utils/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "utils/error.h"
#include "utils/utf8.h"

namespace utils {
namespace {

// Binary subtype that marks the digits of an integer beyond 64 bits.
constexpr std::uint64_t big_integer_subtype = 0x42;

std::string too_deep() { return "JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels"; }

// The standard DOM builder, except that integers which overflow 64 bits keep
// their digits instead of becoming (rounded) floats, and that it stops at the
// first array or object beyond the depth rule. The parser itself keeps its
// nesting in a list of its own, so only the depth rule bounds the value.
class DigitKeepingParser : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;
    bool start_object(std::size_t size) { return enter() && json_sax_dom_parser::start_object(size); }
    bool start_array(std::size_t size) { return enter() && json_sax_dom_parser::start_array(size); }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        if (text.find_first_of(".eE") != std::string::npos) {
            return json_sax_dom_parser::number_float(value, text);
        }
        Json::binary_t digits(std::vector<std::uint8_t>(text.begin(), text.end()), big_integer_subtype);
        return binary(digits);
    }
    bool too_deep_seen() const { return too_deep_; }

private:
    bool enter() {
        if (++depth_ <= MAX_JSON_DEPTH) return true;
        too_deep_ = true;
        return false;
    }
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

// Bytes that stand for themselves in a string: printable ASCII except the
// double quote and the backslash.
constexpr std::array<bool, 256> plain_bytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x7F; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return table;
}();

// A recursive-descent reader for the JSON text that stored documents
// commonly hold: text with plain bytes, UTF-8 and the short escapes, integers
// that fit 64 bits, floats within the range of a double, nesting within the
// depth rule. It accepts no text that the standard parser refuses and builds
// the same value, member order and number kinds included (non-negative
// integers unsigned, a repeated member keeping its first place and last
// value). Anything else, \u escapes and a byte order mark among them, it
// declines, and the standard parser decides. Recursion is bounded by the
// depth rule.
class QuickParser {
public:
    explicit QuickParser(std::string_view text) : text_(text), at_(0) {}

    bool parse(Json& out) {
        skip_space();
        if (!value(out, 0)) return false;
        skip_space();
        return at_ == text_.size();
    }

private:
    bool more() const { return at_ < text_.size(); }
    char peek() const { return text_[at_]; }
    void skip_space() {
        while (more() && (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t')) ++at_;
    }
    bool take(char c) {
        if (!more() || peek() != c) return false;
        ++at_;
        return true;
    }
    bool literal(std::string_view word, Json meaning, Json& out) {
        if (text_.compare(at_, word.size(), word) != 0) return false;
        at_ += word.size();
        out = std::move(meaning);
        return true;
    }
    bool digits() {
        std::size_t start = at_;
        while (more() && peek() >= '0' && peek() <= '9') ++at_;
        return at_ > start;
    }

    bool value(Json& out, std::size_t depth) {
        if (!more()) return false;
        switch (peek()) {
            case '{': return object(out, depth + 1);
            case '[': return array(out, depth + 1);
            case '"': {
                std::string text;
                if (!string(text)) return false;
                out = std::move(text);
                return true;
            }
            case 't': return literal("true", true, out);
            case 'f': return literal("false", false, out);
            case 'n': return literal("null", nullptr, out);
            default: return number(out);
        }
    }

    bool object(Json& out, std::size_t depth) {
        if (depth > MAX_JSON_DEPTH) return false;
        out = Json::object();
        std::string key;
        return elements('}', [&] {
            key.clear();
            if (!more() || peek() != '"' || !string(key)) return false;
            skip_space();
            if (!take(':')) return false;
            skip_space();
            return value(out[key], depth);
        });
    }

    bool array(Json& out, std::size_t depth) {
        if (depth > MAX_JSON_DEPTH) return false;
        out = Json::array();
        return elements(']', [&] { return value(out.emplace_back(), depth); });
    }

    // From the opening bracket: elements separated by commas up to `close`.
    template <class Element>
    bool elements(char close, Element&& element) {
        ++at_;
        skip_space();
        if (take(close)) return true;
        do {
            skip_space();
            if (!element()) return false;
            skip_space();
        } while (take(','));
        return take(close);
    }

    bool string(std::string& out) {
        ++at_;  // the opening quote
        for (;;) {
            std::size_t run = at_;
            while (more() && plain_bytes[static_cast<unsigned char>(peek())]) ++at_;
            out.append(text_, run, at_ - run);
            if (!more()) return false;
            auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c == '\\') {
                if (at_ + 1 >= text_.size()) return false;
                char escaped = short_escape(text_[at_ + 1]);
                if (escaped == 0) return false;
                out.push_back(escaped);
                at_ += 2;
            } else if (c < 0x20) {
                return false;
            } else {
                std::size_t start = at_;
                if (!next_code_point(text_, at_)) return false;
                out.append(text_, start, at_ - start);
            }
        }
    }

    static char short_escape(char c) {
        switch (c) {
            case '"': return '"';
            case '\\': return '\\';
            case '/': return '/';
            case 'b': return '\b';
            case 'f': return '\f';
            case 'n': return '\n';
            case 'r': return '\r';
            case 't': return '\t';
            default: return 0;
        }
    }

    bool number(Json& out) {
        std::size_t start = at_;
        bool negative = take('-');
        if (!take('0')) {
            if (!more() || peek() < '1' || peek() > '9') return false;
            digits();
        }
        bool fraction = take('.');
        if (fraction && !digits()) return false;
        bool exponent = more() && (peek() == 'e' || peek() == 'E');
        if (exponent) {
            ++at_;
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + at_;
        if (fraction || exponent) return store<double>(out, first, last);
        if (negative) return store<std::int64_t>(out, first, last);
        return store<std::uint64_t>(out, first, last);
    }

    template <class Number>
    static bool store(Json& out, const char* first, const char* last) {
        Number n{};
        auto [end, ec] = std::from_chars(first, last, n);
        if (ec != std::errc() || end != last) return false;  // beyond the range: the standard parser decides
        out = n;
        return true;
    }

    std::string_view text_;
    std::size_t at_;
};

void write_u_escape(std::string& out, unsigned unit) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(unit >> shift) & 0xF]);
}

}  // namespace

namespace detail {

Json parse_json_standard(std::string_view text) {
    // JSON text holds no NUL byte (in text it is escaped); the parser would
    // take one for the end of the input and drop what follows it.
    if (text.find('\0') != std::string_view::npos) throw ValueError("invalid JSON text: a NUL byte");
    Json result;
    DigitKeepingParser sax(result, true);
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &sax)) {
            throw ValueError(sax.too_deep_seen() ? "invalid JSON text: " + too_deep() : "invalid JSON text");
        }
    } catch (const nlohmann::json::exception& e) {
        throw ValueError(std::string("invalid JSON text: ") + e.what());
    }
    return result;
}

std::optional<Json> parse_json_quickly(std::string_view text) {
    Json result;
    if (!QuickParser(text).parse(result)) return std::nullopt;
    return result;
}

}  // namespace detail

Json parse_json(std::string_view text) {
    if (auto quick = detail::parse_json_quickly(text)) return std::move(*quick);
    return detail::parse_json_standard(text);
}

void write_string(std::string& out, std::string_view s) {
    out.push_back('"');
    for (std::size_t pos = 0; pos < s.size();) {
        // Runs of plain bytes go out whole; only the rest is decoded.
        std::size_t run = pos;
        while (run < s.size() && plain_bytes[static_cast<unsigned char>(s[run])]) ++run;
        out.append(s, pos, run - pos);
        pos = run;
        if (pos == s.size()) break;
        auto decoded = next_code_point(s, pos);
        if (!decoded) throw ValueError("text is not valid UTF-8");
        char32_t cp = *decoded;
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (cp >= 0x20 && cp < 0x7F) {
                    out.push_back(static_cast<char>(cp));
                } else if (cp < 0x10000) {
                    write_u_escape(out, static_cast<unsigned>(cp));
                } else {
                    char32_t v = cp - 0x10000;
                    write_u_escape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
                    write_u_escape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
                }
        }
    }
    out.push_back('"');
}

void write_double(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // Shortest round-trip digits and exponent, then laid out like the
    // common repr: positional for exponents -4 to 15, scientific otherwise.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    int decpt = exponent + 1;  // position of the decimal point after the first digit
    if (negative) out.push_back('-');
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-decpt), '0');
            out += digits;
        } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
            out += digits;
            out.append(static_cast<std::size_t>(decpt) - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(decpt));
            out.push_back('.');
            out.append(digits, static_cast<std::size_t>(decpt));
        }
        return;
    }
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out.push_back('0');
    out += std::to_string(magnitude);
}

void write_key(std::string& out, std::string_view key) {
    write_string(out, key);
    out += ": ";
}

void write_integer(std::string& out, long long value) { out += std::to_string(value); }
void write_integer(std::string& out, unsigned long long value) { out += std::to_string(value); }

namespace {

void write_nested(std::string& out, const Json& value, std::size_t depth) {
    if (value.is_structured() && depth >= MAX_JSON_DEPTH) throw ValueError(too_deep());
    switch (value.type()) {
        case Json::value_t::null: out += "null"; break;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: write_integer(out, static_cast<long long>(value.get<std::int64_t>())); break;
        case Json::value_t::number_unsigned: write_integer(out, static_cast<unsigned long long>(value.get<std::uint64_t>())); break;
        case Json::value_t::number_float: write_double(out, value.get<double>()); break;
        case Json::value_t::string: write_string(out, value.get_ref<const std::string&>()); break;
        case Json::value_t::array:
            write_joined(out, '[', value, [&](const Json& element) { write_nested(out, element, depth + 1); }, ']');
            break;
        case Json::value_t::object:
            write_joined(out, '{', value.items(), [&](const auto& member) {
                write_key(out, member.key());
                write_nested(out, member.value(), depth + 1);
            }, '}');
            break;
        case Json::value_t::binary: {
            const auto& bin = value.get_binary();
            if (!bin.has_subtype() || bin.subtype() != big_integer_subtype) {
                throw TypeError("Object of type binary is not JSON serializable");
            }
            out.append(bin.begin(), bin.end());
            break;
        }
        case Json::value_t::discarded: throw TypeError("Object of type discarded is not JSON serializable");
    }
}

}  // namespace

void write_json(std::string& out, const Json& value) { write_nested(out, value, 0); }

std::string dumps(const Json& value) {
    std::string out;
    write_json(out, value);
    return out;
}

}  // namespace utils
