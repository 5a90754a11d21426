/*
 * Lists each inventory record type with the schema and table it is compared against, and hands
 * that list to the shared model checker.
 */
#include "inventory/schema_checks.h"

#include "inventory/models.h"

namespace inventory {

const std::vector<utils::ModelTable>& model_tables() {
    using utils::model_table;
    // Built once on the first call and kept for the program's life, so every caller gets the same
    // list by reference; the app_mgmt entries run in table-name order and the one vuln_mgmt table
    // comes last.
    static const std::vector<utils::ModelTable> tables = {
        model_table<ApplicationAsset>("app_mgmt", "application_assets"),
        model_table<ApplicationSourceIntegration>("app_mgmt", "application_source_integrations"),
        model_table<Application>("app_mgmt", "applications"),
        model_table<AssetOrigin>("app_mgmt", "asset_origins"),
        model_table<AssetScanStat>("app_mgmt", "asset_scan_stats"),
        model_table<AssetScheduleStat>("app_mgmt", "asset_schedule_stats"),
        model_table<Asset>("app_mgmt", "assets"),
        model_table<CollectionApplication>("app_mgmt", "collection_applications"),
        model_table<CollectionAsset>("app_mgmt", "collection_assets"),
        model_table<Collection>("app_mgmt", "collections"),
        model_table<FqdnRegistration>("app_mgmt", "fqdn_registrations"),
        model_table<OrganizationEnvironment>("app_mgmt", "organization_environments"),
        model_table<Source>("app_mgmt", "sources"),
        model_table<Target>("app_mgmt", "targets"),
        model_table<VulnerabilityAsset>("vuln_mgmt", "vulnerability_assets"),
    };
    return tables;
}

// Passes the whole list in one call; utils::check_models decides how each comparison is made.
void check_models(utils::Connection& db) { utils::check_models(db, model_tables()); }

}  // namespace inventory
