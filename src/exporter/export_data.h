#pragma once
// The data export: one connection and one read-only snapshot for the whole
// run, the settings folder, and the five service exporters in order.
#include <filesystem>
#include <string>

#include "exporter/settings.h"
#include "utils/json.h"
#include "utils/uuid.h"

namespace exporter {

// `shared/license/license_info.json` under the settings' data folder.
std::filesystem::path license_info_path(const Settings& s);
// The licence-information file parsed as JSON.
utils::Json read_license_info(const Settings& s);

// The organisation id on the target platform: the source id for
// "onpremise", else the version 5 UUID of the licence key (DNS name space).
utils::Uuid new_organization_id(const Settings& s, const std::string& target_platform,
                                const utils::Uuid& organization_id);

// Writes the data tree into `temp_folder`/data and returns its path.
std::filesystem::path export_data(const Settings& s, const std::filesystem::path& temp_folder,
                                  const std::string& target_platform);

}  // namespace exporter
