#pragma once
#include <string_view>

namespace exporter {

// The program's version, printed by --version and in the banner.
inline constexpr std::string_view VERSION = "1.0.520";

}  // namespace exporter
