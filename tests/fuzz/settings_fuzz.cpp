// The settings file grammar on any text.
#include "exporter/settings.h"
#include "fuzz/fuzz.h"
#include "utils/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto dict = exporter::parse_settings_text(fuzz::text(data, size));
    for (const auto& [key, value] : dict) {
        fuzz::expect(key.find('=') == std::string::npos, "a key holds no '='");
        fuzz::expect(key.find_first_of("\r\n") == std::string::npos, "a key holds no line end");
        fuzz::expect(value.find_first_of("\r\n") == std::string::npos, "a value holds no line end");
    }
    try {
        exporter::parse_settings(dict);
    } catch (const utils::KeyError&) {
    }
    return 0;
}
