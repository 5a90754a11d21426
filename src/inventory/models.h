#pragma once
// Records of the platform's inventory service (schemas `app_mgmt` and
// `vuln_mgmt`): one plain struct per table, fields in JSON key order.
// Fields without a default (`{}`) are value-initialised only so that no
// record holds an indeterminate value; whoever builds a record sets them all.
#include <optional>

#include "utils/record.h"

namespace inventory {

// When the asset of a scheduled scan's target is next scanned.
struct AssetScheduleStat {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    utils::Uuid asset_id{};
    utils::Uuid asset_origin_id{};
    utils::DateTime created_at{};
    utils::DateTime updated_at{};
    std::optional<utils::DateTime> next_scan_time = std::nullopt;
};
QRV_RECORD(AssetScheduleStat, id, organization_id, asset_id, asset_origin_id, created_at, updated_at, next_scan_time)

}  // namespace inventory
