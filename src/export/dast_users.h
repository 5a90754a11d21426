#pragma once
// Reader of the scanner users of one organisation with their interface
// settings.
#include <string>
#include <utility>

#include "export/migration_types.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// (name, value) of every interface setting of one user, in stored order.
utils::RecordStream<std::pair<std::string, utils::Json>> read_ui_settings(utils::Connection& db,
                                                                          const utils::Uuid& user_id);

// The live owner user and every live user it owns, each with its settings
// (a repeated name keeps the later row's value), `owner_id` the source
// organisation id. The address is rewritten by `transform_email`; a user
// without an address keeps a null one. The settings are read in the same
// query as their user.
utils::RecordStream<MigratedDastUser> read_dast_users(utils::Connection& db, const utils::Uuid& organization_id,
                                                      bool use_migrated_email_descriptor);

// The twin of read_dast_users, from an export folder's data tree: each
// line's member `user` decoded, `settings` kept as written. Neither
// `organization_id` nor the flag is used.
utils::FolderStream<MigratedDastUser> read_dast_users_from_folder(const std::filesystem::path& folder,
                                                                  const utils::Uuid& organization_id,
                                                                  bool use_migrated_email_descriptor);

}  // namespace export_
