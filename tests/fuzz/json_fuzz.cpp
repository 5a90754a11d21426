// JSON reading (the licence file, stored documents) and writing back.
#include "fuzz/fuzz.h"
#include "utils/error.h"
#include "utils/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    utils::Json value;
    try {
        value = utils::parse_json(fuzz::text(data, size));
    } catch (const utils::ValueError&) {
        return 0;
    }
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
