#pragma once
// Records of the export that belong to no platform service of their own.
#include <vector>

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

}  // namespace export_
