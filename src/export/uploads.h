#pragma once
// Upload entries and per-target link lists of the organisation.
#include <optional>

#include "dast/models.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// The stored link list of one target's "import_apispec_urls" setting.
struct LinkEntry {
    std::optional<utils::Uuid> target_id{};
    utils::Json value{};  // as stored: usually a list of link texts
};
QRV_RECORD(LinkEntry, target_id, value)

// The organisation's live uploads by resource id (nulls last), then name;
// `upload_type` is "generic" for every one.
utils::RecordStream<dast::Upload> read_upload_entries(utils::Connection& db, const utils::Uuid& organization_id);

// One entry per "import_apispec_urls" setting of an exported target, ordered
// by target id, its value unchanged (not decrypted, not filtered).
utils::RecordStream<LinkEntry> read_specs_and_generic_link_entries(utils::Connection& db,
                                                                   const utils::Uuid& organization_id);

// The twin of read_upload_entries, from an export folder's data tree;
// `organization_id` filters nothing.
utils::FolderStream<dast::Upload> read_upload_entries_from_folder(const std::filesystem::path& folder,
                                                                  const utils::Uuid& organization_id);

}  // namespace export_
