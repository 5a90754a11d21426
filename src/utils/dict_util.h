#pragma once
// Reading and writing values at paths of keys inside JSON objects.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace utils {

using KeyPath = std::vector<std::string>;
// A name (for example a configuration name) with the key paths it concerns.
using PathConfig = std::map<std::string, std::vector<KeyPath>>;

// Splits every dotted text at each "." into its keys.
PathConfig make_path_config(const std::map<std::string, std::vector<std::string>>& dotted);

// The text at `keys` inside `data`; absent when a key is missing on the way
// (or the value on the way is no object). Fails with TypeError "Value is not
// a string" when the value reached is not text, null included.
std::optional<std::string> get_value_from_path(const nlohmann::ordered_json& data, const KeyPath& keys);

// Stores `value` at `keys` inside `data`, inserting empty objects for missing
// keys on the way and replacing what was at the last key. Fails with
// TypeError when `data` or a value on the way is no object.
void set_value_in_path(nlohmann::ordered_json& data, const KeyPath& keys, nlohmann::ordered_json value);

}  // namespace utils
