/*
 * Reads one organisation's API hub rows, table by table, as typed records. Most readers go through
 * read_tenant_rows, which selects the listed columns of an apihub table where tenant_id is $1 and
 * decodes each row lazily. It can also pass each record through an adjust step, which two readers
 * use to rename the web interface origin. The importer config reader builds its own query so it
 * can add a second condition. Every database reader has a folder twin that reads the same record
 * type from a JSON lines file of an export folder and ignores the organisation.
 */
#include "export/apihub_tables.h"

#include <string_view>

namespace export_ {
namespace {

using apihub::ApihubAgentJob;
using apihub::ApihubAgentJobLog;
using apihub::ApihubApiDefinition;
using apihub::ApihubApiOperation;
using apihub::ApihubApiTarget;
using apihub::ApihubApiTargetLink;
using apihub::ApihubImporterConfig;
using apihub::ApihubTenantSetting;

// Definitions uploaded through the scanner's web interface are "manually
// uploaded" on the platform. Only this exact text is renamed.
void rename_website_origin(std::string& origin) {
    // The match is exact and case-sensitive, so an origin that differs in case or has padding is
    // left as it is.
    if (origin == "Quorvel Website") origin = "Manually uploaded";
}

// Configurations of this importer are not carried over.
const utils::Uuid& excluded_importer_id() {
    // Parsed once, on the first call, and shared after that; the importer config query binds it as
    // $2.
    static const utils::Uuid id = *utils::Uuid::parse_canonical("a893e924-6c38-4707-8acf-0462b7f2c7f6");
    return id;
}

}  // namespace

std::string select_apihub(std::string_view table, const std::vector<std::string>& columns) {
    // Filters on tenant_id with $1. read_apihub_importer_configs appends an AND condition to this
    // text, so it relies on the WHERE clause coming last.
    return utils::select_where("apihub", table, columns, "tenant_id");
}

utils::RecordStream<ApihubApiTarget> read_apihub_api_targets(utils::Connection& db,
                                                             const utils::Uuid& organization_id) {
    // Columns are listed by name and decoded into the record; fields outside the list, such as the
    // vulnerability counts, keep their defaults.
    return read_tenant_rows<ApihubApiTarget>(db, "apihub_api_targets",
                                             {"id", "tenant_id", "name", "description", "alternative_urls",
                                              "annotations", "created_at", "definition_format", "modified_at",
                                              "is_hidden"},
                                             organization_id);
}

utils::RecordStream<ApihubApiDefinition> read_apihub_api_definitions(utils::Connection& db,
                                                                     const utils::Uuid& organization_id) {
    // The adjust lambda runs on every row, after decoding and before the record is handed out.
    return read_tenant_rows<ApihubApiDefinition>(
        db, "apihub_api_definitions",
        {"id", "tenant_id", "api_target_id", "source_origin", "source_tag", "name", "url", "source_mode", "format"},
        organization_id, [](ApihubApiDefinition& record) { rename_website_origin(record.source_origin); });
}

utils::RecordStream<ApihubApiOperation> read_apihub_api_operations(utils::Connection& db,
                                                                   const utils::Uuid& organization_id) {
    // The same rename is applied to the operation's copy of the definition origin, so both tables
    // get the same renamed text.
    return read_tenant_rows<ApihubApiOperation>(
        db, "apihub_api_operations",
        {"id", "tenant_id", "api_target_id", "definition_source_origin", "definition_source_mode", "type", "endpoint",
         "name", "last_update", "annotations"},
        organization_id,
        [](ApihubApiOperation& record) { rename_website_origin(record.definition_source_origin); });
}

utils::RecordStream<ApihubApiTargetLink> read_apihub_api_target_links(utils::Connection& db,
                                                                      const utils::Uuid& organization_id) {
    // A plain copy with no adjust step.
    return read_tenant_rows<ApihubApiTargetLink>(
        db, "apihub_api_target_links",
        {"id", "tenant_id", "api_target_id", "remote_target_id", "remote_target_additional_info", "base_url",
         "remote_target_display_name", "remote_target_scan_profile_id", "remote_target_scan_profile_name"},
        organization_id);
}

utils::RecordStream<ApihubImporterConfig> read_apihub_importer_configs(utils::Connection& db,
                                                                       const utils::Uuid& organization_id) {
    // Built by hand because read_tenant_rows binds only $1; the extra condition leaves out one
    // importer's configs. Under SQL rules, a row whose importer_id is null also fails <> and is
    // left out.
    auto sql = select_apihub("apihub_importer_configs",
                             {"config_id", "tenant_id", "importer_id", "display_name", "encrypted_params",
                              "last_run_date", "update_frequency_unit", "update_frequency_value",
                              "last_run_fail_reason", "extras", "status", "sync_status"}) +
               " AND " + utils::quote_ident("importer_id") + " <> $2";
    // Parameters go in placeholder order: the organisation as $1 and the excluded importer as $2.
    return utils::stream_records<ApihubImporterConfig>(db, sql, {organization_id, excluded_importer_id()});
}

utils::RecordStream<ApihubTenantSetting> read_apihub_tenant_settings(utils::Connection& db,
                                                                     const utils::Uuid& organization_id) {
    // Settings are copied as stored, with no adjust step.
    return read_tenant_rows<ApihubTenantSetting>(db, "apihub_tenant_settings", {"id", "tenant_id", "key", "value"},
                                                 organization_id);
}

utils::RecordStream<ApihubAgentJob> read_apihub_agent_jobs(utils::Connection& db,
                                                           const utils::Uuid& organization_id) {
    // Job rows are read as stored, including their schedule, consumer and completion times.
    return read_tenant_rows<ApihubAgentJob>(db, "apihub_agent_jobs",
                                            {"id", "tenant_id", "job_description", "engine_type", "engine_version",
                                             "scheduled_at", "consumed_at", "consumed_by", "completed_at", "timeout"},
                                            organization_id);
}

utils::RecordStream<ApihubAgentJobLog> read_apihub_agent_job_logs(utils::Connection& db,
                                                                  const utils::Uuid& organization_id) {
    return read_tenant_rows<ApihubAgentJobLog>(
        db, "apihub_agent_job_logs", {"id", "tenant_id", "job_id", "timestamp", "agent_info", "message"},
        organization_id);
}

utils::FolderStream<ApihubApiTarget> read_apihub_api_targets_from_folder(const std::filesystem::path& folder,
                                                                         const utils::Uuid&) {
    // File names under the export folder mirror the table names without the apihub_ prefix.
    return utils::read_records_from_folder<ApihubApiTarget>(folder, "apihub/api_targets.jsonl");
}

utils::FolderStream<ApihubApiDefinition> read_apihub_api_definitions_from_folder(const std::filesystem::path& folder,
                                                                                 const utils::Uuid&) {
    // No origin is renamed here; the file's text is taken as it stands.
    return utils::read_records_from_folder<ApihubApiDefinition>(folder, "apihub/api_definitions.jsonl");
}

utils::FolderStream<ApihubApiOperation> read_apihub_api_operations_from_folder(const std::filesystem::path& folder,
                                                                               const utils::Uuid&) {
    // Operation origins likewise stay as written in the file.
    return utils::read_records_from_folder<ApihubApiOperation>(folder, "apihub/api_operations.jsonl");
}

utils::FolderStream<ApihubApiTargetLink> read_apihub_api_target_links_from_folder(const std::filesystem::path& folder,
                                                                                  const utils::Uuid&) {
    return utils::read_records_from_folder<ApihubApiTargetLink>(folder, "apihub/api_target_links.jsonl");
}

utils::FolderStream<ApihubImporterConfig> read_apihub_importer_configs_from_folder(const std::filesystem::path& folder,
                                                                                   const utils::Uuid&) {
    // No importer is left out here: every record in the file is read.
    return utils::read_records_from_folder<ApihubImporterConfig>(folder, "apihub/importer_configs.jsonl");
}

utils::FolderStream<ApihubTenantSetting> read_apihub_tenant_settings_from_folder(const std::filesystem::path& folder,
                                                                                 const utils::Uuid&) {
    return utils::read_records_from_folder<ApihubTenantSetting>(folder, "apihub/tenant_settings.jsonl");
}

utils::FolderStream<ApihubAgentJob> read_apihub_agent_jobs_from_folder(const std::filesystem::path& folder,
                                                                       const utils::Uuid&) {
    // These folder readers pass no options, unlike the stored definitions reader, which asks for
    // an empty stream on a missing file.
    return utils::read_records_from_folder<ApihubAgentJob>(folder, "apihub/agent_jobs.jsonl");
}

utils::FolderStream<ApihubAgentJobLog> read_apihub_agent_job_logs_from_folder(const std::filesystem::path& folder,
                                                                              const utils::Uuid&) {
    return utils::read_records_from_folder<ApihubAgentJobLog>(folder, "apihub/agent_job_logs.jsonl");
}

}  // namespace export_
