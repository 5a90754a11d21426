#pragma once
// An owned byte string, distinct from text; encoded as lower-case hex.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

struct Bytes {
    std::vector<std::uint8_t> data;

    std::string hex() const;
    static Bytes from(std::string_view raw);
    // Bytes of hex text (either case, two digits per byte); absent when the
    // text is not such.
    static std::optional<Bytes> from_hex(std::string_view hex);
    friend bool operator==(const Bytes&, const Bytes&) = default;
};

// Lower-case hex text of raw bytes, two digits per byte.
std::string to_hex(const void* data, std::size_t size);

}  // namespace utils
