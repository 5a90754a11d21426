#pragma once
// The identity records against the tables of the schema `identity`.
#include <vector>

#include "utils/schema_checks.h"

namespace identity {

// (schema, table, record type) of every identity record, in checking order.
const std::vector<utils::ModelTable>& model_tables();
// Compares each of them with its table; fails at the first difference.
void check_models(utils::Connection& db);

}  // namespace identity
