#pragma once
// Readers of the organisation: the scanner keeps no organisation table; its
// organisation is the owner, the `users` row without an owner, and its members
// are the rows that name the owner in `owner_id`.
#include <optional>
#include <string>

#include "identity/models.h"
#include "utils/db.h"

namespace export_ {

// The organisation built from the live owner row `organization_id`, or
// absent when there is none (no such row, deleted, or owned by another user).
std::optional<identity::Organization> read_organizations(utils::Connection& db, const utils::Uuid& organization_id);

// One membership per live user of the organisation, the owner included.
utils::RecordStream<identity::OrganizationUser> read_user_organizations(utils::Connection& db,
                                                                        const utils::Uuid& organization_id);

// The organisation's origin: a Quorvel installation, its external id the
// organisation id.
identity::OrganizationOrigin get_organization_origin(const utils::Uuid& organization_id,
                                                     std::optional<std::string> url = std::nullopt);

// The organisation's name: "{company} /" or "Individual", then the first and
// the last name, joined by blanks. A null name part is left out, and so is
// the " /" when both are null.
std::string organization_name(const std::optional<std::string>& company, const std::optional<std::string>& first_name,
                              const std::optional<std::string>& last_name);

}  // namespace export_
