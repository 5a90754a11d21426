// JSON reading (the licence file, stored documents) and writing back.
#include "fuzz/fuzz.h"
#include "support/same_json.h"
#include "utils/error.h"
#include "utils/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The quick parser accepts only what the standard one accepts, and
    // builds the same value.
    auto quick = utils::detail::parse_json_quickly(fuzz::text(data, size));
    utils::Json value;
    try {
        value = utils::detail::parse_json_standard(fuzz::text(data, size));
    } catch (const utils::ValueError&) {
        fuzz::expect(!quick, "the quick parser accepts only what the standard one accepts");
        return 0;
    }
    fuzz::expect(!quick || test::same_json(*quick, value), "the quick parser builds what the standard one builds");
    std::string line;
    try {
        line = utils::dumps(value);
    } catch (const utils::Error&) {
        return 0;  // text that is not UTF-8, numbers beyond the double range
    }
    // What was written reads back to the same line.
    fuzz::expect(utils::dumps(utils::parse_json(line)) == line, "a written line reads back unchanged");
    return 0;
}
