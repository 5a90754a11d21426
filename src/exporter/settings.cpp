/*
 * Reads the installation's settings: parse_settings_text turns the file text into a key/value map,
 * parse_settings copies the required keys into a Settings, and read_settings ties them together.
 * read_settings also picks the default file when given an empty path and sets data_dir, which
 * parse_settings leaves absent.
 */
#include "exporter/settings.h"

#include <iostream>

#include "utils/error.h"
#include "utils/fs.h"

namespace exporter {
namespace {

// Used only to trim the ends of the whole text; beyond ASCII blanks it includes four control
// characters, and keys and values themselves are never trimmed.
constexpr std::string_view whitespace = " \t\n\r\v\f\x1c\x1d\x1e\x1f";

// Throws KeyError naming the key; the returned reference lives only as long as `dict`.
const std::string& required(const std::map<std::string, std::string>& dict, const std::string& key) {
    auto it = dict.find(key);
    if (it == dict.end()) throw utils::KeyError(key);
    return it->second;
}

}  // namespace

utils::ConnectionParams Settings::connection(int connect_timeout_seconds) const {
    return {db_user, db_password, db_host, db_port, db_name, connect_timeout_seconds};
}

std::filesystem::path default_settings_file() {
#ifdef _WIN32
    return "C:\\ProgramData\\Quorvel\\settings.ini";
#else
    return "/home/quorvel/.quorvel/kpl.ini";
#endif
}

std::map<std::string, std::string> parse_settings_text(std::string_view text) {
    auto first = text.find_first_not_of(whitespace);
    text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
    // On empty text find_last_not_of gives npos, and npos + 1 wraps to 0, so the text stays empty.
    text = text.substr(0, text.find_last_not_of(whitespace) + 1);
    std::map<std::string, std::string> dict;
    while (!text.empty()) {
        auto end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            // "\r\n" counts as one break, and a lone "\r" or "\n" as one each; blank lines carry
            // no "=" and are skipped.
            std::size_t skip = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
            text.remove_prefix(end + skip);
        }
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The value is all the text after the first "=": base64 salts end in
        // "=" padding and a password may hold "=" too.
        dict[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    return dict;
}

Settings parse_settings(const std::map<std::string, std::string>& dict) {
    Settings s;
    s.base_storage = required(dict, "base_storage");
    s.db_host = required(dict, "databases.connections.master.connection.host");
    s.db_name = required(dict, "databases.connections.master.connection.db");
    s.db_password = required(dict, "databases.connections.master.connection.password");
    s.db_port = required(dict, "databases.connections.master.connection.port");
    s.db_user = required(dict, "databases.connections.master.connection.user");
    s.target_secret_salt = required(dict, "target_secret_salt");
    s.uploads_salt = required(dict, "uploads_salt");
    // Absent, the member keeps its default "apihub-service".
    if (auto host = dict.find("apihub_service_host"); host != dict.end()) s.apihub_service_host = host->second;
    return s;
}

std::optional<Settings> read_settings(const std::filesystem::path& settings_file) {
    std::filesystem::path path = settings_file.empty() ? default_settings_file() : settings_file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        std::cout << "The file " << path.string() << " does not exist!" << std::endl;
        return std::nullopt;
    }
    Settings s = parse_settings(parse_settings_text(utils::read_file(path)));
    // A bare file name such as "kpl.ini" has no parent, so data_dir becomes ".".
    s.data_dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return s;
}

}  // namespace exporter
