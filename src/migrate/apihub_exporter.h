#pragma once
// The API hub export: the organisation's API hub rows as nine JSON Lines files
// and the count file of stored definitions, in the folder `data/apihub`.
#include <filesystem>

#include "exporter/settings.h"
#include "utils/db.h"
#include "utils/log.h"
#include "utils/uuid.h"

namespace migrate {

// Writes, in this order, api_targets, api_definitions, api_operations,
// api_target_links, importer_configs, tenant_settings, agent_jobs,
// agent_job_logs (each ".jsonl"), then api_definition_storage_count.dat
// (decimal digits, no line end) and api_definition_storage.jsonl into
// `folder`, which must exist. Rows are those of `organization_id`; every
// record is written with `tenant_id` = `new_org_id`. Progress lines go to
// `logger` at information level. `settings` is not used. Failures propagate;
// files already written stay.
void export_apihub(const exporter::Settings& settings, const std::filesystem::path& folder,
                   utils::Connection& input_db, const utils::Uuid& organization_id, const utils::Uuid& new_org_id,
                   const utils::Logger& logger);

}  // namespace migrate
