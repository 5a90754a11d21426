/*
 * Writes the organisation's issue-tracker configurations to integrations.jsonl unchanged, logging
 * each one's name and id.
 */
#include "migrate/integrations_exporter.h"

#include "export/integrations.h"
#include "migrate/export_encoder.h"

namespace migrate {

void export_integrations(const exporter::Settings&, const std::filesystem::path& folder, utils::Connection& input_db,
                         const utils::Uuid& organization_id, const utils::Logger* logger) {
    // Without a caller's logger a standalone "integrations" logger is used; settings is never
    // read.
    utils::Logger log = logger ? logger->child("integrations") : utils::Logger("integrations");
    write_jsonl(folder / "integrations.jsonl", export_::read_issue_trackers(input_db, organization_id),
                [&](const export_::IssueTrackerConfig& tracker) {
                    log.info("Issue Tracker '" + tracker.name + "' with ID '" + tracker.issue_tracker_id.str() + "'.");
                });
}

}  // namespace migrate
