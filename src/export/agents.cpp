/*
 * Turns the organisation's agents and the installation's workers into Agent records that start
 * from one migrated template. The database readers decode rows lazily from their own cursors, and
 * the folder reader takes both kinds from one export file.
 */
#include "export/agents.h"

#include "utils/utils.h"

namespace export_ {
namespace {

// An agent of the organisation in the state every migrated one starts with.
dast::Agent migrated_agent(const utils::Uuid& organization_id) {
    // A fresh Agent keeps `created` at the load time until a reader overwrites it; `last_seen` is
    // cleared here.
    dast::Agent agent;
    agent.owner_id = organization_id;
    agent.status = "migrated";
    agent.last_seen = std::nullopt;
    return agent;
}

}  // namespace

utils::RecordStream<dast::Agent> read_agents(utils::Connection& db, const utils::Uuid& organization_id) {
    auto sql = utils::select_where(
        "public", "agents", {"agent_id", "token", "auth", "tags", "name", "description", "data", "created"},
        "owner_id");
    return {utils::Cursor(db, sql, {organization_id}), [organization_id](const utils::Row& row) {
                // The selected columns overwrite the template, so owner, status and the null
                // `last_seen` come from it.
                return utils::read_record(row, migrated_agent(organization_id));
            }};
}

utils::RecordStream<dast::Agent> read_workers(utils::Connection& db, const utils::Uuid& organization_id) {
    // There is no owner filter: every worker of the installation is read and given the
    // organisation as its owner.
    const std::string sql = "SELECT \"worker_id\", \"description\", \"created\" FROM \"public\".\"workers\"";
    return {utils::Cursor(db, sql, {}), [organization_id](const utils::Row& row) {
                auto agent = migrated_agent(organization_id);
                agent.agent_id = row.get<utils::Uuid>(0);
                // Workers carry no token, so each row gets a new random one, and reading the
                // workers twice gives different tokens.
                agent.token = utils::uuid4();
                agent.name = row.get<std::optional<std::string>>(1);
                agent.created = row.get<std::optional<utils::DateTime>>(2);
                return agent;
            }};
}

utils::FolderStream<dast::Agent> read_agents_from_folder(const std::filesystem::path& folder, const utils::Uuid&) {
    return utils::read_records_from_folder<dast::Agent>(folder, "dast/agents.jsonl");
}

}  // namespace export_
