#pragma once
// Writes API hub records into the schema `apihub` of a target database.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apihub/models.h"
#include "utils/db.h"

namespace apihub {

// One record's column values as bound parameters, in the order of `columns`:
// UUIDs, texts, integers and truth values as themselves; timestamps as ISO
// text, byte strings as "\x" hex text and JSON as its text (absent JSON as
// the JSON value null), each cast in the statement to its column's kind.
template <utils::Record T>
std::vector<utils::Param> record_params(const T& record, const std::vector<std::string>& columns);

// Every write of the writer is all or nothing: inside a transaction the
// caller has open it runs in a savepoint, which a failure rolls back so the
// caller's transaction stays usable and its earlier rows stay pending;
// without one it runs in a transaction of its own, committed at its end.
class WriteScope {
public:
    explicit WriteScope(utils::Connection& conn);
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    ~WriteScope();
    void commit();
    // Whether the caller had a transaction open when the scope began.
    bool in_caller_transaction() const { return nested_; }

private:
    utils::Connection& conn_;
    bool nested_;
    bool open_ = true;
};

// The writer; `conn` is owned by the caller. Sequences are anything with
// `next()` returning an optional record, or a range of records; each is
// consumed once, in order, one INSERT per record.
class ApihubDatabase {
public:
    explicit ApihubDatabase(utils::Connection& conn) : conn(conn) {}

    template <class Seq>
    void insert_all_apihub_api_operations(Seq&& records) {
        insert_all<ApihubApiOperation>(records, "apihub_api_operations",
                                       {"id", "tenant_id", "api_target_id", "definition_source_origin",
                                        "definition_source_mode", "type", "endpoint", "name", "last_scanned",
                                        "last_update", "vulnerability_critical", "vulnerability_high",
                                        "vulnerability_medium", "vulnerability_low", "vulnerability_info",
                                        "annotations", "exclude_operation"});
    }
    template <class Seq>
    void insert_all_apihub_importer_configs(Seq&& records) {
        insert_all<ApihubImporterConfig>(records, "apihub_importer_configs",
                                         {"config_id", "tenant_id", "importer_id", "display_name", "encrypted_params",
                                          "last_run_date", "update_frequency_unit", "update_frequency_value",
                                          "last_run_fail_reason", "extras", "status", "sync_status",
                                          "exclude_empty_specs"});
    }
    // `spec_hash` is left to the column's default.
    template <class Seq>
    void insert_all_apihub_api_definitions(Seq&& records) {
        insert_all<ApihubApiDefinition>(records, "apihub_api_definitions",
                                        {"id", "tenant_id", "api_target_id", "source_origin", "source_tag", "name",
                                         "url", "source_mode", "format", "source_name"});
    }
    template <class Seq>
    void insert_all_apihub_api_targets(Seq&& records) {
        insert_all<ApihubApiTarget>(records, "apihub_api_targets",
                                    {"id", "tenant_id", "name", "description", "alternative_urls",
                                     "vulnerability_critical", "vulnerability_high", "vulnerability_medium",
                                     "vulnerability_low", "vulnerability_info", "last_scanned", "last_scan_status",
                                     "annotations", "api_credential_id", "created_at", "definition_format",
                                     "modified_at", "is_hidden"});
    }
    template <class Seq>
    void insert_all_apihub_api_target_links(Seq&& records) {
        insert_all<ApihubApiTargetLink>(records, "apihub_api_target_links",
                                        {"id", "tenant_id", "api_target_id", "remote_target_id",
                                         "remote_target_additional_info", "base_url", "remote_target_display_name",
                                         "remote_target_scan_profile_id", "remote_target_scan_profile_name"});
    }
    template <class Seq>
    void insert_all_apihub_tenant_settings(Seq&& records) {
        insert_all<ApihubTenantSetting>(records, "apihub_tenant_settings", {"id", "tenant_id", "key", "value"});
    }
    template <class Seq>
    void insert_all_apihub_agent_jobs(Seq&& records) {
        insert_all<ApihubAgentJob>(records, "apihub_agent_jobs",
                                   {"id", "tenant_id", "job_description", "engine_type", "engine_version",
                                    "scheduled_at", "consumed_at", "consumed_by", "completed_at", "timeout"});
    }
    template <class Seq>
    void insert_all_apihub_agent_job_logs(Seq&& records) {
        insert_all<ApihubAgentJobLog>(records, "apihub_agent_job_logs",
                                      {"id", "tenant_id", "job_id", "timestamp", "agent_info", "message"});
    }
    template <class Seq>
    void insert_all_apihub_api_credentials(Seq&& records) {
        insert_all<ApihubApiCredential>(records, "apihub_api_credentials",
                                        {"id", "tenant_id", "credentials", "created_at", "modified_at"});
    }
    void insert_definition(const ApihubApiDefinitionStorage& definition);

    // Names the tenant's imported definitions after the display name of a
    // configuration of the importer of their origin (null without one), then
    // commits the connection's transaction, pending inserts included.
    void set_api_definitions_source_name_from_importer(const utils::Uuid& tenant_id);

    utils::Connection& conn;

private:
    template <class T, class Seq>
    void insert_all(Seq& records, std::string_view table, const std::vector<std::string>& columns) {
        std::optional<WriteScope> scope;  // begun with the first record: an empty sequence runs no statement
        std::string sql;
        auto insert = [&](const T& record) {
            if (!scope) {
                scope.emplace(conn);
                sql = insert_sql(table, columns, utils::fields_of<T>());
            }
            conn.exec(sql, record_params(record, columns));
        };
        if constexpr (requires { records.next(); }) {
            while (auto record = records.next()) insert(*record);
        } else {
            for (const auto& record : records) insert(record);
        }
        if (scope) scope->commit();
    }

    // INSERT INTO "apihub"."table" ("c1", ...) VALUES ($1::cast, ...).
    static std::string insert_sql(std::string_view table, const std::vector<std::string>& columns,
                                  const std::vector<utils::FieldInfo>& fields);
};

namespace detail {

inline utils::Param to_param(const utils::Uuid& v) { return v; }
inline utils::Param to_param(const std::string& v) { return v; }
inline utils::Param to_param(std::int64_t v) { return v; }
inline utils::Param to_param(bool v) { return v; }
inline utils::Param to_param(const utils::DateTime& v) { return v.iso(); }
inline utils::Param to_param(const utils::Bytes& v) { return "\\x" + v.hex(); }
inline utils::Param to_param(const utils::Json& v) { return utils::dumps(v); }
template <class T>
utils::Param to_param(const std::optional<T>& v) {
    if constexpr (std::is_same_v<T, utils::Json>) {
        return to_param(v.value_or(utils::Json(nullptr)));
    } else {
        return v ? to_param(*v) : utils::Param(nullptr);
    }
}

}  // namespace detail

template <utils::Record T>
std::vector<utils::Param> record_params(const T& record, const std::vector<std::string>& columns) {
    std::vector<utils::Param> params(columns.size());
    utils::for_each_field(record, [&](std::string_view name, const auto& field) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] == name) params[i] = detail::to_param(field);
        }
    });
    return params;
}

}  // namespace apihub
