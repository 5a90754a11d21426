#pragma once
// Checks of the PEM text layout that the key files must follow.
#include <string>
#include <vector>

namespace test {

// The text cut at every "\n".
std::vector<std::string> split_lines(const std::string& text);

// Expects "-----BEGIN {label}-----", base64 lines of 64 characters (the last
// one 1 to 64), "-----END {label}-----", "\n" line ends and none after the
// closing marker.
void expect_pem_shape(const std::string& pem, const std::string& label);

}  // namespace test
