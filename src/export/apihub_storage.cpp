#include "export/apihub_storage.h"

#include "export/apihub_tables.h"

namespace export_ {

utils::RecordStream<apihub::ApihubApiDefinitionStorage> read_apihub_api_definition_storage(
    utils::Connection& db, const utils::Uuid& organization_id) {
    return read_tenant_rows<apihub::ApihubApiDefinitionStorage>(
        db, "apihub_api_definition_storage",
        {"id", "tenant_id", "api_target_id", "api_definition_id", "type", "timestamp", "version", "fileReference",
         "format"},
        organization_id);
}

std::int64_t get_api_definition_count(utils::Connection& db, const utils::Uuid& organization_id) {
    auto result = db.exec("SELECT count(*) FROM " + utils::qualified_name("apihub", "apihub_api_definition_storage") +
                              " WHERE " + utils::quote_ident("tenant_id") + " = $1",
                          {organization_id});
    if (result.rows() == 0) {
        throw utils::Error("Failed to get API definition count for organization " + organization_id.str());
    }
    return utils::Row(result, 0).get<std::int64_t>(0);
}

}  // namespace export_
