#pragma once
// The inventory records against the tables of the schemas `app_mgmt` and
// `vuln_mgmt`.
#include <vector>

#include "utils/schema_checks.h"

namespace inventory {

// (schema, table, record type) of every inventory record, in checking order.
const std::vector<utils::ModelTable>& model_tables();
// Compares each of them with its table; fails at the first difference.
void check_models(utils::Connection& db);

}  // namespace inventory
