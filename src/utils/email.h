#pragma once
// Rewriting of e-mail addresses for the target platform.
#include <string>
#include <string_view>

namespace utils {

// The address in lower case. With `use_migrated_email_descriptor` the local
// part (before the first "@") also gets "+migrated", or "-migrated" when it
// already holds a "+"; an address without "@" then fails with ValueError.
std::string transform_email(std::string_view email, bool use_migrated_email_descriptor);

}  // namespace utils
