#pragma once
// The DAST records against the scanner's tables of the schema `public`. The
// scanner user is a projection of the wider `public.users` table and is not
// compared.
#include <vector>

#include "utils/schema_checks.h"

namespace dast {

// (schema, table, record type) of every DAST record, in checking order.
const std::vector<utils::ModelTable>& model_tables();
// Compares each of them with its table; fails at the first difference.
void check_models(utils::Connection& db);

}  // namespace dast
