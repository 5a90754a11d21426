#pragma once
// Readers of what the platform registers as access-control resources under
// the organisation: its collections (the scanner's target groups) and its
// web targets.
#include "export/migration_types.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// The id of every target group of the organisation.
utils::RecordStream<utils::Uuid> read_collection_resources(utils::Connection& db, const utils::Uuid& organization_id);

// Every exported target (live, not of type "network") of the organisation
// with the target groups it belongs to.
utils::RecordStream<MigratedDastTargetResource> read_target_resources(utils::Connection& db,
                                                                      const utils::Uuid& organization_id);

// The twins of the readers above, from an export folder's data tree;
// `organization_id` filters nothing. The collection ids come back as the
// texts written, not decoded.
utils::FolderStream<std::string> read_collection_resources_from_folder(const std::filesystem::path& folder,
                                                                       const utils::Uuid& organization_id);
utils::FolderStream<MigratedDastTargetResource> read_target_resources_from_folder(const std::filesystem::path& folder,
                                                                                  const utils::Uuid& organization_id);

}  // namespace export_
