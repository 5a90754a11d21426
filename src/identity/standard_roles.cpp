/*
 * Maps the scanner's five standard role names to platform role names through a fixed table built
 * once on first use. get_platform_role looks a name up there and throws for any other.
 */
#include "identity/standard_roles.h"

#include "utils/error.h"

namespace identity {

const std::map<std::string, std::string>& standard_role_map() {
    static const std::map<std::string, std::string> map = {
        {"System Administrator", "Owner"},    {"Platform Administrator", "Administrator"},
        {"AppSec Admin", "Security Manager"}, {"AppSec User", "Security Analyst"},
        {"Report Viewer", "Viewer"},
    };
    return map;
}

// Matching is exact and case-sensitive, so "appsec user" fails.
const std::string& get_platform_role(const std::string& role_name) {
    auto it = standard_role_map().find(role_name);
    if (it == standard_role_map().end()) {
        throw utils::ValueError("Role '" + role_name + "' not found in standard role map.");
    }
    return it->second;
}

}  // namespace identity
