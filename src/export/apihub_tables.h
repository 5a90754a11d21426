#pragma once
// Readers of the API hub tables of one organisation. Each returns a lazy
// sequence over its own cursor on `db` (inside the caller's transaction),
// filtered by `tenant_id` = `organization_id`, in the order the database
// returns the rows. Columns a reader does not select keep their defaults.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apihub/models.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// Vulnerability counts, last scan, scan status and credential stay null.
utils::RecordStream<apihub::ApihubApiTarget> read_apihub_api_targets(utils::Connection& db,
                                                                    const utils::Uuid& organization_id);
// A `source_origin` of exactly "Quorvel Website" becomes "Manually uploaded";
// `source_name` and `spec_hash` stay null.
utils::RecordStream<apihub::ApihubApiDefinition> read_apihub_api_definitions(utils::Connection& db,
                                                                            const utils::Uuid& organization_id);
// The same rename for `definition_source_origin`; last scan and vulnerability
// counts stay null, `exclude_operation` false.
utils::RecordStream<apihub::ApihubApiOperation> read_apihub_api_operations(utils::Connection& db,
                                                                          const utils::Uuid& organization_id);
utils::RecordStream<apihub::ApihubApiTargetLink> read_apihub_api_target_links(utils::Connection& db,
                                                                             const utils::Uuid& organization_id);
// Leaves out the configurations of importer a893e924-6c38-4707-8acf-0462b7f2c7f6;
// `encrypted_params` as stored, null included; `exclude_empty_specs` false.
utils::RecordStream<apihub::ApihubImporterConfig> read_apihub_importer_configs(utils::Connection& db,
                                                                              const utils::Uuid& organization_id);
utils::RecordStream<apihub::ApihubTenantSetting> read_apihub_tenant_settings(utils::Connection& db,
                                                                            const utils::Uuid& organization_id);
utils::RecordStream<apihub::ApihubAgentJob> read_apihub_agent_jobs(utils::Connection& db,
                                                                  const utils::Uuid& organization_id);
utils::RecordStream<apihub::ApihubAgentJobLog> read_apihub_agent_job_logs(utils::Connection& db,
                                                                         const utils::Uuid& organization_id);

// The twins of the readers above: the same records from the files of an
// export folder's `data/apihub`. An export folder holds one organisation, so
// `organization_id` filters nothing.
utils::FolderStream<apihub::ApihubApiTarget> read_apihub_api_targets_from_folder(const std::filesystem::path& folder,
                                                                                 const utils::Uuid& organization_id);
utils::FolderStream<apihub::ApihubApiDefinition> read_apihub_api_definitions_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);
utils::FolderStream<apihub::ApihubApiOperation> read_apihub_api_operations_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);
utils::FolderStream<apihub::ApihubApiTargetLink> read_apihub_api_target_links_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);
utils::FolderStream<apihub::ApihubImporterConfig> read_apihub_importer_configs_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);
utils::FolderStream<apihub::ApihubTenantSetting> read_apihub_tenant_settings_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);
utils::FolderStream<apihub::ApihubAgentJob> read_apihub_agent_jobs_from_folder(const std::filesystem::path& folder,
                                                                              const utils::Uuid& organization_id);
utils::FolderStream<apihub::ApihubAgentJobLog> read_apihub_agent_job_logs_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);

// SELECT of `columns` from apihub.`table` for one tenant ($1).
std::string select_apihub(std::string_view table, const std::vector<std::string>& columns);

// Records of type T from the rows of apihub.`table` whose `tenant_id` is
// `organization_id`, each changed by `adjust` when one is given.
template <utils::Record T>
utils::RecordStream<T> read_tenant_rows(utils::Connection& db, std::string_view table,
                                        const std::vector<std::string>& columns, const utils::Uuid& organization_id,
                                        std::function<void(T&)> adjust = {}) {
    return {utils::Cursor(db, select_apihub(table, columns), {organization_id}),
            [adjust = std::move(adjust)](const utils::Row& row) {
                auto record = utils::read_record<T>(row);
                if (adjust) adjust(record);
                return record;
            }};
}

}  // namespace export_
