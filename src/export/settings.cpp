/*
 * Reads the export folder's settings as the first line of the settings file, returning whatever
 * the stream's first next() yields.
 */
#include "export/settings.h"

namespace export_ {

std::optional<MigrationSettings> read_settings_from_folder(const std::filesystem::path& folder) {
    return utils::read_records_from_folder<MigrationSettings>(folder, "settings/settings.jsonl",
                                                              {.first_line_only = true})
        .next();
}

}  // namespace export_
