/*
 * Tests the DAST scan readers on a small hand-written data set: scanning profiles, recurring scans
 * and the schedule statistics derived from them. Each test inserts ROWS into a fresh database and
 * runs one export_ reader for ORG inside the transaction the fixture opens. The encoded JSON lines
 * are compared exactly for profiles and as a set for scans and statistics, whose order the readers
 * do not fix. The scan rows are built so that each exclusion rule removes exactly one or two
 * scans.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "export/dast_scans.h"
#include "migrate/export_encoder.h"
#include "support/pg.h"

namespace {

using utils::Uuid;

// The organization the tests ask for; rows owned by the organization ending in bb belong to
// someone else and must not appear.
const Uuid ORG = *Uuid::parse_canonical("8a000000-0000-4000-8000-00000000000a");

// Scans of every kind the reader tells apart; the scan id's last digits say
// which. Targets: 8t..01 live web, 8t..02 deleted, 8t..03 network; 8t..09 has no row.
const char* const ROWS = R"(
INSERT INTO public.targets (target_id, owner_id, address, deleted_at, type) VALUES
 ('8b000000-0000-4000-8000-000000000001', '8a000000-0000-4000-8000-00000000000a', 'https://a.example.test', NULL, NULL),
 ('8b000000-0000-4000-8000-000000000002', '8a000000-0000-4000-8000-00000000000a', 'https://b.example.test', now(), NULL),
 ('8b000000-0000-4000-8000-000000000003', '8a000000-0000-4000-8000-00000000000a', '10.0.0.1', NULL, 'network');
INSERT INTO public.scanning_profiles (profile_id, name, description, sort_order, jobs, owner_id, creator_id, deleted_at) VALUES
 ('8c000000-0000-4000-8000-000000000001', 'Own', 'kept out', 5, '{"checks": ["x"]}', '8a000000-0000-4000-8000-00000000000a', '8a000000-0000-4000-8000-0000000000ff', NULL),
 ('8c000000-0000-4000-8000-000000000002', 'Deleted', NULL, 1, NULL, '8a000000-0000-4000-8000-00000000000a', NULL, now()),
 ('11111111-1111-1111-1111-211111111111', 'Built-in', NULL, 1, NULL, NULL, NULL, NULL),
 ('8c000000-0000-4000-8000-000000000003', 'Other', NULL, 1, NULL, '8a000000-0000-4000-8000-0000000000bb', NULL, NULL);
INSERT INTO public.scans (scan_id, owner_id, target_id, profile_id, creator_id, current_session_id, created,
    recurrence, next_run, extra, config_overrides, continuous, archived) VALUES
 ('8d000000-0000-4000-8000-000000000001', '8a000000-0000-4000-8000-00000000000a', '8b000000-0000-4000-8000-000000000001',
  '8c000000-0000-4000-8000-000000000001', NULL, '8e000000-0000-4000-8000-000000000001', '2024-01-02 03:04:05+00',
  'DTSTART:20240101T000000Z FREQ=DAILY', '2024-02-01 00:00:00+00', '{"b": 1, "a": [true]}',
  '{8f000000-0000-4000-8000-000000000001}', NULL, true),
 ('8d000000-0000-4000-8000-000000000002', '8a000000-0000-4000-8000-00000000000a', '8b000000-0000-4000-8000-000000000001',
  '8c000000-0000-4000-8000-000000000001', NULL, NULL, NULL, 'FREQ=WEEKLY', NULL, NULL, NULL, false, NULL),
 ('8d000000-0000-4000-8000-000000000003', '8a000000-0000-4000-8000-00000000000a', '8b000000-0000-4000-8000-000000000001',
  '8c000000-0000-4000-8000-000000000001', NULL, NULL, NULL, NULL, '2024-02-01 00:00:00+00', NULL, NULL, NULL, NULL),
 ('8d000000-0000-4000-8000-000000000004', '8a000000-0000-4000-8000-00000000000a', '8b000000-0000-4000-8000-000000000001',
  '11111111-1111-1111-1111-211111111111', NULL, NULL, NULL, 'FREQ=DAILY', '2024-02-01 00:00:00+00', NULL, NULL, NULL, NULL),
 ('8d000000-0000-4000-8000-000000000005', '8a000000-0000-4000-8000-00000000000a', '8b000000-0000-4000-8000-000000000002',
  '8c000000-0000-4000-8000-000000000001', NULL, NULL, NULL, 'FREQ=DAILY', NULL, NULL, NULL, NULL, NULL),
 ('8d000000-0000-4000-8000-000000000006', '8a000000-0000-4000-8000-00000000000a', '8b000000-0000-4000-8000-000000000003',
  '8c000000-0000-4000-8000-000000000001', NULL, NULL, NULL, 'FREQ=DAILY', NULL, NULL, NULL, NULL, NULL),
 ('8d000000-0000-4000-8000-000000000007', '8a000000-0000-4000-8000-00000000000a', '8b000000-0000-4000-8000-000000000009',
  '8c000000-0000-4000-8000-000000000001', NULL, NULL, '2024-03-03 00:00:00+00', 'FREQ=DAILY', '2024-04-01 00:00:00+00', NULL, NULL, NULL, NULL),
 ('8d000000-0000-4000-8000-000000000008', '8a000000-0000-4000-8000-00000000000a', '8b000000-0000-4000-8000-000000000001',
  '8c000000-0000-4000-8000-000000000001', NULL, NULL, NULL, 'FREQ=DAILY', NULL, NULL, NULL, NULL, NULL);
UPDATE public.scans SET deleted_at = now() WHERE scan_id = '8d000000-0000-4000-8000-000000000008';
INSERT INTO public.scans (scan_id, owner_id, target_id, profile_id, recurrence) VALUES
 ('8d000000-0000-4000-8000-000000000009', '8a000000-0000-4000-8000-0000000000bb', '8b000000-0000-4000-8000-000000000001',
  '8c000000-0000-4000-8000-000000000001', 'FREQ=DAILY');
)";

// Drains any stream whose next returns an optional record, encoding each one in the order read;
// the stream is taken by value and is used up here.
template <class Stream>
std::vector<std::string> lines(Stream stream) {
    std::vector<std::string> out;
    while (auto record = stream.next()) out.push_back(migrate::encode_line(*record));
    return out;
}

class DastScans : public ::testing::Test {
protected:
    // Loads ROWS once per test; the transaction member then wraps every reader call the test
    // makes.
    DastScans() { pg.exec(ROWS); }
    test::TestDatabase pg;
    utils::Connection db = pg.connect();
    utils::Transaction tx{db};
};

TEST_F(DastScans, OnlyLiveOwnProfilesAreReadWithoutDescription) {
    // Of four profiles only Own is read. Deleted has a deleted_at, Built-in has no owner, and
    // Other belongs to another organization. Own's description is written as null even though the
    // row stores one.
    EXPECT_EQ(lines(export_::read_scanning_profiles(db, ORG)),
              std::vector<std::string>{
                  R"({"profile_id": "8c000000-0000-4000-8000-000000000001", "name": "Own", "description": null, )"
                  R"("sort_order": 5, "jobs": {"checks": ["x"]}, "owner_id": "8a000000-0000-4000-8000-00000000000a", )"
                  R"("creator_id": "8a000000-0000-4000-8000-0000000000ff", "deleted_at": null})"});
}

TEST_F(DastScans, RecurringScansOfLiveNonNetworkTargetsWithOwnProfiles) {
    std::set<std::string> got;
    for (const auto& line : lines(export_::read_dast_scans(db, ORG))) got.insert(line);
    // Tracing the nine scans: 3 has no recurrence, 4 uses the ownerless built-in profile, 5 points
    // at a deleted target, 6 at a network target, 8 is deleted and 9 has another owner. That
    // leaves 1, 2 and 7, where 7 stays although its target has no row. current_session_id is
    // written as null even when set, and NULL continuous or archived values stay null.
    EXPECT_EQ(got, (std::set<std::string>{
                       R"({"scan_id": "8d000000-0000-4000-8000-000000000001", "owner_id": "8a000000-0000-4000-8000-00000000000a", )"
                       R"("target_id": "8b000000-0000-4000-8000-000000000001", "profile_id": "8c000000-0000-4000-8000-000000000001", )"
                       R"("creator_id": null, "current_session_id": null, "previous_session_id": null, )"
                       R"("created": "2024-01-02T03:04:05+00:00", "schedule_start_date": null, "deleted_at": null, )"
                       R"("recurrence": "DTSTART:20240101T000000Z FREQ=DAILY", "schedule_disabled": null, )"
                       R"("next_run": "2024-02-01T00:00:00+00:00", "history_limit": null, "report_template_id": null, )"
                       R"("schedule_time_sensitive": null, "extra": {"a": [true], "b": 1}, )"
                       R"("config_overrides": ["8f000000-0000-4000-8000-000000000001"], "continuous": null, "archived": true})",
                       R"({"scan_id": "8d000000-0000-4000-8000-000000000002", "owner_id": "8a000000-0000-4000-8000-00000000000a", )"
                       R"("target_id": "8b000000-0000-4000-8000-000000000001", "profile_id": "8c000000-0000-4000-8000-000000000001", )"
                       R"("creator_id": null, "current_session_id": null, "previous_session_id": null, )"
                       R"("created": null, "schedule_start_date": null, "deleted_at": null, )"
                       R"("recurrence": "FREQ=WEEKLY", "schedule_disabled": null, )"
                       R"("next_run": null, "history_limit": null, "report_template_id": null, )"
                       R"("schedule_time_sensitive": null, "extra": null, )"
                       R"("config_overrides": null, "continuous": false, "archived": null})",
                       R"({"scan_id": "8d000000-0000-4000-8000-000000000007", "owner_id": "8a000000-0000-4000-8000-00000000000a", )"
                       R"("target_id": "8b000000-0000-4000-8000-000000000009", "profile_id": "8c000000-0000-4000-8000-000000000001", )"
                       R"("creator_id": null, "current_session_id": null, "previous_session_id": null, )"
                       R"("created": "2024-03-03T00:00:00+00:00", "schedule_start_date": null, "deleted_at": null, )"
                       R"("recurrence": "FREQ=DAILY", "schedule_disabled": null, )"
                       R"("next_run": "2024-04-01T00:00:00+00:00", "history_limit": null, "report_template_id": null, )"
                       R"("schedule_time_sensitive": null, "extra": null, )"
                       R"("config_overrides": null, "continuous": null, "archived": null})"}));
}

TEST_F(DastScans, ScheduleStatisticsOnlyForScansWithANextRun) {
    std::set<std::string> got;
    for (const auto& line : lines(export_::read_scan_schedule_stats(db, ORG))) got.insert(line);
    // Among the scans the scan reader keeps, only 1 and 7 have a next_run. asset_id and
    // asset_origin_id both take the target id, and created_at and updated_at both take the scan's
    // created time.
    EXPECT_EQ(got, (std::set<std::string>{
                       R"({"id": "8d000000-0000-4000-8000-000000000001", "organization_id": "8a000000-0000-4000-8000-00000000000a", )"
                       R"("asset_id": "8b000000-0000-4000-8000-000000000001", "asset_origin_id": "8b000000-0000-4000-8000-000000000001", )"
                       R"("created_at": "2024-01-02T03:04:05+00:00", "updated_at": "2024-01-02T03:04:05+00:00", )"
                       R"("next_scan_time": "2024-02-01T00:00:00+00:00"})",
                       R"({"id": "8d000000-0000-4000-8000-000000000007", "organization_id": "8a000000-0000-4000-8000-00000000000a", )"
                       R"("asset_id": "8b000000-0000-4000-8000-000000000009", "asset_origin_id": "8b000000-0000-4000-8000-000000000009", )"
                       R"("created_at": "2024-03-03T00:00:00+00:00", "updated_at": "2024-03-03T00:00:00+00:00", )"
                       R"("next_scan_time": "2024-04-01T00:00:00+00:00"})"}));
}

TEST_F(DastScans, ScheduleStatisticOfAScanWithoutCreationTimeTakesTheClock) {
    // With created cleared, scan 7's statistic has no stored time to copy.
    pg.exec("UPDATE public.scans SET created = NULL WHERE scan_id = '8d000000-0000-4000-8000-000000000007'");
    auto stats = export_::read_scan_schedule_stats(db, ORG);
    // Taken after the reader is made, so the checks below show the fallback time is read from the
    // clock while rows are produced.
    auto before = utils::DateTime::now_local();
    std::optional<inventory::AssetScheduleStat> stat;
    // The empty loop skips statistics until scan 7; if none matches, stat ends empty and the
    // assertion fails.
    while ((stat = stats.next()) && stat->id.str() != "8d000000-0000-4000-8000-000000000007") {
    }
    ASSERT_TRUE(stat);
    // Having no offset shows the fallback is a local wall-clock time, not a zoned timestamp.
    EXPECT_FALSE(stat->created_at.offset);
    EXPECT_GE(stat->created_at.wall, before.wall);
    // updated_at is never earlier than created_at.
    EXPECT_GE(stat->updated_at.wall, stat->created_at.wall);
}

}  // namespace
