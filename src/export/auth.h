#pragma once
// Reader of the organisation's SAML single-sign-on settings.
#include <optional>
#include <string_view>

#include "identity/models.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// The owner's stored "sso_settings" as the platform's setting, or absent
// when there are none. The stored secrets are decrypted with the password
// made from `salt` (the installation's target secret salt) and the owner's
// id; the connection arrives switched off, with an empty identifier and
// service URL, and `assertion_signed` set when assertions are encrypted.
// Fails when a secret cannot be decrypted or a member of
// identity::SsoConfiguration is missing.
std::optional<identity::SsoSetting> get_sso(utils::Connection& db, const utils::Uuid& organization_id,
                                            std::string_view salt);

// The twin of get_sso, from an export folder's data tree: the first line,
// each member naming a field; absent when the file is missing or empty or
// the line blank. The secrets were decrypted at export: `salt` is not used.
std::optional<identity::SsoSetting> get_sso_from_folder(const std::filesystem::path& folder,
                                                        const utils::Uuid& organization_id, std::string_view salt);

}  // namespace export_
