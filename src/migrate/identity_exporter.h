#pragma once
// The identity export: the organisation, its users with credentials and
// multi-factor settings, memberships, origin, single sign-on, teams, custom
// roles, resources and role grants, as JSON Lines files in `data/identity`.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "exporter/settings.h"
#include "utils/db.h"
#include "utils/error.h"
#include "utils/log.h"
#include "utils/uuid.h"

namespace migrate {

// The failure the identity export detects itself: no live owner row.
class IdentityMigrationError : public utils::Error {
public:
    explicit IdentityMigrationError(const std::string& text) : utils::Error(text), message(text) {}
    const char* kind() const noexcept override { return "IdentityMigrationError"; }
    std::string message;
};

// Writes, in this order, users, organization, organization_users,
// organization_origin, sso_setting (only when the organisation has single
// sign-on settings), teams, user_teams, roles, collection_resources,
// target_resources, owner_resources, user_roles and team_roles (each
// ".jsonl") into `folder`, which must exist. Rows are those of
// `organization_id`, the owner's user id; the owner's ids and the
// organisation ids are written as `new_org_id`. Carried-over password
// hashes are re-hashed; an owner without an API key gets a fresh one.
// Prints "[INFO] Organization '{name}' with ID '{organization_id}'." and logs
// progress on `logger`. Of `settings` only `target_secret_salt` is read.
// Failures propagate; files already written stay.
void export_identity(const exporter::Settings& settings, const std::filesystem::path& folder,
                     utils::Connection& input_db, const utils::Uuid& organization_id, const utils::Uuid& new_org_id,
                     const utils::Logger& logger);

// The platform's re-hash of a carried-over hash `value`: 100 times H =
// sha256(H + sha256(H)) in lower-case hex, starting from the value; then,
// when `salt` is not empty, sha256 of the salt followed by H.
std::string strategy_tlm1_compatibility(std::string_view value, std::string_view salt = {});

}  // namespace migrate
