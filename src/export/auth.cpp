/*
 * Reads the organisation's single-sign-on setting from the live database or from an export folder.
 * get_sso takes the stored "sso_settings" row of the organisation's user, decrypts its secrets,
 * switches the connection off and blanks the identifier and service URL, then encodes the filtered
 * configuration as one line. The folder twin returns the exported line unchanged.
 */
#include "export/auth.h"

#include "export/decrypt.h"
#include "identity/sso.h"
#include "migrate/export_encoder.h"
#include "utils/decoder.h"
#include "utils/utils.h"

namespace export_ {

std::optional<identity::SsoSetting> get_sso(utils::Connection& db, const utils::Uuid& organization_id,
                                            std::string_view salt) {
    static const std::string NAME = "sso_settings";
    utils::Cursor cursor(db, "SELECT user_id, value FROM public.system_config_mu WHERE user_id = $1 AND name = $2",
                         {organization_id, NAME}, 1);
    auto row = cursor.next();
    if (!row) return std::nullopt;
    auto owner_id = row->get<utils::Uuid>("user_id");
    auto settings = row->get<utils::Json>("value");
    decrypt_sso_settings(settings, NAME, owner_id, salt);
    auto encrypt_assertion = settings.find("is_encrypt_assertion");
    // An encrypted assertion forces `assertion_signed` to true; when assertions are not encrypted,
    // the stored flag is kept as it is.
    if (encrypt_assertion != settings.end() && *encrypt_assertion == true) settings["assertion_signed"] = true;
    settings["enabled"] = false;
    settings["identifier"] = "";
    settings["saml2_service_url"] = "";
    auto configuration = utils::from_dict_with_filter<identity::SsoConfiguration>(settings);
    // The setting id is derived from the owner id and the name "sso_settings", not read from the
    // row, and the kind is always "Saml".
    return identity::SsoSetting{utils::derive_uuid(owner_id, NAME), owner_id, "Saml",
                                migrate::encode_line(configuration)};
}

std::optional<identity::SsoSetting> get_sso_from_folder(const std::filesystem::path& folder, const utils::Uuid&,
                                                        std::string_view) {
    return utils::read_one_from_folder<identity::SsoSetting>(
        folder, "identity/sso_setting.jsonl", {.missing_is_empty = true, .members_must_name_fields = true});
}

}  // namespace export_
