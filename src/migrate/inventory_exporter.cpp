/*
 * Exports the organisation's collections, host name registrations, target assets and schedule
 * stats, each through write_jsonl with a lambda that moves organisation fields to the new id.
 * Creator fields change only where they name the old owner.
 */
#include "migrate/inventory_exporter.h"

#include "export/applications.h"
#include "export/dast_scans.h"
#include "migrate/export_encoder.h"

namespace migrate {
namespace {

// A creator that is the organisation's owner becomes the new organisation.
void replace_owner(std::optional<utils::Uuid>& creator, const utils::Uuid& organization_id,
                   const utils::Uuid& new_org_id) {
    // An absent creator never equals the id, so it stays absent.
    if (creator == organization_id) creator = new_org_id;
}

}  // namespace

void export_inventory(const exporter::Settings&, const std::filesystem::path& folder, utils::Connection& input_db,
                      const utils::Uuid& organization_id, const utils::Uuid& new_org_id, const utils::Logger* logger) {
    // A caller's logger gets a child named inventory; without one, a standalone logger of that
    // name is used.
    const utils::Logger log = logger ? logger->child("inventory") : utils::Logger("inventory");

    write_jsonl(folder / "collections.jsonl", export_::read_collection(input_db, organization_id),
                [&](inventory::Collection& c) {
                    log.info("collection '" + c.name + "' with ID '" + c.id.str() + "'.");
                    c.organization_id = new_org_id;
                    replace_owner(c.created_by, organization_id, new_org_id);
                });
    write_jsonl(folder / "fqdn_registrations.jsonl", export_::read_fqdn_registration(input_db, organization_id),
                [&](inventory::FqdnRegistration& r) { r.organization_id = new_org_id; });
    write_jsonl(folder / "assets.jsonl", export_::read_target_and_application_asset(input_db, organization_id),
                [&](export_::MigratedTargetAndApplicationAsset& a) {
                    // A target without a URL is logged with an empty name.
                    log.info("target '" + a.target.url.value_or("") + "'.");
                    replace_owner(a.asset.created_by, organization_id, new_org_id);
                    a.asset.organization_id = new_org_id;
                    // The asset and its origin each carry an organisation field, so both are
                    // replaced.
                    a.asset_origin.organization_id = new_org_id;
                });
    write_jsonl(folder / "scan_schedule_stats.jsonl", export_::read_scan_schedule_stats(input_db, organization_id),
                [&](inventory::AssetScheduleStat& s) { s.organization_id = new_org_id; });
}

}  // namespace migrate
