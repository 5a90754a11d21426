/*
 * Decodes standard base64 with a table built at compile time, turning each four six-bit values
 * into three bytes.
 */
#include "utils/base64.h"

#include <array>
#include <cstdint>

namespace utils {
namespace {

// Every data value runs from 0 to 63, so 0xFF can only mean outside the alphabet.
constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> decoding_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotInAlphabet);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

}  // namespace

std::optional<std::string> b64decode(std::string_view text) {
    static constexpr auto table = decoding_table();
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned quad_pos = 0;
    unsigned pads = 0;
    unsigned left = 0;
    for (char c : text) {
        if (c == '=') {
            // Padding ends the data once it completes a group that holds at
            // least two data characters; stray "=" elsewhere are skipped.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) return out;
            continue;
        }
        std::uint8_t v = table[static_cast<unsigned char>(c)];
        // Bytes outside the alphabet, whitespace included, are skipped without breaking the group.
        if (v == kNotInAlphabet) continue;
        // A data character resets the padding count, so "=" characters separated by data never add
        // up.
        pads = 0;
        // For "TQ==", T=19 then Q=16 give (19<<2)|(16>>4) = 77; the two "=" bring 2+2 to 4 and
        // return that one byte.
        switch (quad_pos) {
            case 0:
                left = v;
                break;
            case 1:
                out.push_back(static_cast<char>(left << 2 | v >> 4));
                left = v & 0x0F;
                break;
            case 2:
                out.push_back(static_cast<char>(left << 4 | v >> 2));
                left = v & 0x03;
                break;
            default:
                out.push_back(static_cast<char>(left << 6 | v));
                break;
        }
        quad_pos = (quad_pos + 1) % 4;
    }
    // Ending mid-group, as "TQ" does without padding, gives no result.
    if (quad_pos != 0) return std::nullopt;
    return out;
}

}  // namespace utils
