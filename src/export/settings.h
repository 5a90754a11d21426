#pragma once
// The settings record of an export folder.
#include <filesystem>
#include <optional>

#include "export/migration_types.h"
#include "utils/folder_stream.h"

namespace export_ {

// The record of `data/settings/settings.jsonl`: its first line, or absent
// when that line is blank; a missing file fails.
std::optional<MigrationSettings> read_settings_from_folder(const std::filesystem::path& folder);

}  // namespace export_
