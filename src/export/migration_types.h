#pragma once
// Records of the export that belong to no platform service of their own.
#include <optional>
#include <string>
#include <vector>

#include "dast/models.h"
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

// An uploaded specification file with the links a target keeps to it.
struct ImportedLinkContainer {
    MigratedUpload migrated_upload{};
    std::vector<std::string> api_specs{};
    utils::Uuid target_id{};
};
QRV_RECORD(ImportedLinkContainer, migrated_upload, api_specs, target_id)

}  // namespace export_
