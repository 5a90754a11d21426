/*
 * Converts between raw bytes and lower-case hex text. to_hex writes two digits per byte, and
 * Bytes::hex hands its vector to to_hex. from_hex does the reverse and returns nothing for
 * malformed text.
 */
#include "utils/bytes.h"

#include <charconv>

namespace utils {

std::string to_hex(const void* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high nibble comes first, so byte 0xA7 becomes 'a' then '7'.
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 0xF]);
    }
    return out;
}

std::string Bytes::hex() const { return to_hex(data.data(), data.size()); }

std::optional<Bytes> Bytes::from_hex(std::string_view hex) {
    // Odd-length text cannot pair into bytes, so "abc" is refused before any digit is read.
    if (hex.size() % 2 != 0) return std::nullopt;
    Bytes out;
    out.data.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned v = 0;
        auto [ptr, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
        // The end-pointer check refuses a pair that parses only in part: for "4z", from_chars
        // reads 4 and stops after one character.
        if (ec != std::errc() || ptr != hex.data() + i + 2) return std::nullopt;
        out.data.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

Bytes Bytes::from(std::string_view raw) { return Bytes{{raw.begin(), raw.end()}}; }

}  // namespace utils
