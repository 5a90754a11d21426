#pragma once
// Zones of the system's IANA time-zone database, read from their TZif files.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace utils {

// The UTC offsets of one zone as its TZif file gives them: the transitions of
// the file and the rule of its footer for the moments after them. Offsets are
// resolved the way Python's zoneinfo resolves them for a moment in UTC.
class ZoneInfo {
public:
    // Reads a TZif file; fails with ValueError when it is malformed.
    static ZoneInfo load(const std::filesystem::path& file);

    // The offset east of UTC in force at `utc` (seconds since 1970-01-01 UTC).
    std::chrono::seconds utc_offset(std::int64_t utc) const;

    // A day of the year in a footer rule, with the local time of day at which
    // the change happens.
    struct RuleDay {
        enum class Kind { month_week_day, julian, zero_based } kind = Kind::month_week_day;
        int month = 0, week = 0, weekday = 0;  // month_week_day
        int day = 0;                           // julian (1..365) and zero_based (0..365)
        std::int64_t time = 7200;              // seconds after local midnight

        // The moment of this day and time in `year`, counted in local seconds.
        std::int64_t local_epoch(int year) const;
    };
    // A footer rule: a standard offset and, with daylight-saving time, the
    // daylight offset with the days on which it starts and ends.
    struct Rule {
        std::int32_t std_offset = 0;
        std::optional<std::int32_t> dst_offset;
        RuleDay start, end;
    };

private:
    std::vector<std::int64_t> transitions_;  // ascending, seconds since the epoch
    std::vector<std::int32_t> offsets_;      // in force from the transition of the same index
    std::int32_t before_ = 0;                // in force before the first transition
    std::int32_t after_ = 0;                 // after the last one, when the footer has no DST
    std::optional<Rule> rule_;               // footer with DST
};

// The system's zone database.
inline const std::filesystem::path ZONEINFO_DIR = "/usr/share/zoneinfo";

// Names of every zone under `root`: the relative paths of its TZif files,
// without the posix/ and right/ copies and without posixrules, sorted.
std::vector<std::string> zone_names(const std::filesystem::path& root = ZONEINFO_DIR);

}  // namespace utils
