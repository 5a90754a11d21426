#pragma once
// The inventory export: the organisation's target groups, host names, targets
// and scan schedules as the four JSON Lines files of `data/inventory`.
#include <filesystem>

#include "exporter/settings.h"
#include "utils/db.h"
#include "utils/log.h"
#include "utils/uuid.h"

namespace migrate {

// Writes, in this order, collections, fqdn_registrations, assets and
// scan_schedule_stats (each ".jsonl") into `folder`, which must exist; every
// file is created, empty when its reader yields nothing. Rows are those of
// `organization_id`; records are written with `new_org_id` as organisation,
// and as creator where the organisation's owner created them. Registration
// ids stay derived from `organization_id`. Progress notes go at information
// level to the child "inventory" of `logger`, or to a logger "inventory".
// `settings` is not used. Failures propagate; files already written stay.
void export_inventory(const exporter::Settings& settings, const std::filesystem::path& folder,
                      utils::Connection& input_db, const utils::Uuid& organization_id, const utils::Uuid& new_org_id,
                      const utils::Logger* logger = nullptr);

}  // namespace migrate
