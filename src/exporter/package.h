#pragma once
// PLACEHOLDER until the packaging unit is merged.
#include <filesystem>
#include <optional>
#include <string>
namespace exporter {
std::filesystem::path get_public_key(const std::string& target_platform);
std::filesystem::path archive_export(const std::filesystem::path& output_folder, const std::filesystem::path& export_path);
std::filesystem::path encrypt_archive(const std::filesystem::path& archive_path, const std::filesystem::path& public_key_path,
                                      const std::optional<std::filesystem::path>& output_file = std::nullopt);
std::filesystem::path make_final_package(const std::filesystem::path& temp_folder, const std::filesystem::path& encrypted,
                                         const std::string& base_storage);
}
