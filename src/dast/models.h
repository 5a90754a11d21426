#pragma once
// Records of the scanner's own tables (schema `public`): one plain struct per
// table, one field per column, named as the column and declared in JSON key
// order. Nullable columns are optional fields. Fields without a default (`{}`)
// are value-initialised only so that no record holds an indeterminate value;
// whoever builds a record sets them all.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "utils/record.h"

namespace dast {

// The time at which the program first asked for it: the default of the
// agent's creation and last-seen times.
const utils::DateTime& record_load_time();

// A scanner user (table `users`); not the identity user.
struct User {
    utils::Uuid user_id{};
    std::optional<std::string> email{};
    utils::Json notifications{};
    std::optional<utils::Uuid> owner_id{};
};
QRV_RECORD(User, user_id, email, notifications, owner_id)

// An agent (table `agents`); workers take the same shape.
struct Agent {
    utils::Uuid agent_id{};
    utils::Uuid owner_id{};
    utils::Uuid token{};
    std::optional<std::string> status = std::nullopt;
    std::optional<std::string> auth = std::nullopt;
    std::optional<std::vector<std::string>> tags = std::nullopt;
    std::optional<std::string> name = std::nullopt;
    std::optional<std::string> description = std::nullopt;
    utils::Json data = nullptr;
    // Null when the source has none; workers and agents are written with a
    // null `last_seen`.
    std::optional<utils::DateTime> created = record_load_time();
    std::optional<utils::DateTime> last_seen = record_load_time();
};
QRV_RECORD(Agent, agent_id, owner_id, token, status, auth, tags, name, description, data, created, last_seen)

// A scan target (table `targets`); not the inventory target.
struct Target {
    utils::Uuid target_id{};
    utils::Uuid owner_id{};
    std::string address{};
    std::optional<std::string> description{};
    std::optional<utils::Uuid> creator_id{};
    std::optional<std::int64_t> criticality{};
    std::optional<utils::DateTime> created{};
    std::optional<utils::DateTime> modified{};
    std::optional<utils::DateTime> last_scan_date{};
    std::optional<utils::Uuid> last_scan_id{};
    std::optional<utils::DateTime> deleted_at{};
    std::optional<utils::Uuid> last_scan_session_id{};
    std::optional<bool> manual_intervention{};
    std::optional<std::string> verification{};
    std::optional<std::string> type{};
    std::optional<std::string> ca{};
    std::optional<std::string> cah{};
    std::optional<std::string> fqdnh{};
    std::optional<std::vector<utils::Uuid>> agents{};
    utils::Json default_overrides{};
};
QRV_RECORD(Target, target_id, owner_id, address, description, creator_id, criticality, created, modified,
           last_scan_date, last_scan_id, deleted_at, last_scan_session_id, manual_intervention, verification, type,
           ca, cah, fqdnh, agents, default_overrides)

// A scheduled scan (table `scans`).
struct Scan {
    utils::Uuid scan_id{};
    utils::Uuid owner_id{};
    utils::Uuid target_id{};
    utils::Uuid profile_id{};
    std::optional<utils::Uuid> creator_id{};
    std::optional<utils::Uuid> current_session_id{};
    std::optional<utils::Uuid> previous_session_id{};
    std::optional<utils::DateTime> created{};
    std::optional<utils::DateTime> schedule_start_date{};
    std::optional<utils::DateTime> deleted_at{};
    std::optional<std::string> recurrence{};
    std::optional<bool> schedule_disabled{};
    std::optional<utils::DateTime> next_run{};
    std::optional<std::int64_t> history_limit{};
    std::optional<utils::Uuid> report_template_id{};
    std::optional<bool> schedule_time_sensitive{};
    utils::Json extra{};
    std::optional<std::vector<utils::Uuid>> config_overrides{};
    std::optional<bool> continuous = false;
    std::optional<bool> archived = false;
};
QRV_RECORD(Scan, scan_id, owner_id, target_id, profile_id, creator_id, current_session_id, previous_session_id,
           created, schedule_start_date, deleted_at, recurrence, schedule_disabled, next_run, history_limit,
           report_template_id, schedule_time_sensitive, extra, config_overrides, continuous, archived)

// An uploaded file's entry (table `uploads`).
struct Upload {
    utils::Uuid upload_id{};
    utils::Uuid owner_id{};
    std::optional<utils::Uuid> creator_id{};
    std::optional<utils::Uuid> unique_id{};
    std::optional<utils::DateTime> expires{};
    std::optional<utils::DateTime> created{};
    std::optional<std::int64_t> size{};
    std::optional<std::string> name{};
    std::optional<utils::Uuid> resource_id{};
    std::optional<utils::DateTime> deleted_at{};
    std::optional<bool> status{};
    std::optional<std::int64_t> current_size{};
    utils::Json actions{};
    utils::Json data{};
    std::string upload_type = "generic";
};
QRV_RECORD(Upload, upload_id, owner_id, creator_id, unique_id, expires, created, size, name, resource_id,
           deleted_at, status, current_size, actions, data, upload_type)

// A target that may be scanned together with another (table `targets_allowed`).
struct AllowedTarget {
    utils::Uuid target_id{};
    utils::Uuid allowed_target_id{};
};
QRV_RECORD(AllowedTarget, target_id, allowed_target_id)

// A scanning profile (table `scanning_profiles`); built-in profiles have no owner.
struct ScanningProfile {
    utils::Uuid profile_id{};
    std::string name{};
    std::optional<std::string> description = std::nullopt;
    std::optional<std::int64_t> sort_order = std::nullopt;
    utils::Json jobs = nullptr;
    std::optional<utils::Uuid> owner_id = std::nullopt;
    std::optional<utils::Uuid> creator_id = std::nullopt;
    std::optional<utils::DateTime> deleted_at = std::nullopt;
};
QRV_RECORD(ScanningProfile, profile_id, name, description, sort_order, jobs, owner_id, creator_id, deleted_at)

}  // namespace dast
