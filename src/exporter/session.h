#pragma once
// The export session: the console dialogue from banner to closing prompt.
#include <filesystem>
#include <string>

#include "exporter/settings.h"

namespace exporter {

// The only installation version that may be exported.
inline constexpr std::string_view LATEST_QUORVEL_VERSION = "25.11.251107123";

// Runs one export dialogue on standard input and output. Returns the exit
// status: 0 after success and after a reported failure; non-zero only when
// input ends at the closing prompt.
int run_session(const std::filesystem::path& default_settings = default_settings_file());

void print_header();
void test_db_connection(const Settings& settings);
std::string get_target_environment();
void open_folder_in_explorer(const std::filesystem::path& folder_path);

// "major.minor.build" from the licence-information file.
std::string installed_version(const Settings& settings);

}  // namespace exporter
