#pragma once
// Base64 (standard alphabet, "=" padding).
#include <optional>
#include <string>
#include <string_view>

namespace utils {

// Decodes base64 text leniently: characters outside the alphabet are skipped
// and decoding stops at the first complete padding. Absent when the data
// characters do not close a group of four (wrong or missing padding).
std::optional<std::string> b64decode(std::string_view text);

}  // namespace utils
