#pragma once
// Readers of the organisation's exported targets: those it owns that are
// neither deleted nor network targets.
#include "export/migration_types.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// SQL condition on the targets row aliased `alias`: neither deleted nor a
// network target.
std::string live_web_target(std::string_view alias);

// SELECT of `target_id`, `name` and `value` of the settings of the
// organisation's ($1) exported targets that also meet `condition` (on alias
// `c`, empty for none), ordered by target id.
std::string select_target_settings(std::string_view condition = {});

// One wrapper per target and linked web asset (one with a null web asset
// for a target without a link). An address that does not begin with "http"
// gets "https://" in front; the last-scan fields and `deleted_at` stay null.
utils::RecordStream<MigratedDastTarget> read_dast_targets(utils::Connection& db, const utils::Uuid& organization_id);

// Pairs whose source target is an exported target of the organisation and
// whose allowed target is live and no network target, whoever owns it.
utils::RecordStream<dast::AllowedTarget> read_allowed_targets(utils::Connection& db,
                                                              const utils::Uuid& organization_id);

// The twins of the readers above, from an export folder's data tree;
// `organization_id` filters nothing. A target line's member `target` is
// decoded and `web_asset` read as a UUID (absent when missing or null).
utils::FolderStream<MigratedDastTarget> read_dast_targets_from_folder(const std::filesystem::path& folder,
                                                                      const utils::Uuid& organization_id);
utils::FolderStream<dast::AllowedTarget> read_allowed_targets_from_folder(const std::filesystem::path& folder,
                                                                          const utils::Uuid& organization_id);

}  // namespace export_
