#pragma once
// The DAST export: the scanner's users, agents, targets, copied tables,
// profiles, scans, configurations, uploads and links of one organisation as
// JSON Lines files in the folder `data/dast`.
#include <filesystem>

#include "exporter/settings.h"
#include "utils/db.h"
#include "utils/log.h"
#include "utils/uuid.h"

namespace migrate {

// Writes, in this order, users, agents (agents, then workers), targets,
// allowed_targets, the copied tables config_overrides, excluded_hours, wafs
// and agent_tokens (in catalogue order; a table the database lacks gets no
// file), scanning_profiles, scans, system_configs, target_configurations,
// uploads and links (each ".jsonl") into `folder`, which must exist. Owner
// fields become `new_org_id`, and so do creator and subject fields that equal
// `organization_id`. Target secrets are decrypted with the settings'
// `target_secret_salt`. Progress lines go to `logger` at information level.
// Failures propagate; files already written stay.
void export_dast(const exporter::Settings& settings, const std::filesystem::path& folder,
                 utils::Connection& input_db, const utils::Uuid& organization_id, const utils::Uuid& new_org_id,
                 const utils::Logger& logger);

}  // namespace migrate
