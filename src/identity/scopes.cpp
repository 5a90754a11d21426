/*
 * Holds the fixed table that turns the scanner's permission names into platform permission texts,
 * and derives three things from it: the split pairs, the mapping of a list of names, and prefix
 * lookups. build_config writes the table and appends the row "all", the union of every other row.
 * scope_mapping, map_scopes and all_operations_on read the table only through
 * scope_mapping_config. Both tables are function-local statics. all_operations_on alone keeps
 * mutable state, a per-prefix cache behind a mutex.
 */
#include "identity/scopes.h"

#include <mutex>

#include "utils/error.h"

namespace identity {
namespace {

using Config = std::map<std::string, std::vector<std::string>>;

// The rows are written in the order shown, but std::map keeps its keys sorted, so every loop over
// the table visits the names alphabetically ("excluded_hours" before "groups").
Config build_config() {
    Config config = {
        {"system.workers",
         {"dast.worker.management:read", "dast.worker.management:create", "dast.worker.management:update",
          "dast.worker.management:delete"}},
        {"system.workers.change",
         {"dast.worker.management:read", "dast.worker.management:create", "dast.worker.management:update",
          "dast.worker.management:delete"}},
        {"system.workers.read", {"dast.worker.management:read"}},
        {"system.apihub", {"apisec:create", "apisec:read", "apisec:delete", "apisec:update"}},
        {"targets",
         {"dast.targets:create", "dast.targets:read", "dast.targets:update", "dast.targets:delete",
          "assets.owner_verification:execute", "assets:create", "assets:read", "assets:delete", "assets:update",
          "external_scan.scans:create", "external_scan.scans:read", "external_scan.scans:delete",
          "external_scan.scans:update", "external_scan.targets:create", "external_scan.targets:read",
          "external_scan.targets:delete", "external_scan.targets:update"}},
        {"targets.create", {"assets:create", "dast.targets:create", "external_scan.targets:create"}},
        {"targets.change", {"assets:update", "dast.targets:update", "external_scan.targets:update"}},
        {"targets.read",
         {"assets:read", "dast.targets:read", "external_scan.targets:read", "external_scan.scans:read"}},
        {"users",
         {"apis:read", "applications.access_control:update", "permissions:read", "permissions:update", "users:read",
          "users:update", "users:create", "users:delete", "user_credentials:update", "team_members:read",
          "team_members:update", "teams:read", "teams:update", "teams:create", "teams:delete", "roles:read",
          "roles:update", "roles:create", "roles:delete"}},
        {"users.read", {"users:read", "team_member:read", "teams:read", "roles:read"}},
        {"users.create", {"users:create", "team_member:create", "teams:create", "roles:create"}},
        {"users.change", {"users:update", "team_member:update", "teams:update", "roles:change"}},
        {"excluded_hours",
         {"dast.excluded_hours:update", "dast.excluded_hours:read", "dast.excluded_hours:create",
          "dast.excluded_hours:delete"}},
        {"excluded_hours.read", {"dast.excluded_hours:read"}},
        {"waf_uploaders", {"dast.waf_uploaders:update", "dast.waf_uploaders:read"}},
        {"waf_uploaders.read", {"dast.waf_uploaders:read"}},
        {"scanning_profiles",
         {"dast.scanning_profiles:update", "dast.scanning_profiles:read", "dast.scanning_profiles:create",
          "dast.scanning_profiles:delete"}},
        {"scanning_profiles.read", {"dast.scanning_profiles:read"}},
        {"groups",
         {"collections:create", "collections:read", "collections:delete", "collections:update", "applications:create",
          "applications:read", "applications:delete", "applications:update"}},
        {"groups.change",
         {"collections:create", "collections:read", "collections:delete", "collections:update", "applications:create",
          "applications:read", "applications:delete", "applications:update"}},
        {"groups.read", {"collections:read", "applications:read"}},
        {"report", {"reports:read", "reports:create", "reports:update", "reports:delete"}},
        {"web_assets", {"discovery:read", "discovery:update", "discovery:create", "discovery:delete"}},
        {"issue_trackers",
         {"integrations:read", "integrations:update", "integrations:create", "integrations:delete",
          "integrations:execute"}},
        {"issue_trackers.read", {"integrations:read", "integrations:execute"}},
        {"scan",
         {"dast.scans:read", "dast.scans:create", "dast.scans:delete", "dast.scans:update", "dast.orch.scan:read",
          "dast.orch.scan:execute", "dast.orch.scan.bulk:execute", "dast.orch.scan.assets:write"}},
        {"scan.change",
         {"dast.scans:create", "dast.scans:delete", "dast.scans:update", "dast.orch.scan:execute",
          "dast.orch.scan.bulk:execute", "dast.orch.scan.assets:write"}},
        {"scan.read", {"dast.scans:read", "dast.orch.scan:read"}},
        {"vulnerabilities",
         {"vulnerabilities:read", "vulnerabilities:update", "vulnerabilities:create", "vulnerabilities:delete"}},
        {"vulnerabilities.change", {"vulnerabilities:update", "vulnerabilities:create", "vulnerabilities:delete"}},
        {"vulnerabilities.read", {"vulnerabilities:read"}},
        {"workflows",
         {"automations:read", "automations:update", "automations:create", "automations:delete", "automations:execute"}},
        {"workflows.read", {"automations:read", "automations:execute"}},
        {"system",
         {"authenticators:read", "dast.system:read", "dast.system:update", "dast.system:create", "dast.system:delete",
          "licenses:read", "licenses:update", "mfa_providers:read", "organizations:read", "organizations:update",
          "saml_config:update", "saml_config:read"}},
    };
    // Because the rows are visited in sorted order, "all" begins with
    // "dast.excluded_hours:update", the first text of "excluded_hours", the lowest written key.
    std::vector<std::string> all;
    std::set<std::string> seen;
    for (const auto& [name, permissions] : config) {
        for (const auto& permission : permissions) {
            // insert(...).second is true only the first time a text is seen. For example,
            // "dast.scans:create" is granted by both "scan" and "scan.change", but it enters "all"
            // once, at the position set by "scan", which sorts first.
            if (seen.insert(permission).second) all.push_back(permission);
        }
    }
    // "all" is added after the loop, so the union covers only the written rows and not itself. The
    // key "all" sorts before "excluded_hours", so later loops over the table meet it first.
    config["all"] = std::move(all);
    return config;
}

// Splits at the first colon, and every text in the table has one. Dots stay in the resource:
// "dast.orch.scan.assets:write" gives ("dast.orch.scan.assets", "write").
ScopePair split_permission(const std::string& permission) {
    auto colon = permission.find(':');
    return {permission.substr(0, colon), permission.substr(colon + 1)};
}

}  // namespace

// Both tables are made on first use and never change afterwards.
const Config& scope_mapping_config() {
    static const Config config = build_config();
    return config;
}

const std::map<std::string, std::vector<ScopePair>>& scope_mapping() {
    // The immediately invoked lambda runs once. Its call to scope_mapping_config builds that table
    // first if no caller has done so yet.
    static const auto mapping = [] {
        std::map<std::string, std::vector<ScopePair>> out;
        for (const auto& [name, permissions] : scope_mapping_config()) {
            // operator[] creates each row before it is filled, so out has exactly the same keys as
            // the config, "all" included.
            auto& pairs = out[name];
            for (const auto& permission : permissions) pairs.push_back(split_permission(permission));
        }
        return out;
    }();
    return mapping;
}

// Example: ["scan.read", "scan"] gives ("dast.scans","read") and ("dast.orch.scan","read") from
// the first name. From "scan" it adds only the six of its eight pairs not yet seen, in their row
// order. An empty input gives an empty result.
std::vector<ScopePair> map_scopes(const std::vector<std::string>& scopes) {
    std::vector<ScopePair> out;
    std::set<ScopePair> seen;
    for (const auto& scope : scopes) {
        auto it = scope_mapping().find(scope);
        // Throws as soon as one name is unknown, so valid names earlier in the list produce no
        // partial result. An empty string is unknown too.
        if (it == scope_mapping().end()) throw utils::ValueError("Unknown scope: " + scope);
        for (const auto& pair : it->second) {
            // seen spans all the given names, so a pair granted by several of them appears once,
            // at its first position.
            if (seen.insert(pair).second) out.push_back(pair);
        }
    }
    return out;
}

// Matching is on plain text, not on the resource part. The prefix "assets" yields the four
// "assets:..." texts and also "assets.owner_verification:execute". An empty prefix yields every
// text.
const std::set<std::string>& all_operations_on(const std::string& prefix) {
    // The lock is held while a new prefix is computed. Two threads asking for the same new prefix
    // therefore compute it only once.
    static std::mutex mutex;
    static std::map<std::string, std::set<std::string>> answers;
    std::lock_guard lock(mutex);
    // try_emplace adds an empty set only for an unseen prefix, so later calls skip the scan. The
    // returned reference stays valid after the lock is released, because std::map never moves its
    // nodes and entries are never removed. One entry is kept for each distinct prefix ever asked
    // for.
    auto [it, added] = answers.try_emplace(prefix);
    if (added) {
        // The "all" row repeats texts from the other rows, and the set absorbs the duplicates.
        for (const auto& [name, permissions] : scope_mapping_config()) {
            for (const auto& permission : permissions) {
                if (permission.starts_with(prefix)) it->second.insert(permission);
            }
        }
    }
    return it->second;
}

}  // namespace identity
