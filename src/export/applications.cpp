/*
 * Moves an organisation's scanner groups and targets into inventory records. Groups become asset
 * collections, and the distinct canonical hosts of exported targets become FQDN registrations.
 * Each exported target becomes a bundle of asset, web-application target, asset origin,
 * vulnerability asset and collection ids. Registration ids are derived from the organisation and
 * the host, both in the registration reader and in each bundle, so a target points at its host's
 * registration. Database readers decode rows lazily with $1 bound to the organisation; folder
 * twins read the same records from export files.
 */
#include "export/applications.h"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <vector>

#include "utils/error.h"
#include "utils/log.h"
#include "utils/utils.h"

namespace export_ {
namespace {

using utils::DateTime;
using utils::Row;
using utils::Uuid;

// The filter of the exported targets, on `targets` as t, organisation in $1.
constexpr std::string_view EXPORTED_TARGET =
    "t.deleted_at IS NULL AND (t.type IS NULL OR t.type <> 'network') AND t.owner_id = $1";

// The value, or the current local date and time when it is null.
DateTime or_now(const std::optional<DateTime>& value) { return value ? *value : DateTime::now_local(); }

// The UUIDs of an array column in order, null elements left out.
std::vector<Uuid> uuid_elements(const Row& row, int column) {
    std::vector<Uuid> out;
    utils::Value value = row.value(column);
    // A null array is not a list and gives an empty vector. Under the grouping query, a target
    // with no group aggregates to an array holding one null, which also ends up empty here.
    if (const auto* list = std::get_if<utils::ValueList>(&value.v)) {
        for (const auto& element : *list) {
            if (const auto* id = std::get_if<Uuid>(&element.v)) out.push_back(*id);
        }
    }
    return out;
}

// The first element of an array column: null when the array is null or empty,
// or when its first element is null.
std::optional<Uuid> first_element(const Row& row, int column) {
    utils::Value value = row.value(column);
    const auto* list = std::get_if<utils::ValueList>(&value.v);
    // Only the first element is looked at, so a list such as [null, x] gives null, not x.
    if (list == nullptr || list->empty()) return std::nullopt;
    if (const auto* id = std::get_if<Uuid>(&list->front().v)) return *id;
    return std::nullopt;
}

std::string lower_ascii(std::string text) {
    // Only A-Z change; bytes outside ASCII pass through unchanged and no locale is consulted.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The registration id of a canonical host; null for a target without one.
std::optional<Uuid> registration_id(const Uuid& organization_id, const std::optional<std::string>& ca) {
    if (!ca) return std::nullopt;
    // This is the same derivation that read_fqdn_registration uses for a registration's id, so the
    // two agree for a given host.
    return utils::derive_uuid(organization_id, *ca);
}

}  // namespace

const std::array<std::string_view, 14> demo_fqdns = {
    "demoweb.example.test",        "shop.demoweb.example.test",   "bank.demoweb.example.test",
    "forum.demoweb.example.test",  "blog.demoweb.example.test",   "news.demoweb.example.test",
    "wiki.demoweb.example.test",   "travel.demoweb.example.test", "demoapi.example.test",
    "rest.demoapi.example.test",   "graphql.demoapi.example.test", "soap.demoapi.example.test",
    "auth.demoapi.example.test",   "files.demoapi.example.test",
};

// The comparison is exact and case-sensitive against the fixed list, so mixed-case text must be
// lowered first, as is_demo_url does.
bool is_demo_fqdn(std::string_view fqdn) {
    return std::find(demo_fqdns.begin(), demo_fqdns.end(), fqdn) != demo_fqdns.end();
}

bool is_demo_url(std::string_view url) {
    auto parsed = boost::urls::parse_uri_reference(url);
    // A reference with no authority or an empty host is reported and counted as not demo, rather
    // than failing the read.
    if (!parsed || !parsed->has_authority() || parsed->encoded_host_address().empty()) {
        utils::say("Invalid URL.");
        return false;
    }
    return is_demo_fqdn(lower_ascii(std::string(parsed->encoded_host_address())));
}

std::int64_t criticality_to_business_impact(std::optional<std::int64_t> criticality) {
    if (criticality) {
        // Maps 30 to 4, 20 to 3, 10 to 2, 0 to 1 and -1 to 2; any other value falls through to the
        // error below.
        switch (*criticality) {
            case 30: return 4;
            case 20: return 3;
            case 10: return 2;
            case 0: return 1;
            case -1: return 2;
            default: break;
        }
    }
    // A null criticality also throws, with None in the message, so reading that target's row
    // raises.
    throw utils::ValueError("Invalid criticality value: " + (criticality ? std::to_string(*criticality) : "None") +
                            ". Expected values are 30, 20, 10, or 0.");
}

std::string DuplicateNames::next(const std::string& name) {
    // Only consecutive repeats are numbered, so names must arrive sorted. For example, a, a, a, b
    // gives a, a_1, a_2, b, because the count restarts at 1 for each new name, while a, b, a
    // leaves both a's unchanged.
    if (name == last_) return name + "_" + std::to_string(count_++);
    last_ = name;
    count_ = 1;
    return name;
}

utils::RecordStream<inventory::Collection> read_collection(utils::Connection& db, const Uuid& organization_id) {
    // Columns by position: 0 id, 1 name, 2 description, 3 created, 4 creator_id.
    static const std::string sql =
        "SELECT g.group_id, g.name, g.description, g.created, g.creator_id FROM public.groups g WHERE g.owner_id = $1";
    return {utils::Cursor(db, sql, {organization_id}), [organization_id](const Row& row) {
                inventory::Collection c;
                c.id = row.get<Uuid>(0);
                c.organization_id = organization_id;
                c.collection_type = inventory::CollectionType::Asset;
                // A null group name becomes an empty name.
                c.name = row.get<std::optional<std::string>>(1).value_or("");
                c.created_at = or_now(row.get<std::optional<DateTime>>(3));
                // A copy of created_at, so the two times are equal even when created_at came from
                // the clock.
                c.updated_at = c.created_at;
                c.created_by = row.get<std::optional<Uuid>>(4);
                c.is_full_delete_progress_started = false;
                c.description = row.get<std::optional<std::string>>(2);
                return c;
            }};
}

utils::RecordStream<inventory::FqdnRegistration> read_fqdn_registration(utils::Connection& db,
                                                                       const Uuid& organization_id) {
    // DISTINCT gives one registration per canonical host among exported targets, so targets that
    // share a host share its registration.
    static const std::string sql = "SELECT DISTINCT t.ca FROM public.targets t WHERE " +
                                   std::string(EXPORTED_TARGET) + " AND t.ca IS NOT NULL";
    return {utils::Cursor(db, sql, {organization_id}), [organization_id](const Row& row) {
                inventory::FqdnRegistration r;
                auto ca = row.get<std::string>(0);
                r.id = utils::derive_uuid(organization_id, ca);
                r.organization_id = organization_id;
                r.status = 0;
                // Both timestamps are taken at read time by two separate calls, so they can differ
                // slightly.
                r.created_at = DateTime::now_local();
                r.updated_at = DateTime::now_local();
                // This must run before the move on the next line, which leaves ca in an
                // unspecified state.
                r.is_demo = is_demo_fqdn(ca);
                r.fqdn = std::move(ca);
                return r;
            }};
}

const std::string& target_and_application_asset_query() {
    static const std::string sql =
        "WITH base AS (SELECT t.target_id, t.creator_id, t.address AS name, "
        "regexp_replace(t.address, '^(?!http)', 'https://') AS url, t.description, t.created, t.modified, "
        "t.agents, t.criticality, t.ca, array_agg(t2g.group_id) AS groups "
        "FROM public.targets t LEFT JOIN public.target2group t2g ON t2g.target_id = t.target_id WHERE " +
        std::string(EXPORTED_TARGET) +
        " GROUP BY t.target_id) "
        "SELECT base.target_id, base.creator_id, base.name, base.url, base.description, base.created, "
        "base.modified, base.agents, base.criticality, base.ca, base.groups, w.web_asset_id "
        "FROM base LEFT JOIN public.target_to_web_assets w ON w.target_id = base.target_id ORDER BY base.name";
    return sql;
}

utils::RecordStream<MigratedTargetAndApplicationAsset> read_target_and_application_asset(
    utils::Connection& db, const Uuid& organization_id) {
    const std::string& sql = target_and_application_asset_query();
    DuplicateNames names;
    // names is captured by value in a mutable lambda, so its state carries from one row to the
    // next.
    return {utils::Cursor(db, sql, {organization_id}), [organization_id, names](const Row& row) mutable {
                Uuid id = row.get<Uuid>(0);
                // Column 2 is the address. Repeats of it get numbered suffixes, and the suffixed
                // name is used for both the asset and the vulnerability asset.
                std::string name = names.next(row.get<std::string>(2));
                auto url = row.get<std::string>(3);
                auto created = row.get<std::optional<DateTime>>(5);
                auto modified = row.get<std::optional<DateTime>>(6);

                MigratedTargetAndApplicationAsset bundle;
                auto& asset = bundle.asset;
                asset.id = id;
                asset.organization_id = organization_id;
                asset.asset_type = inventory::AssetType::Target;
                asset.name = name;
                asset.is_demo = is_demo_url(url);
                // Throws for a null or unknown criticality.
                asset.business_impact = criticality_to_business_impact(row.get<std::optional<std::int64_t>>(8));
                // Each or_now call reads the clock on its own, so a null created gives the asset
                // and its origin slightly different times.
                asset.created_at = or_now(created);
                asset.created_by = row.get<std::optional<Uuid>>(1);
                asset.updated_at = or_now(modified);
                asset.is_full_delete_progress_started = false;
                asset.description = row.get<std::optional<std::string>>(4);

                auto& target = bundle.target;
                target.asset_id = id;
                target.target_type = inventory::TargetType::WebApplication;
                target.url = url;
                // Only the first agent in the target's agent array is kept.
                target.agent_id = first_element(row, 7);
                target.fqdn_registration_id = registration_id(organization_id, row.get<std::optional<std::string>>(9));
                // Null when the target has no row in target_to_web_assets.
                target.discovery_asset_id = row.get<std::optional<Uuid>>(11);
                target.is_ephemeral = false;

                auto& origin = bundle.asset_origin;
                origin.id = id;
                origin.organization_id = organization_id;
                origin.asset_id = id;
                // The target's id, as text, becomes its origin id; the same id also names the
                // asset, target, origin and vulnerability asset.
                origin.origin_id = id.str();
                origin.origin_supplier = inventory::OriginSupplier::DravonaQrv;
                origin.origin_types = {inventory::AssetOriginType::Dast};
                origin.created_at = or_now(created);
                origin.updated_at = or_now(modified);

                bundle.vulnerability_asset.id = id;
                bundle.vulnerability_asset.name = std::move(name);
                // Column 10 holds the aggregated group ids.
                bundle.collections = uuid_elements(row, 10);
                return bundle;
            }};
}

utils::FolderStream<inventory::Collection> read_collection_from_folder(const std::filesystem::path& folder,
                                                                       const utils::Uuid&) {
    return utils::read_records_from_folder<inventory::Collection>(folder, "inventory/collections.jsonl");
}

utils::FolderStream<inventory::FqdnRegistration> read_fqdn_registration_from_folder(
    const std::filesystem::path& folder, const utils::Uuid&) {
    return utils::read_records_from_folder<inventory::FqdnRegistration>(folder, "inventory/fqdn_registrations.jsonl");
}

utils::FolderStream<MigratedTargetAndApplicationAsset> read_target_and_application_asset_from_folder(
    const std::filesystem::path& folder, const utils::Uuid&) {
    return utils::read_records_from_folder<MigratedTargetAndApplicationAsset>(
        folder, "inventory/assets.jsonl", {}, [](const utils::Json& line) {
            MigratedTargetAndApplicationAsset bundle;
            bundle.asset = utils::decode_member<inventory::Asset>(line, "asset");
            bundle.target = utils::decode_member<inventory::Target>(line, "target");
            bundle.asset_origin = utils::decode_member<inventory::AssetOrigin>(line, "asset_origin");
            bundle.vulnerability_asset = utils::decode_member<inventory::VulnerabilityAsset>(line, "vulnerability_asset");
            for (const auto& id : utils::decode_member<utils::Json>(line, "collections"))
                bundle.collections.push_back(utils::to_uuid(id));
            return bundle;
        });
}

}  // namespace export_
