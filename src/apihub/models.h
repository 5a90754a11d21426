#pragma once
// Records of the API hub database schema `apihub`: one plain struct per table,
// one field per stored column, named as the column. Fields are declared in
// JSON key order: the fields without a default first, then those with one.
// Nullable columns are optional fields, null by default. Fields without a
// default (`{}`) are value-initialised only so that no record holds an
// indeterminate value; whoever builds a record sets them all.
#include <cstdint>
#include <optional>
#include <string>

#include "utils/record.h"

namespace apihub {

struct ApihubAgentJobLog {
    utils::Uuid id{};
    utils::Uuid job_id{};
    utils::DateTime timestamp{};
    std::string message{};
    std::optional<utils::Uuid> tenant_id = std::nullopt;
    std::optional<std::string> agent_info = std::nullopt;
};
QRV_RECORD(ApihubAgentJobLog, id, job_id, timestamp, message, tenant_id, agent_info)

struct ApihubAgentJob {
    utils::Uuid id{};
    std::string job_description{};
    std::string engine_type{};
    utils::DateTime scheduled_at{};
    bool timeout{};
    std::optional<utils::Uuid> tenant_id = std::nullopt;
    std::optional<std::string> engine_version = std::nullopt;
    std::optional<utils::DateTime> consumed_at = std::nullopt;
    std::optional<std::string> consumed_by = std::nullopt;
    std::optional<utils::DateTime> completed_at = std::nullopt;
};
QRV_RECORD(ApihubAgentJob, id, job_description, engine_type, scheduled_at, timeout, tenant_id, engine_version,
           consumed_at, consumed_by, completed_at)

struct ApihubApiCredential {
    utils::Uuid id{};
    utils::Bytes credentials{};
    utils::DateTime created_at{};
    utils::DateTime modified_at{};
    std::optional<utils::Uuid> tenant_id = std::nullopt;
};
QRV_RECORD(ApihubApiCredential, id, credentials, created_at, modified_at, tenant_id)

// One stored version of an API definition file. The file lies in the API hub
// storage under "{tenant_id}/{api_target_id}/{fileReference}.def".
struct ApihubApiDefinitionStorage {
    utils::Uuid id{};
    utils::Uuid api_target_id{};
    std::string type{};
    utils::DateTime timestamp{};
    std::int64_t version{};
    std::string fileReference{};  // camel case, as the column is named
    std::optional<utils::Uuid> tenant_id = std::nullopt;
    std::optional<utils::Uuid> api_definition_id = std::nullopt;
    std::optional<std::string> format = std::nullopt;
};
QRV_RECORD(ApihubApiDefinitionStorage, id, api_target_id, type, timestamp, version, fileReference, tenant_id,
           api_definition_id, format)

struct ApihubApiDefinition {
    utils::Uuid id{};
    utils::Uuid api_target_id{};
    std::string source_origin{};
    std::string source_mode{};
    std::string format{};
    std::optional<utils::Uuid> tenant_id = std::nullopt;
    std::optional<std::string> source_tag = std::nullopt;
    std::optional<std::string> name = std::nullopt;
    std::optional<std::string> url = std::nullopt;
    std::optional<std::string> source_name = std::nullopt;
    std::optional<utils::Bytes> spec_hash = std::nullopt;
};
QRV_RECORD(ApihubApiDefinition, id, api_target_id, source_origin, source_mode, format, tenant_id, source_tag, name,
           url, source_name, spec_hash)

struct ApihubApiOperation {
    utils::Uuid id{};
    utils::Uuid api_target_id{};
    std::string definition_source_origin{};
    std::string definition_source_mode{};
    std::string type{};
    std::string endpoint{};
    std::string name{};
    utils::DateTime last_update{};
    std::optional<utils::Uuid> tenant_id = std::nullopt;
    std::optional<utils::DateTime> last_scanned = std::nullopt;
    std::optional<std::int64_t> vulnerability_critical = std::nullopt;
    std::optional<std::int64_t> vulnerability_high = std::nullopt;
    std::optional<std::int64_t> vulnerability_medium = std::nullopt;
    std::optional<std::int64_t> vulnerability_low = std::nullopt;
    std::optional<std::int64_t> vulnerability_info = std::nullopt;
    std::optional<utils::Json> annotations = std::nullopt;
    bool exclude_operation = false;
};
QRV_RECORD(ApihubApiOperation, id, api_target_id, definition_source_origin, definition_source_mode, type, endpoint,
           name, last_update, tenant_id, last_scanned, vulnerability_critical, vulnerability_high,
           vulnerability_medium, vulnerability_low, vulnerability_info, annotations, exclude_operation)

// Mirrors its table for the schema checks; no reader or writer builds it.
struct ApihubApiSpecUpload {
    utils::Uuid id{};
    utils::Bytes spec{};
    utils::DateTime created_at{};
    utils::DateTime modified_at{};
    std::optional<utils::Uuid> tenant_id = std::nullopt;
    std::optional<utils::Uuid> api_target_link_id = std::nullopt;
    std::optional<std::string> definition_format = std::nullopt;
};
QRV_RECORD(ApihubApiSpecUpload, id, spec, created_at, modified_at, tenant_id, api_target_link_id, definition_format)

// The link between an API target and a scanner target; `remote_target_id` is
// text, not a UUID.
struct ApihubApiTargetLink {
    utils::Uuid id{};
    utils::Uuid api_target_id{};
    std::string remote_target_id{};
    std::string base_url{};
    std::string remote_target_display_name{};
    std::optional<utils::Uuid> tenant_id = std::nullopt;
    std::optional<std::string> remote_target_additional_info = std::nullopt;
    std::optional<utils::Uuid> remote_target_scan_profile_id = std::nullopt;
    std::optional<std::string> remote_target_scan_profile_name = std::nullopt;
};
QRV_RECORD(ApihubApiTargetLink, id, api_target_id, remote_target_id, base_url, remote_target_display_name, tenant_id,
           remote_target_additional_info, remote_target_scan_profile_id, remote_target_scan_profile_name)

struct ApihubApiTarget {
    utils::Uuid id{};
    std::string name{};
    std::string alternative_urls{};
    std::optional<utils::Uuid> tenant_id = std::nullopt;
    std::optional<std::string> description = std::nullopt;
    std::optional<std::int64_t> vulnerability_critical = std::nullopt;
    std::optional<std::int64_t> vulnerability_high = std::nullopt;
    std::optional<std::int64_t> vulnerability_medium = std::nullopt;
    std::optional<std::int64_t> vulnerability_low = std::nullopt;
    std::optional<std::int64_t> vulnerability_info = std::nullopt;
    std::optional<utils::DateTime> last_scanned = std::nullopt;
    std::optional<std::string> last_scan_status = std::nullopt;
    std::optional<utils::Json> annotations = std::nullopt;
    std::optional<utils::Uuid> api_credential_id = std::nullopt;
    utils::DateTime created_at = utils::DateTime::min();
    std::string definition_format = "";
    utils::DateTime modified_at = utils::DateTime::min();
    bool is_hidden = false;
};
QRV_RECORD(ApihubApiTarget, id, name, alternative_urls, tenant_id, description, vulnerability_critical,
           vulnerability_high, vulnerability_medium, vulnerability_low, vulnerability_info, last_scanned,
           last_scan_status, annotations, api_credential_id, created_at, definition_format, modified_at, is_hidden)

// The configuration of one importer that pulls API definitions from an outside
// gateway or catalogue. `encrypted_params` is opaque, never decrypted here.
// It is optional, unlike the other fields without a default: the scanner's
// column admits NULL, and such a row is exported with null rather than
// failing the export or passing for empty parameters.
struct ApihubImporterConfig {
    utils::Uuid config_id{};
    utils::Uuid tenant_id{};
    utils::Uuid importer_id{};
    std::string display_name{};
    std::optional<utils::Bytes> encrypted_params{};
    std::optional<utils::DateTime> last_run_date = std::nullopt;
    std::optional<std::string> update_frequency_unit = std::nullopt;
    std::optional<std::int64_t> update_frequency_value = std::nullopt;
    std::optional<std::string> last_run_fail_reason = std::nullopt;
    std::optional<std::string> extras = std::nullopt;
    std::int64_t status = 0;
    std::string sync_status = "";
    bool exclude_empty_specs = false;
};
QRV_RECORD(ApihubImporterConfig, config_id, tenant_id, importer_id, display_name, encrypted_params, last_run_date,
           update_frequency_unit, update_frequency_value, last_run_fail_reason, extras, status, sync_status,
           exclude_empty_specs)

struct ApihubTenantSetting {
    utils::Uuid id{};
    std::string key{};
    std::string value{};
    std::optional<utils::Uuid> tenant_id = std::nullopt;
};
QRV_RECORD(ApihubTenantSetting, id, key, value, tenant_id)

}  // namespace apihub
