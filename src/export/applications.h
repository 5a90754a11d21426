#pragma once
// Readers of the organisation's scan targets and target groups in the shapes
// of the platform's inventory: collections, host name registrations and one
// asset bundle per target. Each returns a lazy sequence over its own cursor on
// `db`; records carry the source organisation id, which the caller replaces.
// A target is read when it belongs to the organisation, is not deleted and is
// not a network target.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "export/migration_types.h"
#include "inventory/models.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// Host names of the public demonstration web sites: two parent domains and
// the demonstration hosts under them.
extern const std::array<std::string_view, 14> demo_fqdns;

// True when `fqdn` is one of `demo_fqdns`, compared exactly as given.
bool is_demo_fqdn(std::string_view fqdn);

// True when the host of `url` (user information and port removed, lower
// case) is a demonstration host. A text that is no URL with a host prints
// "Invalid URL." and counts as no demonstration host.
bool is_demo_url(std::string_view url);

// Business impact 4, 3, 2, 1, 2 for criticality 30, 20, 10, 0, -1; any other
// value, null included, fails with ValueError naming it.
std::int64_t criticality_to_business_impact(std::optional<std::int64_t> criticality);

// Gives repeated names, in the order they come, a suffix: a, a, a, b gives a,
// a_1, a_2, b. The first name remembered is the empty text with count 0, so
// a leading empty name becomes "_0".
class DuplicateNames {
public:
    std::string next(const std::string& name);

private:
    std::string last_;
    std::int64_t count_ = 0;
};

// One collection per target group of the organisation.
utils::RecordStream<inventory::Collection> read_collection(utils::Connection& db, const utils::Uuid& organization_id);

// One registration per distinct canonical host (`ca`) of the organisation's
// targets, with the id `derive_uuid(organization_id, ca)`. Targets without a
// canonical host have no registration.
utils::RecordStream<inventory::FqdnRegistration> read_fqdn_registration(utils::Connection& db,
                                                                       const utils::Uuid& organization_id);

// The statement of read_target_and_application_asset, organisation in $1.
const std::string& target_and_application_asset_query();

// One bundle per target and linked web asset (one when none is linked),
// ordered by address; repeated addresses are told apart by DuplicateNames.
// A target without a canonical host has no `fqdn_registration_id`.
utils::RecordStream<MigratedTargetAndApplicationAsset> read_target_and_application_asset(
    utils::Connection& db, const utils::Uuid& organization_id);

// The twins of the readers above, from an export folder's `data/inventory`.
// An export folder holds one organisation, so `organization_id` filters
// nothing.
utils::FolderStream<inventory::Collection> read_collection_from_folder(const std::filesystem::path& folder,
                                                                       const utils::Uuid& organization_id);
utils::FolderStream<inventory::FqdnRegistration> read_fqdn_registration_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);
// Each line's members `asset`, `target`, `asset_origin` and
// `vulnerability_asset` decoded, and every element of `collections` read as
// a UUID; a missing member fails the line.
utils::FolderStream<MigratedTargetAndApplicationAsset> read_target_and_application_asset_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);

}  // namespace export_
