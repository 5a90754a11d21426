#pragma once
// Records of the platform's inventory service (schemas `app_mgmt` and
// `vuln_mgmt`): one plain struct per table, fields in JSON key order.
// Fields without a default (`{}`) are value-initialised only so that no
// record holds an indeterminate value; whoever builds a record sets them all.
// Optional fields may hold null; those with `= std::nullopt` are null unless
// set, the others are set by every builder but may be null in the source.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "utils/record.h"

namespace inventory {

// Integer codes stored in the records; records hold the numbers, never names.
struct CollectionType {
    static constexpr std::int64_t Asset = 1;
    static constexpr std::int64_t Application = 2;
};
struct TargetType {
    static constexpr std::int64_t WebApplication = 1;
    static constexpr std::int64_t Api = 2;
};
struct AssetType {
    static constexpr std::int64_t Target = 1;
    static constexpr std::int64_t Source = 2;
    static constexpr std::int64_t Api = 3;
};
struct OriginSupplier {
    static constexpr std::int64_t DravonaQrv = 1;
};
struct AssetOriginType {
    static constexpr std::int64_t Dast = 1;
    static constexpr std::int64_t Sast = 2;
    static constexpr std::int64_t Sca = 3;
    static constexpr std::int64_t ContainerIaC = 4;
};

// A named group of assets (a target group of the scanner).
struct Collection {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    std::int64_t collection_type{};
    std::string name{};
    utils::DateTime created_at{};
    std::optional<utils::Uuid> created_by{};  // null when the creator is unknown
    utils::DateTime updated_at{};
    bool is_full_delete_progress_started{};
    std::optional<std::string> description = std::nullopt;
    std::optional<std::vector<std::string>> tags = std::nullopt;
    std::optional<utils::DateTime> deleted_at = std::nullopt;
};
QRV_RECORD(Collection, id, organization_id, collection_type, name, created_at, created_by, updated_at,
           is_full_delete_progress_started, description, tags, deleted_at)

// A host name registered for the organisation.
struct FqdnRegistration {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    std::int64_t status{};
    utils::DateTime created_at{};
    utils::DateTime updated_at{};
    std::optional<std::string> fqdn = std::nullopt;
    std::optional<utils::DateTime> first_registered_at = std::nullopt;
    std::optional<utils::DateTime> last_registered_at = std::nullopt;
    bool is_demo = false;
    bool is_ephemeral = false;
};
QRV_RECORD(FqdnRegistration, id, organization_id, status, created_at, updated_at, fqdn, first_registered_at,
           last_registered_at, is_demo, is_ephemeral)

struct Asset {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    std::int64_t asset_type{};
    std::string name{};
    bool is_demo{};
    std::int64_t business_impact{};
    utils::DateTime created_at{};
    std::optional<utils::Uuid> created_by{};  // null when the creator is unknown
    utils::DateTime updated_at{};
    bool is_full_delete_progress_started{};
    std::optional<std::string> description = std::nullopt;
    std::optional<std::vector<std::string>> tags = std::nullopt;
    std::optional<utils::Uuid> environment_id = std::nullopt;
    std::optional<utils::DateTime> deleted_at = std::nullopt;
};
QRV_RECORD(Asset, id, organization_id, asset_type, name, is_demo, business_impact, created_at, created_by,
           updated_at, is_full_delete_progress_started, description, tags, environment_id, deleted_at)

// The inventory's view of a scan target (not the DAST target record).
struct Target {
    utils::Uuid asset_id{};
    std::int64_t target_type{};
    std::optional<std::string> url = std::nullopt;
    std::optional<utils::Uuid> agent_id = std::nullopt;
    std::optional<utils::Uuid> fqdn_registration_id = std::nullopt;
    std::optional<utils::Uuid> discovery_asset_id = std::nullopt;
    bool is_ephemeral = false;
};
QRV_RECORD(Target, asset_id, target_type, url, agent_id, fqdn_registration_id, discovery_asset_id, is_ephemeral)

// Where an asset comes from: the supplier and the kinds of scans behind it.
struct AssetOrigin {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    utils::Uuid asset_id{};
    std::string origin_id{};
    std::int64_t origin_supplier{};
    std::vector<std::int64_t> origin_types{};
    utils::DateTime created_at{};
    utils::DateTime updated_at{};
};
QRV_RECORD(AssetOrigin, id, organization_id, asset_id, origin_id, origin_supplier, origin_types, created_at,
           updated_at)

struct VulnerabilityAsset {
    utils::Uuid id{};
    std::string name{};
    std::optional<utils::Uuid> environment_id = std::nullopt;
};
QRV_RECORD(VulnerabilityAsset, id, name, environment_id)

// When the asset of a scheduled scan's target is next scanned.
struct AssetScheduleStat {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    utils::Uuid asset_id{};
    utils::Uuid asset_origin_id{};
    utils::DateTime created_at{};
    utils::DateTime updated_at{};
    std::optional<utils::DateTime> next_scan_time = std::nullopt;
};
QRV_RECORD(AssetScheduleStat, id, organization_id, asset_id, asset_origin_id, created_at, updated_at, next_scan_time)

// Tables of the inventory service that the export does not fill; their
// records describe the tables for the schema checks.

struct Application {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    std::string name{};
    utils::DateTime created_at{};
    utils::DateTime updated_at{};
    bool is_full_delete_progress_started{};
    std::optional<std::string> description = std::nullopt;
    std::optional<std::vector<std::string>> tags = std::nullopt;
    std::optional<utils::DateTime> deleted_at = std::nullopt;
};
QRV_RECORD(Application, id, organization_id, name, created_at, updated_at, is_full_delete_progress_started,
           description, tags, deleted_at)

struct ApplicationAsset {
    utils::Uuid id{};
    utils::Uuid application_id{};
    utils::Uuid asset_id{};
};
QRV_RECORD(ApplicationAsset, id, application_id, asset_id)

struct ApplicationSourceIntegration {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    utils::Uuid application_id{};
    utils::Uuid external_scan_service_integration_id{};
    std::string third_party_service_application_id{};
    utils::DateTime created_at{};
    utils::DateTime updated_at{};
};
QRV_RECORD(ApplicationSourceIntegration, id, organization_id, application_id, external_scan_service_integration_id,
           third_party_service_application_id, created_at, updated_at)

struct AssetScanStat {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    utils::Uuid asset_id{};
    utils::Uuid asset_origin_id{};
    utils::Uuid scan_id{};
    std::int64_t scan_state{};
    utils::DateTime scan_start_time{};
    utils::DateTime created_at{};
    utils::DateTime updated_at{};
    std::optional<utils::DateTime> scan_end_time = std::nullopt;
    std::optional<std::vector<std::int64_t>> origin_types = std::nullopt;
};
QRV_RECORD(AssetScanStat, id, organization_id, asset_id, asset_origin_id, scan_id, scan_state, scan_start_time,
           created_at, updated_at, scan_end_time, origin_types)

struct CollectionApplication {
    utils::Uuid id{};
    utils::Uuid collection_id{};
    utils::Uuid application_id{};
};
QRV_RECORD(CollectionApplication, id, collection_id, application_id)

struct CollectionAsset {
    utils::Uuid id{};
    utils::Uuid collection_id{};
    utils::Uuid asset_id{};
};
QRV_RECORD(CollectionAsset, id, collection_id, asset_id)

struct OrganizationEnvironment {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    std::string label{};
    std::int64_t type{};
    utils::DateTime created_at{};
    utils::DateTime updated_at{};
};
QRV_RECORD(OrganizationEnvironment, id, organization_id, label, type, created_at, updated_at)

struct Source {
    utils::Uuid asset_id{};
    std::optional<std::vector<std::string>> languages = std::nullopt;
};
QRV_RECORD(Source, asset_id, languages)

}  // namespace inventory
