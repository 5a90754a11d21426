#pragma once
// The reverse of the record encoder. `decode_value` and `decode_dict` guess a
// value's kind from its text alone (a UUID, then an ISO 8601 date or date and
// time, then pairs of hexadecimal digits); `decode_to_dataclass` does not
// guess: it decodes each field of a record by its declared kind, so a text
// field keeps any text, and keeps JSON fields exactly as written.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "utils/decoder.h"
#include "utils/record.h"

namespace utils {

struct Decoded;
struct DecodedMember;
using DecodedList = std::vector<Decoded>;
// Member name to value, in the order of the JSON object. (A vector of a type
// declared here and defined below: a pair of an incomplete type cannot be an
// element of the variant for every compiler.)
using DecodedMap = std::vector<DecodedMember>;

// A decoded JSON value: numbers, truth values, null and undecoded lists or
// maps stay JSON; texts become text, UUID, timestamp or bytes.
struct Decoded {
    std::variant<Json, std::string, Uuid, DateTime, Bytes, DecodedList, DecodedMap> v;
    friend bool operator==(const Decoded&, const Decoded&) = default;
};

struct DecodedMember {
    std::string first;  // the member's name
    Decoded second;     // its value
    friend bool operator==(const DecodedMember&, const DecodedMember&) = default;
};

// ISO 8601 date or date and time: extended (2024-01-02) and basic (20240102)
// dates, week dates (2024-W01-2, 2024W012), any one character between date and
// time, times HH[:MM[:SS[.f]]] or HH[MM[SS[.f]]], an offset "Z" or +HH[:MM];
// a date alone is midnight. Absent when the text is not of that form.
std::optional<DateTime> parse_iso8601(std::string_view text);

class MigrationDecoder {
public:
    // A text becomes a UUID, a timestamp or bytes when it reads as one, in
    // that order; anything else is returned unchanged.
    static Decoded decode_value(const Json& value);
    // Every member decoded, maps recursively; list elements that are maps are
    // decoded as maps, others with `decode_value`. A non-map is returned as is.
    static Decoded decode_dict(const Json& data);
    // A record of type T from a JSON object, field by field by declared kind;
    // members that name no field are ignored and fields without a member keep
    // their defaults. A value that does not fit its field fails with
    // ValueError naming the field. For a T that is not a record, `data` as is.
    template <class T>
    static auto decode_to_dataclass(const Json& data) {
        if constexpr (Record<T>) {
            return decode<T>(data);
        } else {
            return data;
        }
    }

    // Deeper maps fail with ValueError instead of exhausting the stack.
    static constexpr int MAX_DEPTH = 512;

private:
    static Decoded decode_dict(const Json& data, int depth);
};

}  // namespace utils
