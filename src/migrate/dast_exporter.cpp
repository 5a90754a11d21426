/*
 * Writes an organisation's DAST data into `folder` as JSON Lines files in a fixed order: users,
 * agents with workers, targets, allowed targets, the generic tables, scanning profiles, scans,
 * system configuration, target configurations, uploads and links. Most records get their owner set
 * to the new organisation, and fields that named the source organisation switch to the new id.
 * Other ids pass through unchanged.
 */
#include "migrate/dast_exporter.h"

#include <algorithm>

#include "export/agents.h"
#include "export/dast_configuration.h"
#include "export/dast_scans.h"
#include "export/dast_targets.h"
#include "export/dast_users.h"
#include "export/table_data.h"
#include "export/uploads.h"
#include "migrate/export_encoder.h"
#include "utils/schema_builder.h"

namespace migrate {
namespace {

// Replaces an identifier that names the source organisation.
template <class Id>
void replace_organization(Id& id, const utils::Uuid& organization_id, const utils::Uuid& new_org_id) {
    // Only an exact match changes, so ids of users or other owners stay as they are.
    if (id == organization_id) id = new_org_id;
}

// Writes the table's rows with `owner_id` set to the new organisation and a
// `creator_id` equal to the source organisation replaced, both as text.
void write_table_rows(const std::filesystem::path& path, const std::string& table, const utils::ColumnList& columns,
                      utils::Connection& db, const utils::Uuid& organization_id, const utils::Uuid& new_org_id) {
    std::vector<std::string> names;
    for (const auto& column : columns) names.push_back(column.first);
    auto has = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    // Looked up once per table, so tables without these columns skip the per-cell name checks.
    // Each row's owner_id is overwritten whatever it held.
    const bool has_owner = has("owner_id");
    const bool has_creator = has("creator_id");
    const utils::Value new_id{new_org_id.str()};
    JsonlWriter writer(path);
    // The loop below pairs value i with names[i], so the reader is given the same column order.
    auto rows = export_::create_data_reader(table, names)(db, organization_id);
    while (auto row = rows.next()) {
        utils::ValueMap object;
        object.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            utils::Value& value = (*row)[i];
            if (has_owner && names[i] == "owner_id") {
                value = new_id;
            } else if (has_creator && names[i] == "creator_id") {
                // Only a cell holding a Uuid equal to the source organisation is replaced. A null,
                // a text value or another user's Uuid is written unchanged.
                const auto* creator = std::get_if<utils::Uuid>(&value.v);
                if (creator != nullptr && *creator == organization_id) value = new_id;
            }
            // Values are moved out of the row, which is not used again. Keys keep the table's
            // column order.
            object.emplace_back(names[i], std::move(value));
        }
        writer.write(object);
    }
    writer.close();
}

}  // namespace

void export_dast(const exporter::Settings& settings, const std::filesystem::path& folder, utils::Connection& db,
                 const utils::Uuid& org, const utils::Uuid& new_org, const utils::Logger& logger) {
    auto file = [&](const char* name) { return folder / name; };

    write_jsonl(file("users.jsonl"), export_::read_dast_users(db, org, false), [&](export_::MigratedDastUser& u) {
        u.user.owner_id = new_org;
        replace_organization(u.user.user_id, org, new_org);
    });
    {
        // Agents and workers share one file, agents first, each with the new owner.
        JsonlWriter writer(file("agents.jsonl"));
        auto write_all = [&](auto agents) {
            while (auto agent = agents.next()) {
                agent->owner_id = new_org;
                writer.write(*agent);
            }
        };
        write_all(export_::read_agents(db, org));
        write_all(export_::read_workers(db, org));
        writer.close();
    }
    write_jsonl(file("targets.jsonl"), export_::read_dast_targets(db, org), [&](export_::MigratedDastTarget& t) {
        t.target.owner_id = new_org;
        replace_organization(t.target.creator_id, org, new_org);
    });
    write_jsonl(file("allowed_targets.jsonl"), export_::read_allowed_targets(db, org));

    // Only tables named in included_tables are written, each to a file named after the table.
    // Their columns come from the schema the connection reports.
    for (const auto& [table, columns] : utils::create_schema(db)) {
        const auto& included = export_::included_tables;
        if (std::find(included.begin(), included.end(), table) == included.end()) continue;
        logger.info("Exporting table " + table);
        write_table_rows(folder / (table + ".jsonl"), table, columns, db, org, new_org);
    }

    // Shared by scanning profiles, scans and uploads, whose records all carry owner_id and
    // creator_id.
    auto owned = [&](auto& record) {
        record.owner_id = new_org;
        replace_organization(record.creator_id, org, new_org);
    };
    write_jsonl(file("scanning_profiles.jsonl"), export_::read_scanning_profiles(db, org), owned);
    write_jsonl(file("scans.jsonl"), export_::read_dast_scans(db, org), owned);

    logger.info("Creating system configuration data");
    // Only the entry's subject is switched, and only when it names the source organisation.
    write_jsonl(file("system_configs.jsonl"), export_::read_system_config(db, org),
                [&](dast::ConfigurationEntry& entry) { replace_organization(entry.subject, org, new_org); });
    logger.info("Creating target configuration data");
    // Written as read, with no owner rewrite. The salt and API hub host from `settings` go to the
    // reader.
    write_jsonl(file("target_configurations.jsonl"),
                export_::read_target_configuration(db, nullptr, org, settings.target_secret_salt,
                                                   settings.apihub_service_host));
    logger.info("Creating upload data");
    write_jsonl(file("uploads.jsonl"), export_::read_upload_entries(db, org), owned);

    logger.info("Creating generic links");
    JsonlWriter links(file("links.jsonl"));
    auto entries = export_::read_specs_and_generic_link_entries(db, org);
    while (auto entry = entries.next()) {
        // Entries without a target_id are left out of links.jsonl.
        if (entry->target_id) links.write(*entry);
    }
    links.close();
    logger.info("DAST migration completed");
}

}  // namespace migrate
