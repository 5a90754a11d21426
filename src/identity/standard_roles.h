#pragma once
// Translation of the scanner's standard roles into the platform's roles.
#include <map>
#include <string>

namespace identity {

// Source standard role name to platform role name.
const std::map<std::string, std::string>& standard_role_map();

// The platform role of a standard role; fails with ValueError "Role
// '{role_name}' not found in standard role map." for any other name.
const std::string& get_platform_role(const std::string& role_name);

}  // namespace identity
