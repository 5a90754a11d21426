#pragma once
// Translation of the scanner's permission names into the platform's
// permissions, each a resource and an operation ("assets:read" is the
// resource "assets" with the operation "read").
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace identity {

using ScopePair = std::pair<std::string, std::string>;  // resource, operation

// Source permission name to the platform permissions it grants, as
// "resource:operation" texts. The name "all" grants every text of the others.
const std::map<std::string, std::vector<std::string>>& scope_mapping_config();

// The same table with every text split at its first ":".
const std::map<std::string, std::vector<ScopePair>>& scope_mapping();

// The pairs granted by the given permission names, each once, in the order
// in which they are first granted. Fails with ValueError "Unknown scope:
// {scope}" for a name outside the table.
std::vector<ScopePair> map_scopes(const std::vector<std::string>& scopes);

// Every permission text of the table (the row "all" included) that begins
// with `prefix`; computed once per prefix.
const std::set<std::string>& all_operations_on(const std::string& prefix);

}  // namespace identity
