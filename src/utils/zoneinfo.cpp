/*
 * ZoneInfo::load reads a TZif file into ascending transition times with the offset each starts,
 * offsets for before the first and after the last transition, and an optional daylight rule from
 * the version 2+ footer; utc_offset chooses among these for a UTC second. Reader gives big-endian
 * reads that throw ValueError at the end of the data, RuleParser turns the footer into a Rule, and
 * RuleDay::local_epoch gives a rule day's local seconds in a year.
 */
#include "utils/zoneinfo.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>

#include "utils/error.h"
#include "utils/fs.h"

namespace utils {
namespace {

using namespace std::chrono;

[[noreturn]] void malformed(const std::filesystem::path& file) {
    throw ValueError("Invalid TZif file: " + file.string());
}

// Reads big-endian integers from the file's bytes, failing at its end.
class Reader {
public:
    Reader(std::string_view data, const std::filesystem::path& file) : data_(data), file_(file) {}

    // pos_ never passes the data size, so the subtraction cannot wrap; a read past the end throws
    // rather than returning short data.
    std::string_view take(std::size_t n) {
        if (data_.size() - pos_ < n) malformed(file_);
        auto out = data_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    std::int64_t integer(std::size_t size) {
        auto bytes = take(size);
        std::uint64_t v = 0;
        for (char c : bytes) v = v << 8 | static_cast<unsigned char>(c);
        // Fields under 8 bytes are sign-extended: FF FF FF FE reads as 0xFFFFFFFE, top bit set,
        // and minus 2^32 gives -2.
        if (size < 8 && (v >> (size * 8 - 1)) != 0) v -= std::uint64_t{1} << (size * 8);  // sign
        return static_cast<std::int64_t>(v);
    }
    std::string_view rest() const { return data_.substr(pos_); }

private:
    std::string_view data_;
    const std::filesystem::path& file_;
    std::size_t pos_ = 0;
};

struct Header {
    int version;
    std::size_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

Header read_header(Reader& in, const std::filesystem::path& file) {
    if (in.take(4) != "TZif") malformed(file);
    char v = in.take(1)[0];
    in.take(15);
    // A NUL version byte means version 1 and a digit character its value, so '2' gives 2; the 15
    // bytes before the counts are skipped unread.
    Header h{v == '\0' ? 1 : v - '0', 0, 0, 0, 0, 0, 0};
    for (std::size_t* count : {&h.isutcnt, &h.isstdcnt, &h.leapcnt, &h.timecnt, &h.typecnt, &h.charcnt}) {
        auto n = in.integer(4);
        if (n < 0) malformed(file);
        *count = static_cast<std::size_t>(n);
    }
    return h;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to the day before 1 January of `year`.
std::int64_t days_before_year(int year) {
    // For 1970 this gives 0 - 1 = -1, so adding the one-based J1 lands on day 0, 1 January 1970.
    return sys_days(std::chrono::year(year) / January / 1).time_since_epoch().count() - 1;
}

// Parses a footer rule ("std offset [dst [offset] ,start[/time],end[/time]]")
// as Python's zoneinfo does; absent when it is malformed.
class RuleParser {
public:
    explicit RuleParser(std::string_view text) : text_(text) {}

    std::optional<ZoneInfo::Rule> parse() {
        ZoneInfo::Rule rule;
        auto comma = text_.find(',');
        std::string_view head = text_.substr(0, comma);
        std::size_t pos = 0;
        if (!abbreviation(head, pos, true)) return std::nullopt;
        if (pos == head.size()) return comma == std::string_view::npos ? std::optional(rule) : std::nullopt;
        auto std_offset = offset(head, pos);
        if (!std_offset) return std::nullopt;
        rule.std_offset = *std_offset;
        if (pos == head.size()) return comma == std::string_view::npos ? std::optional(rule) : std::nullopt;
        if (!abbreviation(head, pos, false)) return std::nullopt;
        // Daylight defaults to an hour ahead of standard, so "EST5EDT" gets -18000 + 3600 =
        // -14400; a daylight name also needs both rule days, so "EST5EDT" alone is refused.
        rule.dst_offset = rule.std_offset + 3600;
        if (pos != head.size()) {
            auto dst_offset = offset(head, pos);
            if (!dst_offset || pos != head.size()) return std::nullopt;
            rule.dst_offset = *dst_offset;
        }
        if (comma == std::string_view::npos) return std::nullopt;
        std::string_view days = text_.substr(comma + 1);
        auto second = days.find(',');
        if (second == std::string_view::npos) return std::nullopt;
        auto start = rule_day(days.substr(0, second));
        auto end = rule_day(days.substr(second + 1));
        if (!start || !end) return std::nullopt;
        rule.start = *start;
        rule.end = *end;
        return rule;
    }

private:
    // A quoted <...> name must be non-empty and hold only letters, digits, '+' and '-'; an
    // unquoted name runs up to a digit, sign, ':' or '.', the standard one also up to '<', and
    // must not be empty.
    static bool abbreviation(std::string_view s, std::size_t& pos, bool standard) {
        if (pos < s.size() && s[pos] == '<') {
            auto close = s.find('>', pos);
            if (close == std::string_view::npos || close == pos + 1) return false;
            for (auto i = pos + 1; i < close; ++i) {
                if (!std::isalnum(static_cast<unsigned char>(s[i])) && s[i] != '+' && s[i] != '-') return false;
            }
            pos = close + 1;
            return true;
        }
        std::string_view stops = standard ? "<0123456789:.+-" : "0123456789:.+-";
        auto start = pos;
        while (pos < s.size() && stops.find(s[pos]) == std::string_view::npos) ++pos;
        return pos > start;
    }

    static bool digits(std::string_view s, std::size_t& pos, std::size_t min, std::size_t max, int& out) {
        std::size_t n = 0;
        while (pos + n < s.size() && n < max && std::isdigit(static_cast<unsigned char>(s[pos + n]))) ++n;
        if (n < min) return false;
        std::from_chars(s.data() + pos, s.data() + pos + n, out);
        pos += n;
        return true;
    }

    // [+-]hh[:mm[:ss]], hours west of UTC; returns seconds east of UTC.
    static std::optional<std::int32_t> offset(std::string_view s, std::size_t& pos) {
        // POSIX offsets count west of UTC, so '-' means east while '+' or no sign means west: "5"
        // gives -18000 and "-5:30" gives 19800.
        bool east = pos < s.size() && s[pos] == '-';
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
        int h = 0, m = 0, sec = 0;
        if (!digits(s, pos, 1, 2, h)) return std::nullopt;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!digits(s, pos, 2, 2, m)) return std::nullopt;
            if (pos < s.size() && s[pos] == ':' && (++pos, !digits(s, pos, 2, 2, sec))) return std::nullopt;
        }
        std::int32_t total = h * 3600 + m * 60 + sec;
        // 24 hours or more is refused: "24" gives 86400 and fails, while "23:59:59" gives 86399
        // and passes.
        if (total >= 86400) return std::nullopt;
        return east ? total : -total;
    }

