#pragma once
// Date with time of day, to the microsecond, optionally with a UTC offset.
// The wall-clock reading is kept as read; an offset is carried, never applied.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace utils {

struct DateTime {
    std::chrono::local_time<std::chrono::microseconds> wall{};
    std::optional<std::chrono::seconds> offset;  // east of UTC; absent = naive

    // ISO 8601: YYYY-MM-DDTHH:MM:SS[.ffffff][+HH:MM[:SS]]
    std::string iso() const;
    // Appends the text `iso()` gives.
    void append_iso(std::string& out) const;
    // The earliest representable value, 0001-01-01T00:00:00 without offset.
    static DateTime min();
    // The current local date and time, without offset.
    static DateTime now_local();
    // The current UTC date and time, without offset.
    static DateTime now_utc();
    // ISO 8601 text as `iso()` writes it, or the form PostgreSQL gives for
    // timestamp and timestamptz columns ("2024-01-02 03:04:05.5+05"): a "T"
    // or a blank between date and time, offsets with or without minutes;
    // fails with ValueError otherwise.
    static DateTime parse(std::string_view text);
    static DateTime from_civil(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                               int second = 0, int microsecond = 0,
                               std::optional<std::chrono::seconds> offset = std::nullopt);

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace utils
