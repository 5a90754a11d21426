#include "utils/uuid.h"

#include <openssl/evp.h>

#include <algorithm>

#include "utils/crypto.h"

namespace utils {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const Uuid NAMESPACE_DNS = *Uuid::parse_canonical("6ba7b810-9dad-11d1-80b4-00c04fd430c8");

std::string Uuid::str() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

std::optional<Uuid> Uuid::parse_canonical(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        int v = hex_value(text[i]);
        if (v < 0) return std::nullopt;
        u.bytes[n / 2] = static_cast<std::uint8_t>(u.bytes[n / 2] << 4 | v);
        ++n;
    }
    return u;
}

Uuid uuid5(const Uuid& name_space, std::string_view name) {
    auto sha1 = digest(EVP_sha1(), {std::string_view(reinterpret_cast<const char*>(name_space.bytes.data()),
                                                     name_space.bytes.size()),
                                    name});
    Uuid u;
    std::copy_n(sha1.begin(), u.bytes.size(), u.bytes.begin());
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x50);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

}  // namespace utils
