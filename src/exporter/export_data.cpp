/*
 * Exports one organisation's data into a temporary tree. It picks the organisation, derives its id
 * on the target platform and writes the settings and licence files. It then runs the five service
 * exporters in a fixed order on one connection and one transaction. Two slow target queries may
 * start ahead on side connections that share the main transaction's exported snapshot, with their
 * cursors kept in a stash on the main connection. Any exception skips the remaining services and
 * leaves the transaction uncommitted.
 */
#include "exporter/export_data.h"

#include <functional>
#include <iostream>
#include <memory>

#include "export/applications.h"
#include "export/dast_targets.h"
#include "export/migration_types.h"
#include "migrate/apihub_exporter.h"
#include "migrate/dast_exporter.h"
#include "migrate/export_encoder.h"
#include "migrate/identity_exporter.h"
#include "migrate/integrations_exporter.h"
#include "migrate/inventory_exporter.h"
#include "utils/db.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/log.h"
#include "utils/progress.h"
#include "utils/stop.h"

namespace exporter {
namespace {

namespace fs = std::filesystem;
using utils::say;

// The owner-less user with the smallest id stands for the organisation; any other owner-less users
// are ignored, and with none the export stops with an Error.
utils::Uuid find_organization_id(utils::Connection& db) {
    utils::Cursor cursor(db, "SELECT user_id FROM public.users WHERE owner_id IS NULL ORDER BY user_id LIMIT 1", {});
    auto row = cursor.next();
    if (!row) throw utils::Error("No organization to export: every user of the database has an owner");
    return row->get<utils::Uuid>(0);
}

// A single MigrationSettings record with both salts from the settings and the target organisation
// id.
void write_settings_record(const fs::path& folder, const Settings& s, const utils::Uuid& new_org_id) {
    migrate::JsonlWriter writer(folder / "settings.jsonl");
    writer.write(export_::MigrationSettings{s.target_secret_salt, s.uploads_salt, new_org_id, "quorvel"});
    writer.close();
}

// A connection whose transaction shares another's snapshot, for running one
// slow query ahead.
struct SideConnection {
    utils::Connection connection;
    utils::Transaction transaction;

    // The connection member is declared first, so it is moved in before the transaction is opened
    // on it with the shared snapshot.
    SideConnection(utils::Connection&& side, const std::string& snapshot)
        : connection(std::move(side)), transaction(connection, snapshot) {}
};

}  // namespace

fs::path license_info_path(const Settings& s) {
    return s.data_dir.value_or(".") / "shared" / "license" / "license_info.json";
}

utils::Json read_license_info(const Settings& s) { return utils::parse_json(utils::read_file(license_info_path(s))); }

utils::Uuid new_organization_id(const Settings& s, const std::string& target_platform,
                                const utils::Uuid& organization_id) {
    // For on-premise the id is kept; otherwise the same licence key always yields the same id,
    // since a version 5 UUID depends only on its namespace and name.
    if (target_platform == "onpremise") return organization_id;
    utils::Json info = read_license_info(s);
    const utils::Json* key = nullptr;
    // Each level is checked before it is read, so a file that is not an object, lacks info or
    // license_key, or holds a non-string or empty key ends in the same Error.
    if (info.is_object() && info.contains("info") && info["info"].is_object() && info["info"].contains("license_key")) {
        key = &info["info"]["license_key"];
    }
    if (key == nullptr || !key->is_string() || key->get_ref<const std::string&>().empty()) {
        throw utils::Error("Organization ID not found in license_info.json");
    }
    return utils::uuid5(utils::NAMESPACE_DNS, key->get_ref<const std::string&>());
}

fs::path export_data(const Settings& s, const fs::path& temp_folder, const std::string& target_platform) {
    utils::Logger logger("export_organization");
    utils::Connection db = utils::Connection::open(s.connection(10));
    // Opened before the organisation is looked up, so the lookup, the exported snapshot and every
    // service read the same database state.
    utils::Transaction transaction(db);
    utils::Uuid organization_id = find_organization_id(db);
    utils::Uuid new_org_id = new_organization_id(s, target_platform, organization_id);
    fs::path data = temp_folder / "data";
    // The two queries that sort every target start at once, each on a
    // connection of its own that shares the snapshot, and run while the
    // services before the one that reads them go on. A connection that cannot
    // be had leaves its query to run in turn on `db`.
    std::string snapshot;
    std::vector<std::unique_ptr<SideConnection>> sides;
    utils::CursorStash stash(db);  // closed before the connections it uses
    auto run_ahead = [&](const std::string& sql) {
        try {
            // The snapshot is exported only while no side connection exists: both sides share it,
            // and if the first failed to open, the second exports it anew.
            if (sides.empty()) snapshot = db.export_snapshot();
            auto side = std::make_unique<SideConnection>(utils::Connection::open(s.connection(10)), snapshot);
            stash.open(side->connection, sql, {organization_id});
            sides.push_back(std::move(side));
        } catch (const utils::Interrupted&) {
            throw;
        } catch (const utils::Error& e) {
            logger.info(std::string("The query runs in turn: ") + e.what());
        }
    };
    run_ahead(export_::target_and_application_asset_query());
    run_ahead(export_::select_target_settings());

    say("[INFO] Exporting settings...");
    fs::create_directories(data / "settings");
    write_settings_record(data / "settings", s, new_org_id);
    say("[INFO] Exporting license information...");
    fs::create_directories(data / "settings");
    // The licence file is copied byte for byte, not rewritten from the parsed JSON.
    utils::write_file(data / "settings" / "license_info.json", utils::read_file(license_info_path(s)));

    struct Service {
        const char* before;
        const char* folder;
        const char* after;
        std::function<void(const fs::path&)> run;
    };
    // Services run in this order, each writing into data/ followed by its folder name; the
    // integrations exporter gets no target organisation id.
    const Service services[] = {
        {"[INFO] Exporting identity data...", "identity", "[INFO] Identity data is exported",
         [&](const fs::path& f) {
             migrate::export_identity(s, f, db, organization_id, new_org_id, logger);
         }},
        {"[INFO] Exporting inventory data...", "inventory", "[INFO] Inventory data is exported",
         [&](const fs::path& f) {
             migrate::export_inventory(s, f, db, organization_id, new_org_id, &logger);
         }},
        {"[INFO] Exporting DAST data...", "dast", "[INFO] DAST data is exported",
         [&](const fs::path& f) {
             migrate::export_dast(s, f, db, organization_id, new_org_id, logger);
         }},
        {"[INFO] Exporting ApiHub data...", "apihub", "[INFO] ApiHub data is exported",
         [&](const fs::path& f) {
             migrate::export_apihub(s, f, db, organization_id, new_org_id, logger);
         }},
        {"[INFO] Exporting Integration data...", "qrv_integrations", "[INFO] Integration data is exported",
         [&](const fs::path& f) {
             migrate::export_integrations(s, f, db, organization_id, &logger);
         }},
    };
    for (const auto& service : services) {
        say(service.before);
        fs::create_directories(data / service.folder);
        {
            utils::ProgressMeter progress(service.folder);  // cleared before the line after
            service.run(data / service.folder);
        }
        say(service.after);
    }
    // Reached only when all five services returned without throwing.
    transaction.commit();
    return data;
}

}  // namespace exporter
