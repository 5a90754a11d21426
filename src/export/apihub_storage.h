#pragma once
// The stored API definitions of one organisation: their records and their
// number. The definition files themselves are not read here.
#include <cstdint>

#include "apihub/models.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// A lazy sequence over its own cursor on `db`, rows with `tenant_id` =
// `organization_id`, in the order the database returns them.
utils::RecordStream<apihub::ApihubApiDefinitionStorage> read_apihub_api_definition_storage(
    utils::Connection& db, const utils::Uuid& organization_id);

// The number of stored definitions of the organisation; fails when the
// counting query returns no row.
std::int64_t get_api_definition_count(utils::Connection& db, const utils::Uuid& organization_id);

// The stored definitions of an export folder; a folder without the file
// yields nothing. `organization_id` filters nothing.
utils::FolderStream<apihub::ApihubApiDefinitionStorage> read_apihub_api_definition_storage_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id);

// The number in the export folder's count file: its first line, trimmed, as a
// decimal integer; 0 when the file is missing; ValueError for anything else.
std::int64_t get_api_definition_count_from_folder(const std::filesystem::path& folder,
                                                  const utils::Uuid& organization_id);

}  // namespace export_
