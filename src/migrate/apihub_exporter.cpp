#include "migrate/apihub_exporter.h"

#include "export/apihub_storage.h"
#include "export/apihub_tables.h"
#include "migrate/export_encoder.h"
#include "utils/fs.h"

namespace migrate {
namespace {

// Writes one reader's records to `path` with the new tenant id. The
// reader's cursor lives only for this call.
template <class Stream>
void write_tenant_records(const std::filesystem::path& path, Stream stream, const utils::Uuid& new_org_id) {
    write_jsonl(path, stream, [&](auto& record) { record.tenant_id = new_org_id; });
}

}  // namespace

void export_apihub(const exporter::Settings&, const std::filesystem::path& folder, utils::Connection& input_db,
                   const utils::Uuid& organization_id, const utils::Uuid& new_org_id, const utils::Logger& logger) {
    auto log_info = [&](const std::string& line) { logger.info(line); };
    auto step = [&](const std::string& table, auto read) {
        log_info("Migrating ApiHub " + table);
        write_tenant_records(folder / (table + ".jsonl"), read(input_db, organization_id), new_org_id);
    };
    step("api_targets", export_::read_apihub_api_targets);
    step("api_definitions", export_::read_apihub_api_definitions);
    step("api_operations", export_::read_apihub_api_operations);
    step("api_target_links", export_::read_apihub_api_target_links);
    // The encoder writes `encrypted_params` as lower-case hex text (empty bytes
    // as empty text) and a missing value as null, which is the exported form.
    step("importer_configs", export_::read_apihub_importer_configs);
    step("tenant_settings", export_::read_apihub_tenant_settings);
    step("agent_jobs", export_::read_apihub_agent_jobs);
    step("agent_job_logs", export_::read_apihub_agent_job_logs);

    log_info("Migrating ApiHub api_definition_storage");
    auto count = export_::get_api_definition_count(input_db, organization_id);
    utils::write_file(folder / "api_definition_storage_count.dat", std::to_string(count));
    write_tenant_records(folder / "api_definition_storage.jsonl",
                         export_::read_apihub_api_definition_storage(input_db, organization_id), new_org_id);
    log_info("ApiHub migration completed");
}

}  // namespace migrate
