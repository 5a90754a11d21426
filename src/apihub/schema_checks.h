#pragma once
// The API hub records against the tables of the schema `apihub`.
#include <vector>

#include "utils/schema_checks.h"

namespace apihub {

// (schema, table, record type) of every API hub record, in checking order.
const std::vector<utils::ModelTable>& model_tables();
// Compares each of them with its table; fails at the first difference.
void check_models(utils::Connection& db);

}  // namespace apihub
