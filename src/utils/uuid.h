#pragma once
// The UUID value type: 16 bytes, compared by value, written in canonical form.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace utils {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // Canonical text: 32 lower-case hex digits grouped 8-4-4-4-12.
    std::string str() const;
    // Appends the canonical lower-case form, as `str()` gives it.
    void append_to(std::string& out) const;
    // Parses exactly the canonical 36-character form (either case), else absent.
    static std::optional<Uuid> parse_canonical(std::string_view text);

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// RFC 4122 version 5: SHA-1 of the namespace bytes and the name's bytes.
Uuid uuid5(const Uuid& name_space, std::string_view name);

// The DNS name space 6ba7b810-9dad-11d1-80b4-00c04fd430c8.
extern const Uuid NAMESPACE_DNS;

}  // namespace utils

template <>
struct std::hash<utils::Uuid> {
    std::size_t operator()(const utils::Uuid& u) const noexcept {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(u.bytes.data()), u.bytes.size()));
    }
};
