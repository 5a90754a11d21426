#pragma once
// Records of the export that belong to no platform service of their own.
#include <optional>
#include <string>
#include <vector>

#include "identity/models.h"
#include "inventory/models.h"
#include "utils/record.h"

namespace export_ {

// One configured issue tracker; `config` is the tracker's stored document,
// unchanged (encrypted members stay encrypted).
struct IssueTrackerConfig {
    utils::Uuid issue_tracker_id;
    std::string name;
    utils::Json config;  // null when the source has none
};
QRV_RECORD(IssueTrackerConfig, issue_tracker_id, name, config)

// Inventory: everything one exported scan target becomes, written as one
// line; `collections` holds the ids of the target's groups.
struct MigratedTargetAndApplicationAsset {
    inventory::Asset asset{};
    inventory::Target target{};
    inventory::AssetOrigin asset_origin{};
    inventory::VulnerabilityAsset vulnerability_asset{};
    std::vector<utils::Uuid> collections{};
};
QRV_RECORD(MigratedTargetAndApplicationAsset, asset, target, asset_origin, vulnerability_asset, collections)

// The single line of `settings/settings.jsonl`: the installation's salts and
// the organisation id on the target platform.
struct MigrationSettings {
    std::string target_secret_salt;
    std::string uploads_salt;
    utils::Uuid organization_id;
    std::string source;
};
QRV_RECORD(MigrationSettings, target_secret_salt, uploads_salt, organization_id, source)

// A user with its password credential and TOTP enrolment, each null when the
// user has none.
struct MigratedUser {
    identity::User user{};
    std::optional<identity::UserCredential> credentials{};
    std::optional<identity::UserMfa> mfa{};
    std::optional<identity::UserMfaSetting> mfa_secret{};
};
QRV_RECORD(MigratedUser, user, credentials, mfa, mfa_secret)

// A custom role with its permissions, each a two-element list of resource
// and operation.
struct MigratedRole {
    identity::Role role{};
    std::vector<std::vector<std::string>> permissions{};
};
QRV_RECORD(MigratedRole, role, permissions)

// A web target as an access-control resource, with its collections.
struct MigratedDastTargetResource {
    utils::Uuid organization_id{};
    std::vector<utils::Uuid> collection_ids{};
    utils::Uuid dast_target_id{};
};
QRV_RECORD(MigratedDastTargetResource, organization_id, collection_ids, dast_target_id)

// A role granted to a user over a resource: the organisation, or one
// collection. `role_name` is null only for a custom role without a name.
struct MigratedUserRole {
    utils::Uuid user_id{};
    utils::Uuid role_id{};
    utils::Uuid resource_id{};
    utils::Uuid organization_id{};
    bool is_standard_role{};
    std::optional<std::string> role_name{};
};
QRV_RECORD(MigratedUserRole, user_id, role_id, resource_id, organization_id, is_standard_role, role_name)

// A role granted to a team, as MigratedUserRole.
struct MigratedTeamRole {
    utils::Uuid team_id{};
    utils::Uuid role_id{};
    utils::Uuid resource_id{};
    utils::Uuid organization_id{};
    bool is_standard_role{};
    std::optional<std::string> role_name{};
};
QRV_RECORD(MigratedTeamRole, team_id, role_id, resource_id, organization_id, is_standard_role, role_name)

}  // namespace export_