    static std::optional<int> integer(std::string_view s) {
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        int v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
        return v;
    }

    // Mm.w.d, Jn or n, with an optional "/time" of up to three signed parts.
    static std::optional<ZoneInfo::RuleDay> rule_day(std::string_view s) {
        ZoneInfo::RuleDay day;
        auto slash = s.find('/');
        std::string_view date = s.substr(0, slash);
        if (date.starts_with('M')) {
            // M with a one- or two-digit month and ".w.d" is 6 or 7 characters, so exactly four
            // must remain after the month.
            if (date.size() < 6 || date.size() > 7) return std::nullopt;
            std::size_t pos = 1;
            if (!digits(date, pos, 1, 2, day.month) || date.size() - pos != 4 || date[pos] != '.') return std::nullopt;
            day.week = date[pos + 1] - '0';
            day.weekday = date[pos + 3] - '0';
            if (!std::isdigit(static_cast<unsigned char>(date[pos + 1])) ||
                !std::isdigit(static_cast<unsigned char>(date[pos + 3])) || day.month < 1 || day.month > 12 ||
                day.week < 1 || day.week > 5 || day.weekday > 6) {
                return std::nullopt;
            }
        } else {
            bool julian = date.starts_with('J');
            day.kind = julian ? ZoneInfo::RuleDay::Kind::julian : ZoneInfo::RuleDay::Kind::zero_based;
            auto n = integer(julian ? date.substr(1) : date);
            if (!n || *n < (julian ? 1 : 0) || *n > 365) return std::nullopt;
            day.day = *n;
        }
        if (slash == std::string_view::npos) return day;
        std::string_view time = s.substr(slash + 1);
        // Up to three signed parts, weighted by hours, minutes and seconds: "2:30" gives 2*3600 +
        // 30*60 = 9000; a fourth part is refused.
        std::int64_t scale = 3600;
        day.time = 0;
        for (int part = 0; part < 3 && scale >= 1; ++part, scale /= 60) {
            auto colon = time.find(':');
            auto v = integer(time.substr(0, colon));
            if (!v) return std::nullopt;
            day.time += *v * scale;
            if (colon == std::string_view::npos) return day;
            time = time.substr(colon + 1);
        }
        return std::nullopt;
    }

