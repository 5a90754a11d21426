#pragma once
// Export of the issue-tracker integrations into `integrations.jsonl`.
#include <filesystem>

#include "exporter/settings.h"
#include "utils/db.h"
#include "utils/log.h"

namespace migrate {

void export_integrations(const exporter::Settings& settings, const std::filesystem::path& folder,
                         utils::Connection& input_db, const utils::Uuid& organization_id,
                         const utils::Logger* logger = nullptr);

}  // namespace migrate
