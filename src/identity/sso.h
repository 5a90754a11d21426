#pragma once
// The provider configuration of a SAML single-sign-on connection on the
// platform, written as JSON text into identity::SsoSetting. Every member must
// be present in the stored settings; a stored null stays null.
#include <optional>
#include <string>

#include "utils/record.h"

namespace identity {

struct SsoConfiguration {
    std::optional<bool> enabled{};
    std::optional<std::string> identifier{};
    std::optional<std::string> sso_provider{};
    std::optional<std::string> saml2_service_url{};
    std::optional<std::string> idp_identifier{};
    std::optional<std::string> saml2_endpoint{};
    std::optional<std::string> x509_certificate{};
    std::optional<std::string> private_key{};
    std::optional<std::string> private_key_password{};
    std::optional<std::string> private_key_file_name{};
    std::optional<std::string> private_key_detail{};
    std::optional<std::string> assertion_certificate{};
    std::optional<std::string> assertion_certificate_detail{};
    std::optional<bool> assertion_signed{};
    std::optional<bool> auth_signed{};
    std::optional<bool> is_encrypt_assertion{};
};
QRV_RECORD(SsoConfiguration, enabled, identifier, sso_provider, saml2_service_url, idp_identifier, saml2_endpoint,
           x509_certificate, private_key, private_key_password, private_key_file_name, private_key_detail,
           assertion_certificate, assertion_certificate_detail, assertion_signed, auth_signed, is_encrypt_assertion)

}  // namespace identity
