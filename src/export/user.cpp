/*
 * Produces the migrated identity records of an organisation's users, either from the users table
 * or from an export folder's identity/users.jsonl. read_users binds the organisation id into a
 * query and maps each row lazily through make_user, which uses the captured options. make_user
 * fills the user, adds TOTP MFA when the otp column is not null, and asks make_credentials for a
 * password credential. The folder reader decodes records that are already migrated and only fills
 * timestamps that are null or missing.
 */
#include "export/user.h"

#include "utils/email.h"
#include "utils/error.h"
#include "utils/log.h"
#include "utils/utils.h"

namespace export_ {

const char* const DEFAULT_PLACEHOLDER_PASSWORD_HASH =
    "AQAAAAIAAYagAAAAELPY6UrTlJcBvWLiO8uJQD8eSclEv2qBEPiZ1D5+a6yofnbV0vgracgFCQx5lFvIIA==";

namespace {

using identity::TotpProviderId;

// Copied into the row-mapping lambda, so the salt and hash stay valid for the whole life of the
// stream after read_users returns.
struct UserReaderOptions {
    bool use_fake_password;
    bool use_migrated_email_descriptor;
    std::string password_salt;
    std::string placeholder_password_hash;
};

// The fake-password flag wins even when a stored password exists. Otherwise the stored value is
// prefixed with the salt and a colon, so salt "s1" and password "abc" give "s1:abc". A user with
// neither setting gets no credential but is still migrated.
std::optional<identity::UserCredential> make_credentials(const utils::Row& row, const utils::Uuid& user_id,
                                                         const utils::DateTime& created,
                                                         const UserReaderOptions& options) {
    auto password = row.get<std::optional<std::string>>("password");
    // The hash starts empty and is filled by exactly one branch below; the row's modified time is
    // reused as the credential's own timestamp.
    identity::UserCredential credentials{user_id, "", created, row.get<std::optional<utils::DateTime>>("modified")};
    if (options.use_fake_password) {
        credentials.password_hash = options.placeholder_password_hash;
        credentials.password_hash_algorithm = "UnifiedPlatform";
    } else if (password) {
        credentials.password_hash = options.password_salt + ":" + *password;
        credentials.password_hash_algorithm = "Hadron";
    } else {
        utils::say("User " + user_id.str() + " has no password, skipping credentials.");
        return std::nullopt;
    }
    return credentials;
}

MigratedUser make_user(const utils::Row& row, const UserReaderOptions& options) {
    auto user_id = row.get<utils::Uuid>("user_id");
    auto email = row.get<std::optional<std::string>>("email");
    // The address is how a user signs in on the platform; there is no sound
    // value to put in its place.
    if (!email) throw utils::ValueError("User " + user_id.str() + " has no e-mail address");
    // A missing creation time becomes the current time, which then also serves as signed_up_on and
    // as the credential's creation time.
    auto created = row.get<std::optional<utils::DateTime>>("created").value_or(utils::DateTime::now_utc());
    auto modified = row.get<std::optional<utils::DateTime>>("modified");

    MigratedUser out;
    auto otp = row.get<utils::Json>("otp");
    // Any non-null otp value, whatever its shape, enables TOTP. The whole value is serialised into
    // the "secret" setting bytes, and all three MFA timestamps take modified, which may be null.
    if (!otp.is_null()) {
        out.mfa = identity::UserMfa{user_id, TotpProviderId, 0, 0, true, modified, modified, modified};
        out.mfa_secret =
            identity::UserMfaSetting{user_id, TotpProviderId, "secret", utils::Bytes::from(utils::dumps(otp))};
    }
    out.credentials = make_credentials(row, user_id, created, options);

    auto& user = out.user;
    user.user_id = user_id;
    user.first_name = row.get<std::optional<std::string>>("first_name");
    user.last_name = row.get<std::optional<std::string>>("last_name");
    user.email_address = utils::transform_email(*email, options.use_migrated_email_descriptor);
    user.email_address_verified = true;
    auto lang = row.get<std::optional<std::string>>("lang");
    // A null or empty language both fall back to "en".
    user.locale = lang && !lang->empty() ? *lang : "en";
    user.phone_number_verified = true;
    user.signed_up_on = created;
    user.login_count = 0;
    user.failed_login_attempts = 0;
    user.consecutive_failed_login_attempts = 0;
    user.country_code = row.get<std::optional<std::string>>("country");
    // A missing offset counts as 0 minutes; the 64-bit column is narrowed to int before
    // conversion.
    user.time_zone_id = utils::offset_in_minutes_to_timezone_id(
        static_cast<int>(row.get<std::optional<std::int64_t>>("tz").value_or(0)));
    user.phone_number = row.get<std::optional<std::string>>("phone");
    user.last_updated_on = modified;
    return out;
}

}  // namespace

utils::RecordStream<MigratedUser> read_users(utils::Connection& db, const utils::Uuid& organization_id,
                                             bool use_fake_password, bool use_migrated_email_descriptor,
                                             std::string password_salt, std::string placeholder_password_hash) {
    UserReaderOptions options{use_fake_password, use_migrated_email_descriptor, std::move(password_salt),
                              std::move(placeholder_password_hash)};
    // The organisation's own row (user_id equal to the id) and the users it owns are read, deleted
    // ones excluded. A row without an e-mail address throws from make_user when that row is
    // mapped.
    return {utils::Cursor(db,
                          "SELECT user_id, email, password, first_name, last_name, phone, country, created, "
                          "modified, lang, tz, otp FROM public.users "
                          "WHERE deleted_at IS NULL AND (owner_id = $1 OR user_id = $1)",
                          {organization_id}),
            [options = std::move(options)](const utils::Row& row) { return make_user(row, options); }};
}

namespace {

// `object` with a null or missing member `name` set to the current UTC time.
utils::Json now_when_null(utils::Json object, const char* name) {
    // Only objects are changed; any other value is returned untouched, so decoding it later
    // reports the error.
    if (object.is_object() && (!object.contains(name) || object[name].is_null()))
        object[name] = utils::DateTime::now_utc().iso();
    return object;
}

}  // namespace

// The organisation id and flags are ignored because the folder records already hold their final
// values.
utils::FolderStream<MigratedUser> read_users_from_folder(const std::filesystem::path& folder, const utils::Uuid&, bool,
                                                         bool, std::string) {
    return utils::read_records_from_folder<MigratedUser>(
        folder, "identity/users.jsonl", {.skip_blank = false}, [](const utils::Json& line) {
            MigratedUser user;
            utils::Json members = line;
            if (members.is_object() && members.contains("user"))
                members["user"] = now_when_null(members["user"], "signed_up_on");
            user.user = utils::decode_member<identity::User>(members, "user");
            user.credentials = utils::decode_member_if_present<identity::UserCredential>(members, "credentials");
            // Presence comes from the first decode. The member is then defaulted for created_on
            // and decoded again, and that second result replaces the first.
            if (user.credentials) {
                members["credentials"] = now_when_null(members["credentials"], "created_on");
                user.credentials = utils::decode_member<identity::UserCredential>(members, "credentials");
            }
            user.mfa = utils::decode_member_if_present<identity::UserMfa>(members, "mfa");
            user.mfa_secret = utils::decode_member_if_present<identity::UserMfaSetting>(members, "mfa_secret");
            return user;
        });
}

}  // namespace export_
