#include "utils/bytes.h"

namespace utils {

std::string to_hex(const void* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 0xF]);
    }
    return out;
}

std::string Bytes::hex() const { return to_hex(data.data(), data.size()); }

Bytes Bytes::from(std::string_view raw) { return Bytes{{raw.begin(), raw.end()}}; }

}  // namespace utils
