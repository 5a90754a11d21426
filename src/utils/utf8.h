#pragma once
// Conversion between UTF-8 text and Unicode code points.
#include <optional>
#include <string>
#include <string_view>

namespace utils {

// The code point of the UTF-8 sequence at `pos`, advancing `pos` past it;
// absent when the sequence is malformed (cut, overlong, a surrogate, or a
// value above U+10FFFF).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// The code points of UTF-8 text; absent when the text is malformed (a cut or
// overlong sequence, a surrogate, or a value above U+10FFFF).
std::optional<std::u32string> utf8_decode(std::string_view text);

// UTF-8 text of code points, which must be valid scalar values.
std::string utf8_encode(std::u32string_view code_points);

}  // namespace utils
