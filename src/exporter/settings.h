#pragma once
// The installation's settings file: lines of key "=" value.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "utils/db.h"

namespace exporter {

struct Settings {
    std::string base_storage;
    std::string target_secret_salt;  // secret: never printed
    std::string uploads_salt;        // secret: never printed
    std::string db_user;
    std::string db_host;
    std::string db_port;  // kept as the text of the file
    std::string db_name;
    std::string db_password;  // secret: never printed
    std::optional<std::filesystem::path> data_dir;
    // Host of the platform's API hub service that migrated API definition
    // links point at (port 5000); optional key "apihub_service_host".
    std::string apihub_service_host = "apihub-service";

    // Connection values for the installation's database.
    utils::ConnectionParams connection(int connect_timeout_seconds) const;
};

// The default settings file of the running system.
std::filesystem::path default_settings_file();

// Reads a settings file (the default one when `settings_file` is empty).
// Absent, after printing "The file {path} does not exist!", when the path is no
// regular file; raises KeyError naming the first missing key.
std::optional<Settings> read_settings(const std::filesystem::path& settings_file = {});

// Builds settings from key/value texts; raises KeyError naming the first
// missing key. Leaves data_dir absent.
Settings parse_settings(const std::map<std::string, std::string>& settings_dict);

// Splits settings text into keys and values: the key is the text before a
// line's first "=", the value all the text after it (later lines win).
std::map<std::string, std::string> parse_settings_text(std::string_view text);

}  // namespace exporter
