#pragma once
// The user reader: every live user of an organisation (the owner included)
// as the platform's user with its password credential and TOTP enrolment.
#include <string>

#include "export/migration_types.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// The shared password hash of fake-password mode: the layout of version 3
// of the platform's password hashes, base64 of 61 bytes: the marker 1, then
// as big-endian 32-bit integers the function code 2 (HMAC-SHA512), the
// iteration count 100000 and the salt length 16, then the 16-byte salt and
// the 32-byte subkey. It is the hash of a random password that was thrown
// away, so that nobody can sign in with it.
extern const char* const DEFAULT_PLACEHOLDER_PASSWORD_HASH;

// One MigratedUser per live user of `organization_id`, in the database's
// order. Credentials: with `use_fake_password` the placeholder hash
// (algorithm "UnifiedPlatform") for every user; otherwise, for a user with a
// stored password, `password_salt` + ":" + the stored hash (algorithm
// "Hadron"); otherwise none, and the console line "User {id} has no
// password, skipping credentials.". A user without an e-mail address fails
// with ValueError naming the user.
utils::RecordStream<MigratedUser> read_users(utils::Connection& db, const utils::Uuid& organization_id,
                                             bool use_fake_password, bool use_migrated_email_descriptor,
                                             std::string password_salt,
                                             std::string placeholder_password_hash = DEFAULT_PLACEHOLDER_PASSWORD_HASH);

// The twin of read_users, from an export folder's data tree: each line's
// members `user`, `credentials`, `mfa` and `mfa_secret` (the last three absent
// when missing, null or empty); a null `signed_up_on` or credential
// `created_on` becomes the current UTC time. A blank line fails. The
// parameters after `folder` are not used.
utils::FolderStream<MigratedUser> read_users_from_folder(const std::filesystem::path& folder,
                                                         const utils::Uuid& organization_id, bool use_fake_password,
                                                         bool use_migrated_email_descriptor,
                                                         std::string password_salt);

}  // namespace export_
