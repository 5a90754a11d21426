/*
 * Builds, reads and writes DateTime values. from_civil is the validating constructor that parse,
 * now_local and min go through. now_utc skips it and relabels the system clock's count as a wall
 * reading. append_iso formats into a fixed stack buffer, and parse accepts the same shape back.
 * The read_int and expect helpers advance a shared position and return false instead of throwing,
 * so parse reports one message for any mismatch.
 */
#include "utils/datetime.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>

#include "utils/error.h"

namespace utils {
namespace {

using namespace std::chrono;

// Reads exactly `digits` characters at pos. An early stop such as "2a" fails the end check, and
// pos moves only on success.
bool read_int(std::string_view text, std::size_t& pos, std::size_t digits, int& out) {
    if (pos + digits > text.size()) return false;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + digits, out);
    if (ec != std::errc() || end != text.data() + pos + digits) return false;
    pos += digits;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

DateTime DateTime::from_civil(int year, unsigned month, unsigned day, int hour, int minute, int second,
                              int microsecond, std::optional<seconds> offset) {
    // ok() refuses impossible dates such as February 30 or month 13. The time fields are
    // range-checked by hand, so second 60 is refused.
    year_month_day ymd{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    if (!ymd.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        microsecond < 0 || microsecond > 999999) {
        throw ValueError("invalid date or time");
    }
    DateTime dt;
    // The offset is stored next to the wall reading, not subtracted: 10:00+02:00 keeps wall 10:00.
    dt.wall = local_days(ymd) + hours(hour) + minutes(minute) + seconds(second) + microseconds(microsecond);
    dt.offset = offset;
    return dt;
}

DateTime DateTime::min() { return from_civil(1, 1, 1); }

DateTime DateTime::now_local() {
    auto now = time_point_cast<microseconds>(system_clock::now());
    std::time_t t = system_clock::to_time_t(time_point_cast<seconds>(now));
    std::tm tm{};
    localtime_r(&t, &tm);
    // For instants before the epoch the sub-second remainder is negative. For example, -300000
    // plus 1000000 gives 700000.
    auto micros = static_cast<int>((now.time_since_epoch() % seconds(1)).count());
    if (micros < 0) micros += 1000000;
    return from_civil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
                      tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
}

DateTime DateTime::now_utc() {
    DateTime dt;
    // The system clock counts time since the epoch, so relabelling its count as local_time gives
    // the UTC wall reading without a zone lookup.
    dt.wall = local_time<microseconds>(time_point_cast<microseconds>(system_clock::now()).time_since_epoch());
    return dt;
}

std::string DateTime::iso() const {
    std::string out;
    append_iso(out);
    return out;
}

void DateTime::append_iso(std::string& out) const {
    auto day = floor<days>(wall);
    year_month_day ymd{day};
    hh_mm_ss<microseconds> tod{wall - day};
    int year = static_cast<int>(ymd.year());
    auto us = static_cast<int>(tod.subseconds().count());
    // "YYYY-MM-DDTHH:MM:SS" then ".ffffff" when there are microseconds;
    // years outside 0..9999 take the general path.
    char buf[64];
    std::size_t n = 0;
    auto put = [&](int value, int digits) {
        // Writes the digits right to left with zero padding: put(7, 2) gives "07".
        for (int i = digits - 1; i >= 0; --i, value /= 10) buf[n + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        n += static_cast<std::size_t>(digits);
    };
    auto sep = [&](char c) { buf[n++] = c; };
    if (year >= 0 && year <= 9999) {
        put(year, 4);
    } else {
        // snprintf returns the length written: year -1 gives "-001" and year 10000 gives "10000".
        n = static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%04d", year));
    }
    sep('-'), put(static_cast<int>(static_cast<unsigned>(ymd.month())), 2);
    sep('-'), put(static_cast<int>(static_cast<unsigned>(ymd.day())), 2);
    sep('T'), put(static_cast<int>(tod.hours().count()), 2);
    sep(':'), put(static_cast<int>(tod.minutes().count()), 2);
    sep(':'), put(static_cast<int>(tod.seconds().count()), 2);
    // The fraction is written only when nonzero, always as six digits: 500000 microseconds gives
    // ".500000".
    if (us != 0) sep('.'), put(us, 6);
    if (offset) {
        auto total = offset->count();
        sep(total < 0 ? '-' : '+');
        if (total < 0) total = -total;
        auto hours = static_cast<int>(total / 3600);
        // Hours of 100 or more take as many digits as they need instead of two.
        put(hours, hours < 100 ? 2 : static_cast<int>(std::to_string(hours).size()));
        sep(':'), put(static_cast<int>(total / 60 % 60), 2);
        // Seconds appear only when nonzero: an offset of 19800 prints "+05:30", and 3723 prints
        // "+01:02:03".
        if (total % 60 != 0) sep(':'), put(static_cast<int>(total % 60), 2);
    }
    out.append(buf, n);
}

DateTime DateTime::parse(std::string_view text) {
    std::size_t pos = 0;
    int y, mo, d, h, mi, s, us = 0;
    // Declared to return DateTime so `return bad();` type-checks; it throws every time.
    auto bad = [&]() -> DateTime { throw ValueError("unsupported timestamp value: " + std::string(text)); };
    if (!read_int(text, pos, 4, y) || !expect(text, pos, '-') || !read_int(text, pos, 2, mo) ||
        !expect(text, pos, '-') || !read_int(text, pos, 2, d) || !(expect(text, pos, ' ') || expect(text, pos, 'T')) ||
        !read_int(text, pos, 2, h) || !expect(text, pos, ':') || !read_int(text, pos, 2, mi) ||
        !expect(text, pos, ':') || !read_int(text, pos, 2, s)) {
        return bad();
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        std::size_t len = pos - start;
        if (len == 0 || len > 6) return bad();
        std::from_chars(text.data() + start, text.data() + pos, us);
        // A short fraction is scaled to microseconds: ".5" reads 5, which becomes 500000.
        for (std::size_t i = len; i < 6; ++i) us *= 10;
    }
    std::optional<seconds> offset;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0, os = 0;
        if (!read_int(text, pos, 2, oh)) return bad();
        // Minutes and seconds are each optional, but a colon must be followed by two digits. "+05"
        // gives 18000 seconds and "-05:30" gives -19800.
        if (pos < text.size() && text[pos] == ':' && !(++pos, read_int(text, pos, 2, om))) return bad();
        if (pos < text.size() && text[pos] == ':' && !(++pos, read_int(text, pos, 2, os))) return bad();
        offset = seconds(sign * (oh * 3600 + om * 60 + os));
    }
    // Any trailing text, such as " UTC", rejects the whole value.
    if (pos != text.size()) return bad();
    return from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), h, mi, s, us, offset);
}

}  // namespace utils