    std::string_view text_;
};

}  // namespace

std::int64_t ZoneInfo::RuleDay::local_epoch(int year) const {
    std::int64_t days;
    if (kind == Kind::month_week_day) {
        auto first = sys_days(std::chrono::year(year) / std::chrono::month(month) / 1);
        int first_weekday = static_cast<int>(std::chrono::weekday(first).c_encoding());  // Sunday = 0
        // The first wanted weekday is counted from the weekday of the month's first day: M3.2.0 in
        // a year whose 1 March is a Wednesday (3) gives (0 - 3 + 7) % 7 + 1 = 5, plus 7 for week
        // 2, so 12 March; a fifth week past the month's end then steps back seven days to the last
        // such weekday.
        int day_of_month = (weekday - first_weekday + 7) % 7 + 1 + (week - 1) * 7;
        auto month_days = (std::chrono::year(year) / std::chrono::month(month) / std::chrono::last).day();
        if (day_of_month > static_cast<int>(static_cast<unsigned>(month_days))) day_of_month -= 7;
        days = first.time_since_epoch().count() + day_of_month - 1;
    } else {
        // Counted from the day before 1 January, as Python's zoneinfo counts.
        days = days_before_year(year) + day + (kind == Kind::julian && day >= 59 && is_leap(year) ? 1 : 0);
    }
    return days * 86400 + time;
}

ZoneInfo ZoneInfo::load(const std::filesystem::path& file) {
    std::string data = read_file(file);
    Reader in(data, file);
    Header h = read_header(in, file);
    // Version 1 stores 4-byte times; from version 2 a second header repeats the data with 8-byte
    // times.
    std::size_t time_size = 4;
    if (h.version >= 2) {
        // Skip the 32-bit part; the 64-bit part follows with its own header.
        in.take(h.timecnt * 5 + h.typecnt * 6 + h.charcnt + h.leapcnt * 8 + h.isstdcnt + h.isutcnt);
        h = read_header(in, file);
        time_size = 8;
    }
    if (h.typecnt == 0) malformed(file);
    ZoneInfo zone;
    for (std::size_t i = 0; i < h.timecnt; ++i) zone.transitions_.push_back(in.integer(time_size));
    std::vector<std::size_t> type_of_transition;
    // Type indexes are single unsigned bytes, so & 0xFF undoes the sign extension of integer(1);
    // each index is checked against typecnt below before use.
    for (std::size_t i = 0; i < h.timecnt; ++i) type_of_transition.push_back(static_cast<std::size_t>(in.integer(1) & 0xFF));
    std::vector<std::int32_t> type_offsets;
    std::vector<bool> type_is_dst;
    for (std::size_t i = 0; i < h.typecnt; ++i) {
        type_offsets.push_back(static_cast<std::int32_t>(in.integer(4)));
        type_is_dst.push_back(in.integer(1) != 0);
        in.take(1);  // abbreviation index
    }
    for (std::size_t type : type_of_transition) {
        if (type >= h.typecnt) malformed(file);
        zone.offsets_.push_back(type_offsets[type]);
    }
    // utc_offset binary-searches these times, so they must be ascending; equal neighbours pass.
    if (!std::is_sorted(zone.transitions_.begin(), zone.transitions_.end())) malformed(file);

    // Before the first transition: the first standard-time type.
    auto standard = std::find(type_is_dst.begin(), type_is_dst.end(), false);
    // If every type is daylight time, the first transition's offset is used, or 0 when there are
    // none.
    zone.before_ = standard != type_is_dst.end() ? type_offsets[static_cast<std::size_t>(standard - type_is_dst.begin())]
                                                 : (zone.offsets_.empty() ? 0 : zone.offsets_.front());
    zone.after_ = zone.offsets_.empty() ? type_offsets.back() : zone.offsets_.back();
    if (h.version >= 2) {
        // Skips the rest of the 64-bit block (characters, 12-byte leap records and indicators),
        // leaving the footer line between two newlines.
        in.take(h.charcnt + h.leapcnt * 12 + h.isstdcnt + h.isutcnt);
        std::string_view footer = in.rest();
        if (!footer.starts_with('\n')) malformed(file);
        footer.remove_prefix(1);
        auto end = footer.find('\n');
        if (end == std::string_view::npos) malformed(file);
        footer = footer.substr(0, end);
        if (!footer.empty()) {
            auto rule = RuleParser(footer).parse();
            if (!rule) malformed(file);
            // A rule with daylight saving takes over times past the last transition; a fixed one
            // only replaces after_.
            if (rule->dst_offset) {
                zone.rule_ = rule;
            } else {
                zone.after_ = rule->std_offset;
            }
        }
    }
    return zone;
}

std::chrono::seconds ZoneInfo::utc_offset(std::int64_t utc) const {
    const auto& t = transitions_;
    std::int32_t offset;
    if (!t.empty() && utc < t.front()) {
        offset = before_;
    } else if ((t.empty() || utc > t.back()) && rule_) {
        int year = static_cast<int>(year_month_day(sys_days(floor<days>(sys_seconds(seconds(utc))))).year());
        // Each change is a local time turned into UTC with the offset in force before it: 2:00
        // local at std_offset -18000 is 7:00 UTC.
        std::int64_t start = rule_->start.local_epoch(year) - rule_->std_offset;
        std::int64_t end = rule_->end.local_epoch(year) - *rule_->dst_offset;
        // When end falls before start in the year, daylight time wraps across New Year, so it is
        // everything outside [end, start).
        bool dst = start < end ? (start <= utc && utc < end) : !(end <= utc && utc < start);
        offset = dst ? *rule_->dst_offset : rule_->std_offset;
    } else if (t.empty()) {
        offset = after_;
    } else if (t.size() > 1 && utc >= t[1]) {
        offset = offsets_[static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), utc) - t.begin()) - 1];
    } else if (utc > t.back()) {
        offset = after_;
    } else {
        offset = offsets_.front();
    }
    return std::chrono::seconds(offset);
}

std::vector<std::string> zone_names(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        std::error_code type_ec;
        if (entry.is_directory(type_ec)) {
            auto top = it.depth() == 0 ? entry.path().filename() : fs::path();
            // Only the top-level posix and right directories are skipped; directories of those
            // names deeper down are still walked.
            if (top == "posix" || top == "right") it.disable_recursion_pending();
            continue;
        }
        // Names are relative to root with '/' separators, e.g. "Europe/Paris"; only files starting
        // with the TZif magic count.
        std::string name = entry.path().lexically_relative(root).generic_string();
        if (name == "posixrules") continue;
        char magic[4];
        try {
            File f = File::open_read(entry.path());
            if (f.read(magic, sizeof magic) != sizeof magic || std::memcmp(magic, "TZif", 4) != 0) continue;
        } catch (const OSError&) {
            continue;  // a broken link or an unreadable file is no zone
        }
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace utils
