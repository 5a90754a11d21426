/*
 * Lists every API hub record type with its table in the schema apihub. It hands that list to the
 * shared schema check, which compares each record with its table in the list's order.
 */
#include "apihub/schema_checks.h"

#include "apihub/models.h"

namespace apihub {

const std::vector<utils::ModelTable>& model_tables() {
    using utils::model_table;
    // Built once, on the first call, and shared by every later call; the order here is the
    // checking order.
    static const std::vector<utils::ModelTable> tables = {
        model_table<ApihubAgentJobLog>("apihub", "apihub_agent_job_logs"),
        model_table<ApihubAgentJob>("apihub", "apihub_agent_jobs"),
        model_table<ApihubApiCredential>("apihub", "apihub_api_credentials"),
        model_table<ApihubApiDefinitionStorage>("apihub", "apihub_api_definition_storage"),
        model_table<ApihubApiDefinition>("apihub", "apihub_api_definitions"),
        model_table<ApihubApiOperation>("apihub", "apihub_api_operations"),
        model_table<ApihubApiSpecUpload>("apihub", "apihub_api_spec_upload"),
        model_table<ApihubApiTargetLink>("apihub", "apihub_api_target_links"),
        model_table<ApihubApiTarget>("apihub", "apihub_api_targets"),
        model_table<ApihubImporterConfig>("apihub", "apihub_importer_configs"),
        model_table<ApihubTenantSetting>("apihub", "apihub_tenant_settings"),
    };
    return tables;
}

void check_models(utils::Connection& db) { utils::check_models(db, model_tables()); }

}  // namespace apihub
