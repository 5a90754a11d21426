#pragma once
// Decryption of the secrets that the scanner stores encrypted in the format of
// OpenSSL's salted encryption: "Salted__", an 8-byte salt, then AES-256-CBC
// ciphertext with PKCS #7 padding, under a key and IV derived from a password
// and the salt with MD5. Stored strings hold it as base64, files as raw bytes.
// Failures are raised with their message; no secret is ever part of one.
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "utils/uuid.h"

namespace export_ {

// Decrypts one stored value (base64 text when `b64`) with the password
// `secret`; returns the plain bytes. Fails with "null data", "b64decode
// error", "prefix not found", "invalid header length", "no ciphertext",
// "ciphertext length is not a multiple of 16" or, for a wrong password or
// salt as a rule, "could not decrypt data".
std::string decrypt(std::optional<std::string_view> data, std::string_view secret, bool b64 = true);

// Replaces the encrypted members `x509_certificate` and `private_key_password`
// of single-sign-on settings, where present and not empty, by their plain
// text. The password comes from `salt`, the owner's id and the configuration
// `name`.
void decrypt_sso_settings(nlohmann::ordered_json& sso_settings, std::string_view name, const utils::Uuid& owner_id,
                          std::string_view salt);

// The value `data` of the target configuration named `key_name` with its
// encrypted parts replaced by their plain text; `password` is the target's
// password.
nlohmann::ordered_json decrypt_target_config_data(std::string_view key_name, nlohmann::ordered_json data,
                                                  std::string_view password);

// The password of one target's configuration values: the SHA-256 hex of the
// installation's `target_secret_salt` followed by the target's id.
std::string target_config_password(const utils::Uuid& target_id, std::string_view target_secret_salt);

// Decrypts a container file into `out_filename` in pieces of `chunk_size`
// bytes (a multiple of 16), memory staying within one piece. Fails with
// "Invalid prefix length", "Invalid prefix", "Invalid chunk length" or
// "Invalid padding length"; a partly written output file is left behind.
void decrypt_file(const std::filesystem::path& in_filename, const std::filesystem::path& out_filename,
                  std::string_view secret, std::size_t chunk_size = 8192);

// Decrypts an uploaded file of the owner `organization_id` with the password
// made from both ids and the installation's uploads `salt`.
void decrypt_upload(const std::filesystem::path& file_path, const utils::Uuid& organization_id,
                    const utils::Uuid& upload_id, const std::filesystem::path& decrypted_file, std::string_view salt);

}  // namespace export_
