/*
 * Builds the writer's INSERT statements and runs its transaction scopes: a WriteScope begins a
 * transaction, or the savepoint qrv_write inside the caller's one, and its destructor rolls that
 * back unless commit ran first. The source-name update issues one UPDATE per IMPORTERS entry
 * inside such a scope.
 */
#include "apihub/database.h"

#include <algorithm>

namespace apihub {
namespace {

// The cast a parameter of this field kind needs to reach its column.
std::string_view cast_for(std::string_view kind) {
    // These kinds are bound as text, so the cast lets the server convert them to the column's
    // kind; every other kind gets an empty cast.
    if (kind == "timestamp") return "::timestamptz";
    if (kind == "bytes") return "::bytea";
    if (kind == "json") return "::jsonb";
    return "";
}

struct Origin {
    const char* source_origin;
    const char* importer_id;
};

// Each pair drives one UPDATE: the definitions of that source origin take the display name of a
// configuration of that importer.
constexpr Origin IMPORTERS[] = {
    {"anypoint_exchange", "8dae6086-732c-40ee-8195-7a57bb5e1bd5"},
    {"apigee", "9e577d2b-1265-4a10-b6a5-ffafa3cf98b4"},
    {"aws_api_gateway", "7c6d4b50-54a5-4219-aa76-b651cffdb42e"},
    {"azure", "4f5447c0-1b56-4e05-be85-f3a60644b10c"},
    {"kong", "d084a5a8-067d-46dd-85af-44b3e196357f"},
};

}  // namespace

WriteScope::WriteScope(utils::Connection& conn)
    : conn_(conn), nested_(PQtransactionStatus(conn.get()) != PQTRANS_IDLE) {
    // Any transaction status other than idle counts as an open caller transaction and gets a
    // savepoint instead of BEGIN.
    conn_.exec(nested_ ? "SAVEPOINT qrv_write" : "BEGIN");
}

WriteScope::~WriteScope() {
    if (!open_) return;
    try {
        // Rolling back to the savepoint undoes only this scope's rows, and the release then drops
        // it, which leaves the caller's transaction usable.
        conn_.exec(nested_ ? "ROLLBACK TO SAVEPOINT qrv_write" : "ROLLBACK");
        if (nested_) conn_.exec("RELEASE SAVEPOINT qrv_write");
    } catch (const utils::Error&) {
        // The connection is lost: the server rolls back by itself.
    }
}

void WriteScope::commit() {
    conn_.exec(nested_ ? "RELEASE SAVEPOINT qrv_write" : "COMMIT");
    open_ = false;
}

std::string ApihubDatabase::insert_sql(std::string_view table, const std::vector<std::string>& columns,
                                       const std::vector<utils::FieldInfo>& fields) {
    std::string names, values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == columns[i]; });
        names += (i ? ", " : "") + utils::quote_ident(columns[i]);
        values += (i ? ", $" : "$") + std::to_string(i + 1);
        // Example: for columns {"id", "timestamp"} where only the second field's kind is
        // timestamp, the values become "$1, $2::timestamptz"; a column with no matching field gets
        // no cast.
        if (field != fields.end()) values += cast_for(field->type);
    }
    return "INSERT INTO " + utils::qualified_name("apihub", table) + " (" + names + ") VALUES (" + values + ")";
}

void ApihubDatabase::insert_definition(const ApihubApiDefinitionStorage& definition) {
    const ApihubApiDefinitionStorage records[] = {definition};
    insert_all<ApihubApiDefinitionStorage>(records, "apihub_api_definition_storage",
                                           {"id", "tenant_id", "api_target_id", "api_definition_id", "type",
                                            "timestamp", "version", "fileReference", "format"});
}

void ApihubDatabase::set_api_definitions_source_name_from_importer(const utils::Uuid& tenant_id) {
    static const std::string sql =
        "UPDATE " + utils::qualified_name("apihub", "apihub_api_definitions") +
        " AS d SET source_name = (SELECT c.display_name FROM " +
        utils::qualified_name("apihub", "apihub_importer_configs") +
        " AS c WHERE c.importer_id = $2 AND c.tenant_id = d.tenant_id LIMIT 1)"
        " WHERE d.source_origin = $1 AND d.tenant_id = $3";
    WriteScope scope(conn);
    for (const auto& origin : IMPORTERS) {
        conn.exec(sql, {std::string(origin.source_origin), *utils::Uuid::parse_canonical(origin.importer_id), tenant_id});
    }
    scope.commit();
    // Here commit only released the savepoint, so this COMMIT ends the caller's transaction and
    // makes its earlier pending inserts permanent too.
    if (scope.in_caller_transaction()) conn.exec("COMMIT");
}

}  // namespace apihub
