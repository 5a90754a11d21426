/*
 * Formatting and parsing share DIGIT_OFFSETS, which place each byte's two hex digits around the
 * four dashes of the canonical form. uuid5 hashes the namespace bytes, then the name, and stamps
 * the version and variant bits.
 */
#include "utils/uuid.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "utils/crypto.h"

namespace utils {
namespace {

// Hex digit values by byte; -1 for every other byte.
constexpr std::array<std::int8_t, 256> HEX_VALUES = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int c = 0; c < 10; ++c) table[static_cast<std::size_t>('0' + c)] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c) {
        table[static_cast<std::size_t>('a' + c)] = static_cast<std::int8_t>(10 + c);
        table[static_cast<std::size_t>('A' + c)] = static_cast<std::int8_t>(10 + c);
    }
    return table;
}();

// Where each byte's two digits start in the canonical 36-character form.
constexpr std::array<std::uint8_t, 16> DIGIT_OFFSETS = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

const Uuid NAMESPACE_DNS = *Uuid::parse_canonical("6ba7b810-9dad-11d1-80b4-00c04fd430c8");

void Uuid::append_to(std::string& out) const {
    static constexpr char digits[] = "0123456789abcdef";
    char text[36];
    // Prefilling with '-' leaves dashes at 8, 13, 18 and 23, the only places the offsets skip;
    // byte 4 = 0xAB, for one, writes 'a' at 9 and 'b' at 10.
    std::fill_n(text, sizeof text, '-');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[DIGIT_OFFSETS[i]] = digits[bytes[i] >> 4];
        text[DIGIT_OFFSETS[i] + 1] = digits[bytes[i] & 0xF];
    }
    out.append(text, sizeof text);
}

std::string Uuid::str() const {
    std::string out;
    append_to(out);
    return out;
}

std::optional<Uuid> Uuid::parse_canonical(std::string_view text) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    Uuid u;
    // Digit errors are ORed into one flag rather than returned early: any -1 makes it negative,
    // while valid digits 0 to 15 keep it non-negative.
    int bad = 0;
    for (std::size_t i = 0; i < u.bytes.size(); ++i) {
        int high = HEX_VALUES[static_cast<unsigned char>(text[DIGIT_OFFSETS[i]])];
        int low = HEX_VALUES[static_cast<unsigned char>(text[DIGIT_OFFSETS[i] + 1])];
        bad |= high | low;
        // Masking with 0xF keeps a -1 digit from shifting a negative value; such a byte is
        // discarded anyway.
        u.bytes[i] = static_cast<std::uint8_t>((high & 0xF) << 4 | (low & 0xF));
    }
    if (bad < 0) return std::nullopt;
    return u;
}

Uuid uuid5(const Uuid& name_space, std::string_view name) {
    auto sha1 = digest(sha1_algorithm(), {std::string_view(reinterpret_cast<const char*>(name_space.bytes.data()),
                                                     name_space.bytes.size()),
                                    name});
    Uuid u;
    std::copy_n(sha1.begin(), u.bytes.size(), u.bytes.begin());
    // Only the first 16 of the 20 SHA-1 bytes are used, then version 5 and variant bits 10 are
    // stamped over them.
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x50);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

}  // namespace utils
