/*
 * UUID helpers turn text or JSON into Uuid values and build hashed and random ones. The zone
 * lookup loads every system zone once, keeps those whose offset matches at one moment, ranks them
 * by region, and caches each answer behind a mutex.
 */
#include "utils/utils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "utils/crypto.h"
#include "utils/error.h"
#include "utils/zoneinfo.h"

namespace utils {
namespace {

void remove_all(std::string& text, std::string_view part) {
    // The search resumes where the match was erased, so "urn:urn:x" loses both prefixes and
    // becomes "x".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// Every zone of the system's database, read once per process.
const std::vector<std::pair<std::string, ZoneInfo>>& all_zones() {
    // A static local is initialised once even under concurrent first calls, so the zone files are
    // read a single time.
    static const auto zones = [] {
        std::vector<std::pair<std::string, ZoneInfo>> out;
        for (auto& name : zone_names()) {
            try {
                out.emplace_back(name, ZoneInfo::load(ZONEINFO_DIR / name));
            } catch (const Error&) {
                // A damaged zone file cannot match any offset.
            }
        }
        return out;
    }();
    return zones;
}

std::string find_timezone_id(int offset_minutes, const DateTime& date) {
    static constexpr std::array<std::string_view, 7> regions = {"America", "Europe",  "Asia",      "Australia",
                                                                "Africa",  "Pacific", "Antarctica"};
    auto priority = [](const std::string& name) {
        auto it = std::find_if(regions.begin(), regions.end(), [&](auto r) { return name.starts_with(r); });
        return it - regions.begin();
    };
    // The wall-clock reading is taken as a moment in UTC.
    auto moment = std::chrono::floor<std::chrono::seconds>(date.wall).time_since_epoch().count();
    std::vector<std::string> matches;
    for (const auto& [name, zone] : all_zones()) {
        if (zone.utc_offset(moment) == std::chrono::minutes(offset_minutes)) matches.push_back(name);
    }
    // The fallback for an offset that no loaded zone has at that moment.
    if (matches.empty()) return "America/New_York";
    // zone_names returns names sorted, and a stable sort on rank alone keeps that order within a
    // region; "Etc/GMT+5" ranks 7, after all seven regions.
    std::stable_sort(matches.begin(), matches.end(),
                     [&](const auto& a, const auto& b) { return priority(a) < priority(b); });
    return matches.front();
}

}  // namespace

const Uuid INVALID_UUID{};

Uuid to_uuid(const Uuid& value) { return value; }

Uuid to_uuid(std::string_view text) {
    std::string hex(text);
    remove_all(hex, "urn:");
    remove_all(hex, "uuid:");
    auto first = hex.find_first_not_of("{}");
    // Any number of braces is trimmed, only at the ends; text of braces alone becomes empty and
    // fails the length check.
    hex = first == std::string::npos ? std::string() : hex.substr(first, hex.find_last_not_of("{}") - first + 1);
    remove_all(hex, "-");
    if (hex.size() == 32) {
        // Dashes are inserted from the rightmost position down so each insert leaves the earlier
        // offsets intact, giving the 8-4-4-4-12 form; a non-hex digit still fails in
        // parse_canonical.
        hex.insert(20, "-").insert(16, "-").insert(12, "-").insert(8, "-");
        if (auto u = Uuid::parse_canonical(hex)) return *u;
    }
    throw ValueError("badly formed hexadecimal UUID string");
}

Uuid to_uuid_json(const nlohmann::ordered_json& value) {
    if (!value.is_string()) throw TypeError(std::string("a UUID must be given as text, not as ") + value.type_name());
    return to_uuid(value.get_ref<const std::string&>());
}

std::optional<Uuid> to_uuid_or_none(const std::optional<Uuid>& value) { return value; }

std::optional<Uuid> to_uuid_or_none(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return to_uuid(*text);
}

std::optional<Uuid> to_uuid_or_none(std::nullopt_t) { return std::nullopt; }

std::optional<Uuid> to_uuid_or_none_json(const nlohmann::ordered_json& value) {
    if (value.is_null()) return std::nullopt;
    return to_uuid_json(value);
}

Uuid derive_uuid(const Uuid& original_uuid, std::string_view salt) { return uuid5(original_uuid, salt); }

Uuid str_to_uuid(std::string_view text) {
    auto d = digest(sha256_algorithm(), {text});
    Uuid u;
    std::copy_n(d.begin(), u.bytes.size(), u.bytes.begin());
    return u;
}

Uuid uuid4() {
    Uuid u;
    random_bytes(u.bytes.data(), u.bytes.size());
    // Version nibble 4 goes in byte 6 and the variant bits 10 at the top of byte 8.
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

std::string offset_in_minutes_to_timezone_id(int offset_minutes, const std::optional<DateTime>& date) {
    using Key = std::tuple<int, bool, std::int64_t, std::optional<std::int64_t>>;
    static std::mutex mutex;
    static std::map<Key, std::string> remembered;
    // The key separates calls without a date from a date at epoch zero, and dates with the same
    // wall time but different offsets.
    Key key{offset_minutes, date.has_value(), date ? date->wall.time_since_epoch().count() : 0,
            date && date->offset ? std::optional(date->offset->count()) : std::nullopt};
    // The lock covers the search too, so each key is computed once; all calls without a date share
    // one key and keep the first call's answer.
    std::lock_guard lock(mutex);
    auto it = remembered.find(key);
    if (it == remembered.end()) {
        it = remembered.emplace(key, find_timezone_id(offset_minutes, date ? *date : DateTime::now_local())).first;
    }
    return it->second;
}

}  // namespace utils
