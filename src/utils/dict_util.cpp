/*
 * Turns dotted key texts into key paths, then walks nested JSON objects along such paths to read a
 * text value or to write a value. The write creates objects for missing keys on the way. Both
 * walks keep a pointer to the current node, so the tree is never copied.
 */
#include "utils/dict_util.h"

#include "utils/error.h"

namespace utils {

PathConfig make_path_config(const std::map<std::string, std::vector<std::string>>& dotted) {
    PathConfig config;
    for (const auto& [name, paths] : dotted) {
        auto& out = config[name];
        for (const auto& path : paths) {
            KeyPath keys;
            std::size_t start = 0;
            // Splits at every dot and keeps empty keys, so "a..b" gives "a", "", "b", and a text
            // without a dot gives a single key, the text itself.
            for (auto dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
                keys.push_back(path.substr(start, dot - start));
                start = dot + 1;
            }
            keys.push_back(path.substr(start));
            out.push_back(std::move(keys));
        }
    }
    return config;
}

std::optional<std::string> get_value_from_path(const nlohmann::ordered_json& data, const KeyPath& keys) {
    const nlohmann::ordered_json* current = &data;
    for (const auto& key : keys) {
        if (!current->is_object()) return std::nullopt;
        auto it = current->find(key);
        if (it == current->end()) return std::nullopt;
        current = &*it;
    }
    // An empty path tests `data` itself. A reached null or number throws rather than returning
    // absent, so absent means only a missing key or a non-object on the way.
    if (!current->is_string()) throw TypeError("Value is not a string");
    return current->get<std::string>();
}

void set_value_in_path(nlohmann::ordered_json& data, const KeyPath& keys, nlohmann::ordered_json value) {
    if (keys.empty()) throw ValueError("empty key path");
    nlohmann::ordered_json* current = &data;
    for (const auto& key : keys) {
        if (!current->is_object()) throw TypeError("Cannot store '" + key + "' in a value that is no object");
        auto it = current->find(key);
        // ordered_json keeps insertion order, so a new key goes after the existing keys when
        // written out.
        if (it == current->end()) it = current->emplace(key, nlohmann::ordered_json::object()).first;
        current = &*it;
    }
    *current = std::move(value);
}

}  // namespace utils
