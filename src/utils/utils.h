#pragma once
// Identifier helpers shared by the readers: UUID coercion and derivation, the
// nil UUID, random UUIDs, and the zone name for a UTC offset.
#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "utils/datetime.h"
#include "utils/uuid.h"

namespace utils {

// The nil UUID: stands for no entity.
extern const Uuid INVALID_UUID;

// A UUID itself, or the UUID parsed from text: "urn:" and "uuid:" are removed
// wherever they occur, then braces at either end, then every "-"; what is
// left must be exactly 32 hex digits, else ValueError.
Uuid to_uuid(const Uuid& value);
Uuid to_uuid(std::string_view text);
// A JSON string is parsed as text; any other JSON value fails with TypeError.
Uuid to_uuid_json(const nlohmann::ordered_json& value);
template <std::same_as<nlohmann::ordered_json> Json>
Uuid to_uuid(const Json& value) {
    return to_uuid_json(value);
}

// As `to_uuid`, with absent (and JSON null) giving absent.
std::optional<Uuid> to_uuid_or_none(const std::optional<Uuid>& value);
std::optional<Uuid> to_uuid_or_none(std::optional<std::string_view> text);
std::optional<Uuid> to_uuid_or_none(std::nullopt_t);
std::optional<Uuid> to_uuid_or_none_json(const nlohmann::ordered_json& value);
template <std::same_as<nlohmann::ordered_json> Json>
std::optional<Uuid> to_uuid_or_none(const Json& value) {
    return to_uuid_or_none_json(value);
}

// UUID version 5 with `original_uuid` as name space and `salt` as name: the
// same pair always gives the same UUID.
Uuid derive_uuid(const Uuid& original_uuid, std::string_view salt);

// The first 16 bytes of the SHA-256 digest of the text, without version or
// variant bits.
Uuid str_to_uuid(std::string_view text);

// A random UUID version 4 from the secure random source.
Uuid uuid4();

// An IANA zone name whose offset at `date` (default: now, local wall-clock
// time) read as a UTC moment is `offset_minutes` east of UTC. Zones of
// America, Europe, Asia, Australia, Africa, Pacific and Antarctica are
// preferred in that order, then the others, alphabetically within each;
// "America/New_York" when no zone matches. Answers are remembered for the
// process per distinct arguments, so a later call without a date repeats the
// first answer.
std::string offset_in_minutes_to_timezone_id(int offset_minutes, const std::optional<DateTime>& date = std::nullopt);

}  // namespace utils
