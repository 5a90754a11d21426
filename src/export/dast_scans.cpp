/*
 * Reads the organisation's scanning profiles and recurring DAST scans, and derives one schedule
 * statistic for each scan that has a next run. read_dast_scans keeps only scans that are not
 * deleted, have a recurrence, pass live_web_target on their target and use no built-in profile.
 * ScanScheduleStats pulls from that stream and skips scans without next_run. The folder twins read
 * the exported JSON-lines files as they are.
 */
#include "export/dast_scans.h"

#include <string>

#include "export/dast_targets.h"

namespace export_ {
namespace {

// Scans that use these built-in profiles are not carried over.
const std::vector<std::string> BUILT_IN_PROFILES = {
    "11111111-1111-1111-1111-211111111113", "11111111-1111-1111-1111-211111111111",
    "11111111-1111-1111-1111-111111111118", "11111111-1111-1111-1111-111111111114"};

}  // namespace

utils::RecordStream<dast::ScanningProfile> read_scanning_profiles(utils::Connection& db,
                                                                  const utils::Uuid& organization_id) {
    // Only profiles owned directly by the organisation and not deleted are read.
    auto sql = utils::select_where("public", "scanning_profiles",
                                   {"profile_id", "name", "sort_order", "jobs", "owner_id", "creator_id"},
                                   "owner_id") +
               " AND \"deleted_at\" IS NULL";
    return utils::stream_records<dast::ScanningProfile>(db, sql, {organization_id});
}

utils::RecordStream<dast::Scan> read_dast_scans(utils::Connection& db, const utils::Uuid& organization_id) {
    const std::string sql =
        std::string("SELECT s.\"scan_id\", s.\"creator_id\", s.\"created\", s.\"schedule_start_date\", s.\"target_id\", "
        "s.\"profile_id\", s.\"recurrence\", s.\"schedule_disabled\", s.\"next_run\", s.\"history_limit\", "
        "s.\"report_template_id\", s.\"continuous\", s.\"schedule_time_sensitive\", s.\"extra\", s.\"archived\", "
        "s.\"config_overrides\" "
        "FROM \"public\".\"scans\" s LEFT JOIN \"public\".\"targets\" t ON t.\"target_id\" = s.\"target_id\" ") +
        "WHERE s.\"owner_id\" = $1 AND " + live_web_target("t") + " AND s.\"deleted_at\" IS NULL "
        "AND s.\"recurrence\" IS NOT NULL AND s.\"profile_id\" <> ALL($2::uuid[])";
    // The built-in ids are passed as one uuid array for "<> ALL". A scan with a null profile_id
    // gives null in that test and is therefore not read.
    return {utils::Cursor(db, sql, {organization_id, utils::array_param(BUILT_IN_PROFILES)}),
            [organization_id](const utils::Row& row) {
                dast::Scan scan{};
                // Without the columns, `continuous` and `archived` would keep
                // their defaults; a stored null must stay null.
                scan.continuous = std::nullopt;
                scan.archived = std::nullopt;
                scan = utils::read_record(row, std::move(scan));
                // The owner column is not selected, so the owner is set from `organization_id`.
                scan.owner_id = organization_id;
                return scan;
            }};
}

std::optional<inventory::AssetScheduleStat> ScanScheduleStats::next() {
    while (auto scan = scans_.next()) {
        // A scan without a next run is skipped by the loop rather than ending the sequence.
        if (!scan->next_run) continue;
        inventory::AssetScheduleStat stat;
        stat.id = scan->scan_id;
        stat.organization_id = organization_id_;
        stat.asset_id = scan->target_id;
        // The target id serves as both asset and asset origin, and the scan id is reused as the
        // statistic's id.
        stat.asset_origin_id = scan->target_id;
        // A scan without a creation time gets the current local time for both timestamps.
        stat.created_at = scan->created ? *scan->created : utils::DateTime::now_local();
        stat.updated_at = scan->created ? *scan->created : utils::DateTime::now_local();
        stat.next_scan_time = scan->next_run;
        return stat;
    }
    return std::nullopt;
}

ScanScheduleStats read_scan_schedule_stats(utils::Connection& db, const utils::Uuid& organization_id) {
    // The statistics take ownership of a fresh read_dast_scans stream and consume it as they go.
    return {read_dast_scans(db, organization_id), organization_id};
}

utils::FolderStream<dast::ScanningProfile> read_scanning_profiles_from_folder(const std::filesystem::path& folder,
                                                                              const utils::Uuid&) {
    return utils::read_records_from_folder<dast::ScanningProfile>(folder, "dast/scanning_profiles.jsonl");
}

utils::FolderStream<dast::Scan> read_dast_scans_from_folder(const std::filesystem::path& folder, const utils::Uuid&) {
    return utils::read_records_from_folder<dast::Scan>(folder, "dast/scans.jsonl");
}

utils::FolderStream<inventory::AssetScheduleStat> read_scan_schedule_stats_from_folder(
    const std::filesystem::path& folder, const utils::Uuid&) {
    return utils::read_records_from_folder<inventory::AssetScheduleStat>(folder, "inventory/scan_schedule_stats.jsonl");
}

}  // namespace export_
