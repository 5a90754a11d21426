#pragma once
// Readers of the organisation's scanning profiles and recurring scans, and
// of the schedule statistics derived from those scans. Each returns a lazy
// sequence over its own cursor on `db` (inside the caller's transaction); the
// records carry the source organisation id, which the callers replace.
#include <optional>

#include "dast/models.h"
#include "inventory/models.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// Live profiles owned by the organisation; `description` and `deleted_at`
// are not read and stay null.
utils::RecordStream<dast::ScanningProfile> read_scanning_profiles(utils::Connection& db,
                                                                  const utils::Uuid& organization_id);

// Live recurring scans of the organisation, except scans of deleted or
// network targets and scans that use one of the built-in profiles whose scans
// stay behind. A scan whose target row is missing is read. Session ids and
// `deleted_at` stay null.
utils::RecordStream<dast::Scan> read_dast_scans(utils::Connection& db, const utils::Uuid& organization_id);

// Lazy sequence of the schedule statistics of the scans above: one per scan
// with a next run, identified by the scan and naming its target as asset.
class ScanScheduleStats {
public:
    using value_type = inventory::AssetScheduleStat;
    ScanScheduleStats(utils::RecordStream<dast::Scan> scans, const utils::Uuid& organization_id)
        : scans_(std::move(scans)), organization_id_(organization_id) {}
    std::optional<inventory::AssetScheduleStat> next();

private:
    utils::RecordStream<dast::Scan> scans_;
    utils::Uuid organization_id_;
};

// The scans' own creation time stamps `created_at` and `updated_at`; a scan
// without one gets two readings of the current local time.
ScanScheduleStats read_scan_schedule_stats(utils::Connection& db, const utils::Uuid& organization_id);

// The twins of the readers above, from an export folder's data tree; the
// statistics are the inventory's file. `organization_id` filters nothing.
utils::FolderStream<dast::ScanningProfile> read_scanning_profiles_from_folder(const std::filesystem::path& folder,
                                                                              const utils::Uuid& organization_id);
utils::FolderStream<dast::Scan> read_dast_scans_from_folder(const std::filesystem::path& folder,
                                                            const utils::Uuid& organization_id);
utils::FolderStream<inventory::AssetScheduleStat> read_scan_schedule_stats_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);

}  // namespace export_
