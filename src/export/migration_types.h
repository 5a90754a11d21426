#pragma once
// Records of the export that belong to no platform service of their own.
#include <optional>
#include <string>
#include <vector>

#include "dast/models.h"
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

// A scanner user with its interface settings (setting name to value).
struct MigratedDastUser {
    dast::User user{};
    utils::Json settings = utils::Json::object();
};
QRV_RECORD(MigratedDastUser, user, settings)

// A target with the web asset it is linked to, if any; a target linked to
// several web assets gives one wrapper per link.
struct MigratedDastTarget {
    dast::Target target{};
    std::optional<utils::Uuid> web_asset = std::nullopt;
};
QRV_RECORD(MigratedDastTarget, target, web_asset)

struct TargetWorkerInfo {
    utils::Uuid target_id{};
    utils::Json worker = utils::Json::object();
};
QRV_RECORD(TargetWorkerInfo, target_id, worker)

struct TargetApiSpecInfo {
    utils::Uuid target_id{};
    std::string address{};
    std::vector<std::string> api_specs{};
};
QRV_RECORD(TargetApiSpecInfo, target_id, address, api_specs)

// An upload entry with the local path of its decrypted file.
struct MigratedUpload {
    dast::Upload upload{};
    std::string filename{};
};
QRV_RECORD(MigratedUpload, upload, filename)

// A target's specification links and the upload of its other links (null
// when it has none).
struct ImportedLinkContainer {
    std::optional<MigratedUpload> migrated_upload{};
    std::vector<std::string> api_specs{};
    utils::Uuid target_id{};
};
QRV_RECORD(ImportedLinkContainer, migrated_upload, api_specs, target_id)

}  // namespace export_
