#pragma once
// Readers of the organisation: the scanner keeps no organisation table; its
// organisation is the owner, the `users` row without an owner, and its members
// are the rows that name the owner in `owner_id`.
#include <optional>
#include <string>

#include "identity/models.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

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

// The twins of the readers above, from an export folder's data tree, which
// holds one organisation. The organisation is the first line, blank or not;
// an empty file fails.
identity::Organization read_organizations_from_folder(const std::filesystem::path& folder,
                                                      const utils::Uuid& organization_id);
// A membership without `signed_up_on` gets the current UTC time.
utils::FolderStream<identity::OrganizationUser> read_user_organizations_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);
// Reads no file: the origin of `organization_id`, of type "Quorvel" when the
// folder holds `data/qrv_integrations`, else without type.
identity::OrganizationOrigin get_organization_origin_from_folder(const std::filesystem::path& folder,
                                                                 const utils::Uuid& organization_id,
                                                                 std::optional<std::string> url = std::nullopt);

}  // namespace export_
