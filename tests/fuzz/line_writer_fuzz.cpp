// The JSON line writer: any text is written as printable ASCII that reads
// back to the same text, or refused; any double reads back to itself. The
// first byte picks the form.
#include <cmath>
#include <cstring>

#include "fuzz/fuzz.h"
#include "utils/error.h"
#include "utils/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view input = fuzz::text(data + 1, size - 1);
    std::string out;
    if (data[0] % 2 == 0) {
        try {
            utils::write_string(out, input);
        } catch (const utils::ValueError&) {
            return 0;  // not UTF-8
        }
        for (char c : out) fuzz::expect(c >= 0x20 && c < 0x7F, "the line is printable ASCII");
        fuzz::expect(utils::parse_json(out) == utils::Json(std::string(input)), "the text reads back");
        return 0;
    }
    double value = 0;
    if (input.size() < sizeof value) return 0;
    std::memcpy(&value, input.data(), sizeof value);
    utils::write_double(out, value);
    if (std::isnan(value) || std::isinf(value)) return 0;
    auto back = utils::parse_json(out);
    fuzz::expect(back.is_number_float() && back.get<double>() == value, "the double reads back to itself");
    fuzz::expect(std::signbit(back.get<double>()) == std::signbit(value), "the sign reads back");
    return 0;
}
