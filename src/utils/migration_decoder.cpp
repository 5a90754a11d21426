/*
 * Turns JSON texts back into typed values by reading them: a text that parses as a UUID, an ISO
 * 8601 date or date and time, or whitespace-separated hexadecimal pairs becomes that kind, tried
 * in that order. The ISO 8601 reader cuts the text where its date part ends, parses the calendar
 * or week date to a civil day, then the clock and an optional offset. Small digit-counting helpers
 * report failure as false or absent rather than throwing. decode_dict walks an object member by
 * member, recursing into maps and into maps held directly in lists, with a depth counter bounding
 * the recursion.
 */
#include "utils/migration_decoder.h"

#include <chrono>
#include <cstdlib>

#include "utils/error.h"
#include "utils/utils.h"

namespace utils {
namespace {

using namespace std::chrono;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `count` digits at `pos` as a number, advancing `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
    // On failure `pos` stays put, so callers can simply return absent.
    if (pos + count > text.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_digit(text[pos + i])) return false;
        out = out * 10 + (text[pos + i] - '0');
    }
    pos += count;
    return true;
}

// Where the date part of a date and time ends (the index of the separator).
std::size_t date_length(std::string_view text) {
    // Extended forms: 2024-01-02 ends at 10 and 2024-W01-2 at 10, but 2024-W01-10:00 ends at 8,
    // since a digit after the second dash starts the time.
    if (text[4] == '-') {
        if (text[5] != 'W') return 10;
        if (text.size() > 8 && text[8] == '-') return text.size() > 10 && is_digit(text[10]) ? 8 : 10;
        return 8;
    }
    // Basic forms: 20240102 ends at 8, and a basic week date is 7 long (2024W01) or 8 long
    // (2024W012).
    if (text[4] != 'W') return 8;
    std::size_t end = 7;
    while (end < text.size() && is_digit(text[end])) ++end;
    // Nine or more digits mean the separator is a digit too; time digits come in pairs, so an even
    // end gives 7: 2024W01210 splits as 2024W01, separator 2, time 10.
    if (end < 9) return end;
    return end % 2 == 0 ? 7 : 8;
}

// The Monday-based ISO week date as a civil day.
std::optional<local_days> week_date(int year, int week, int weekday) {
    if (week < 1 || week > 53 || weekday < 1 || weekday > 7) return std::nullopt;
    // Week 1 is the Monday-based week holding January 4; in 2024 that day is a Thursday (encoding
    // 4), so week 1 starts January 1 and 2024-W01-2 is January 2.
    local_days jan4{std::chrono::year(year) / January / 4};
    local_days week1 = jan4 - days(std::chrono::weekday(jan4).iso_encoding() - 1);
    // Week 53 exists only if next year's week 1 starts more than 52 weeks later; for 2024 it
    // starts December 30, exactly 52 weeks on, so 2024-W53 is absent.
    if (week == 53) {
        local_days next_week1{std::chrono::year(year + 1) / January / 4};
        next_week1 -= days(std::chrono::weekday(next_week1).iso_encoding() - 1);
        if (week1 + weeks(52) >= next_week1) return std::nullopt;
    }
    return week1 + weeks(week - 1) + days(weekday - 1);
}

std::optional<local_days> parse_date(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, week = 0, weekday = 1;
    if (!digits(text, pos, 4, year)) return std::nullopt;
    // The dash after the year fixes the form for the rest, so the mixed 2024-0102 and 202401-02
    // are both absent.
    bool extended = pos < text.size() && text[pos] == '-';
    if (extended) ++pos;
    if (pos < text.size() && text[pos] == 'W') {
        ++pos;
        if (!digits(text, pos, 2, week)) return std::nullopt;
        // With no weekday given, it stays Monday (1).
        if (pos < text.size()) {
            if (extended && text[pos++] != '-') return std::nullopt;
            if (!digits(text, pos, 1, weekday)) return std::nullopt;
        }
        if (pos != text.size() || year < 1) return std::nullopt;
        return week_date(year, week, weekday);
    }
    if (!digits(text, pos, 2, month)) return std::nullopt;
    if (extended && (pos >= text.size() || text[pos++] != '-')) return std::nullopt;
    if (!digits(text, pos, 2, day) || pos != text.size()) return std::nullopt;
    year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                       std::chrono::day(static_cast<unsigned>(day))};
    // ok() refuses impossible days such as 2023-02-29 or month 13; year 0000 is refused here as
    // for week dates.
    if (year < 1 || !ymd.ok()) return std::nullopt;
    return local_days(ymd);
}

// HH[:MM[:SS[.f]]] or HH[MM[SS[.f]]] into its four parts; the fraction in
// microseconds, digits beyond the sixth dropped.
bool parse_clock(std::string_view text, int parts[4], bool fraction_allowed) {
    std::size_t pos = 0;
    bool separated = false;
    for (int i = 0; i < 3; ++i) {
        if (!digits(text, pos, 2, parts[i])) return false;
        if (pos == text.size() || i == 2) break;
        if (i == 0) separated = text[pos] == ':';
        if (separated) {
            if (text[pos] != ':') return false;
            ++pos;
        } else if (!is_digit(text[pos])) {
            break;
        }
    }
    if (pos == text.size()) return true;
    // Both '.' and ',' mark a fraction, which needs at least one digit.
    if (!fraction_allowed || (text[pos] != '.' && text[pos] != ',')) return false;
    ++pos;
    if (pos == text.size()) return false;
    int fraction = 0, scale = 1000000;
    for (std::size_t i = pos; i < text.size(); ++i) {
        if (!is_digit(text[i])) return false;
        if (i - pos < 6) {
            fraction = fraction * 10 + (text[i] - '0');
            scale /= 10;
        }
    }
    // scale ends as ten to the power of the missing digits: .5 gives 5 × 100000 = 500000
    // microseconds; .1234567 keeps 123456, the seventh digit dropped, not rounded.
    parts[3] = fraction * scale;
    return true;
}

std::optional<seconds> parse_offset(std::string_view text) {
    if (text == "Z") return seconds(0);
    // Z, or a sign followed by HH, HHMM, HH:MM or a form with seconds; four characters such as
    // +053 are refused.
    if (text.size() < 3 || text.size() == 4 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
    int parts[4] = {0, 0, 0, 0};
    if (!parse_clock(text.substr(1), parts, false) || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    seconds offset = hours(parts[0]) + minutes(parts[1]) + seconds(parts[2]);
    // Offsets of 24 hours or more are refused; -05:30 gives -19800 seconds.
    if (offset >= hours(24)) return std::nullopt;
    return text[0] == '-' ? -offset : offset;
}

std::optional<Bytes> parse_hex_pairs(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::string hex;
    for (std::size_t i = 0; i < text.size();) {
        if (is_space(text[i])) {
            ++i;
            continue;
        }
        // A pair is two adjacent non-space characters: 0a 1b joins to 0a1b, while 0 a1b is absent.
        // Bytes::from_hex decides whether they are hexadecimal.
        if (i + 1 >= text.size() || is_space(text[i + 1])) return std::nullopt;
        hex.append(text.substr(i, 2));
        i += 2;
    }
    return Bytes::from_hex(hex);
}

}  // namespace

std::optional<DateTime> parse_iso8601(std::string_view text) {
    // date_length indexes characters 4 and 5, so shorter texts are refused first.
    if (text.size() < 7) return std::nullopt;
    std::size_t date_end = date_length(text);
    // date_length can point past the end, hence the clamp: 2024-01 gets length 10, is parsed whole
    // and fails for lack of a day.
    auto day = parse_date(text.substr(0, std::min(date_end, text.size())));
    if (!day) return std::nullopt;
    DateTime out;
    out.wall = *day;
    // A date alone is midnight with no offset.
    if (date_end >= text.size()) return out;
    // The character at date_end is the separator and is never checked.
    std::string_view time = text.substr(date_end + 1);
    // The zone starts at the first Z, + or -, none of which a clock contains.
    std::size_t zone = time.find_first_of("Z+-");
    int parts[4] = {0, 0, 0, 0};
    if (time.empty() || !parse_clock(time.substr(0, zone), parts, true)) return std::nullopt;
    // 24:00 and a 60th second are refused.
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    if (zone != std::string_view::npos) {
        out.offset = parse_offset(time.substr(zone));
        if (!out.offset) return std::nullopt;
    }
    // The offset is only stored: 2024-01-02T10:30+01:00 keeps wall 10:30 with offset 3600 seconds.
    out.wall += hours(parts[0]) + minutes(parts[1]) + seconds(parts[2]) + microseconds(parts[3]);
    return out;
}

Decoded MigrationDecoder::decode_value(const Json& value) {
    if (!value.is_string()) return {value};
    const auto& text = value.get_ref<const std::string&>();
    try {
        // to_uuid signals a non-UUID with ValueError, which here only means: try the next kind.
        return {to_uuid(text)};
    } catch (const ValueError&) {
    }
    // Timestamps come before bytes: 20240102, also eight hex digits, becomes January 2, 2024,
    // while 12345678 (month 56) falls through to bytes.
    if (auto timestamp = parse_iso8601(text)) return {*timestamp};
    // Only texts of even length, whitespace counted, are tried as bytes; the empty text stays
    // text.
    if (!text.empty() && text.size() % 2 == 0) {
        if (auto bytes = parse_hex_pairs(text)) return {*bytes};
    }
    return {text};
}

Decoded MigrationDecoder::decode_dict(const Json& data) { return decode_dict(data, 0); }

Decoded MigrationDecoder::decode_dict(const Json& data, int depth) {
    if (!data.is_object()) return {data};
    // Only maps count: the outer map is depth 0, so 512 maps may nest and the 513th throws; lists
    // add no depth.
    if (depth >= MAX_DEPTH) throw ValueError("maps nested deeper than " + std::to_string(MAX_DEPTH) + " levels");
    DecodedMap out;
    for (const auto& [key, member] : data.items()) {
        if (member.is_object()) {
            out.push_back({key, decode_dict(member, depth + 1)});
        } else if (member.is_array()) {
            DecodedList list;
            for (const auto& element : member) {
                // Only maps directly in a list are decoded; a list inside a list stays JSON,
                // because decode_value returns non-texts unchanged.
                list.push_back(element.is_object() ? decode_dict(element, depth + 1) : decode_value(element));
            }
            out.push_back({key, Decoded{std::move(list)}});
        } else {
            out.push_back({key, decode_value(member)});
        }
    }
    return {std::move(out)};
}

}  // namespace utils
