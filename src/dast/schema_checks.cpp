/*
 * Pairs each DAST record type with its table in schema public and passes that list to the shared
 * checker.
 */
#include "dast/schema_checks.h"

#include "dast/models.h"

namespace dast {

const std::vector<utils::ModelTable>& model_tables() {
    using utils::model_table;
    // Built once, on first call; Agent and User have no entry, so they are not compared.
    static const std::vector<utils::ModelTable> tables = {
        model_table<Target>("public", "targets"),
        model_table<AllowedTarget>("public", "targets_allowed"),
        model_table<Scan>("public", "scans"),
        model_table<Upload>("public", "uploads"),
        model_table<ScanningProfile>("public", "scanning_profiles"),
    };
    return tables;
}

void check_models(utils::Connection& db) { utils::check_models(db, model_tables()); }

}  // namespace dast
