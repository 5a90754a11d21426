/*
 * Declares one aggregate per identity table, each followed by a QRV_RECORD line that lists its
 * members again in declaration order and ties the struct to utils/record.h. The structs share the
 * utils value types Uuid, DateTime and Bytes; std::optional marks nullable columns and std::vector
 * list-valued ones. Two shared values sit beside them: the TOTP provider identifier and the
 * program's start time, which feeds Organization's default creation time.
 */
#pragma once
// Records of the platform's identity service (schema `identity`): one plain
// struct per table, one field per column, named as the column, in JSON key
// order. Fields that may hold null are optional; fields without a default
// (`{}`) are value-initialised only so that no record holds an indeterminate
// value, and whoever builds a record sets them all. The export builds the
// first group of records; the others describe the remaining tables of the
// service so that tables and records can be held against each other.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "utils/record.h"

namespace identity {

// The platform's identifier of its TOTP multi-factor provider.
extern const utils::Uuid TotpProviderId;

// The local date and time when the program started, without offset: one
// value shared by every organisation that is not given its creation time.
const utils::DateTime& program_start_time();

// --- records the export writes ---------------------------------------------

struct User {
    utils::Uuid user_id{};
    // The `{}` here and `= std::nullopt` below both start the optional empty; the difference in
    // spelling changes nothing at run time.
    std::optional<std::string> first_name{};
    std::optional<std::string> last_name{};
    std::string email_address{};
    bool email_address_verified{};
    std::string locale{};
    bool phone_number_verified{};
    utils::DateTime signed_up_on{};
    // The same three counter names appear on OrganizationUser, so a user carries overall counts
    // here and per-organisation counts there.
    std::int64_t login_count{};
    std::int64_t failed_login_attempts{};
    std::int64_t consecutive_failed_login_attempts{};
    // From here on every member has an explicit default, so a builder may leave them unset.
    std::optional<std::string> pending_email_address = std::nullopt;
    std::optional<std::string> country_code = std::nullopt;
    std::optional<std::string> time_zone_id = std::nullopt;
    std::optional<std::string> phone_number = std::nullopt;
    std::optional<utils::DateTime> last_updated_on = std::nullopt;
    std::optional<utils::DateTime> last_login_on = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
};
// The list repeats the members in the same order as the struct; a new member goes into both at the
// same position to keep them aligned.
QRV_RECORD(User, user_id, first_name, last_name, email_address, email_address_verified, locale, phone_number_verified,
           signed_up_on, login_count, failed_login_attempts, consecutive_failed_login_attempts, pending_email_address,
           country_code, time_zone_id, phone_number, last_updated_on, last_login_on, deleted_on)

struct UserCredential {
    utils::Uuid user_id{};
    std::string password_hash{};
    utils::DateTime created_on{};
    std::optional<utils::DateTime> last_updated_on = std::nullopt;
    // Plain text with an empty default rather than an optional, so it is never null; PasswordHash
    // and Token's status follow the same pattern.
    std::string password_hash_algorithm = "";
};
QRV_RECORD(UserCredential, user_id, password_hash, created_on, last_updated_on, password_hash_algorithm)

struct UserMfa {
    utils::Uuid user_id{};
    // TotpProviderId above is one value of this type, naming the TOTP provider.
    utils::Uuid mfa_provider_id{};
    std::int64_t verification_count{};
    std::int64_t failed_verification_attempts{};
    bool enabled{};
    // All three timestamps may be null, so a record can exist before a setup is requested or
    // confirmed.
    std::optional<utils::DateTime> requested_on = std::nullopt;
    std::optional<utils::DateTime> confirmed_on = std::nullopt;
    std::optional<utils::DateTime> last_verified_on = std::nullopt;
};
QRV_RECORD(UserMfa, user_id, mfa_provider_id, verification_count, failed_verification_attempts, enabled, requested_on,
           confirmed_on, last_verified_on)

struct UserMfaSetting {
    utils::Uuid user_id{};
    utils::Uuid mfa_provider_id{};
    std::string key{};
    // Raw bytes, not text; UserMfaSetting holds one key and value per user and provider pair.
    utils::Bytes encrypted_value{};
};
QRV_RECORD(UserMfaSetting, user_id, mfa_provider_id, key, encrypted_value)

struct Organization {
    utils::Uuid organization_id{};
    std::string name{};
    bool enabled{};
    std::int64_t password_history{};
    std::int64_t password_max_age{};
    std::int64_t max_consecutive_login_failures_count{};
    std::int64_t max_consecutive_login_failures_time_window{};
    std::int64_t lockout_time{};
    // Provider lists are held as single strings here, unlike the std::vector members of
    // ResourceScopeUser.
    std::string mandatory_mfa_providers{};
    std::string allowed_mfa_providers{};
    std::string session_mode{};
    // Links to an Account (defined at the end) and may be null.
    std::optional<utils::Uuid> account_id = std::nullopt;
    std::optional<std::int64_t> session_inactivity_expiration = std::nullopt;
    std::optional<std::int64_t> session_absolute_expiration = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
    std::optional<utils::Uuid> license_id = std::nullopt;
    std::optional<bool> impersonation_enabled = std::nullopt;
    std::optional<utils::DateTime> impersonation_end_date = std::nullopt;
    std::optional<utils::Uuid> owner_id = std::nullopt;
    // The initializer calls program_start_time() on every construction, but its function-local
    // static is fixed by the first call, so every defaulted Organization gets the same time.
    utils::DateTime created_on = program_start_time();
    bool allow_api_keys = false;
    bool has_initialized_caches = false;
    // Not optional, unlike the two session expirations above: a record always carries a value,
    // 86400 unless set.
    std::int64_t front_end_inactivity_expiration = 86400;
};
QRV_RECORD(Organization, organization_id, name, enabled, password_history, password_max_age,
           max_consecutive_login_failures_count, max_consecutive_login_failures_time_window, lockout_time,
           mandatory_mfa_providers, allowed_mfa_providers, session_mode, account_id, session_inactivity_expiration,
           session_absolute_expiration, deleted_on, license_id, impersonation_enabled, impersonation_end_date, owner_id,
           created_on, allow_api_keys, has_initialized_caches, front_end_inactivity_expiration)

struct OrganizationUser {
    utils::Uuid organization_id{};
    utils::Uuid user_id{};
    // Optional here, while User's signed_up_on is required.
    std::optional<utils::DateTime> signed_up_on{};
    bool enabled{};
    bool locked{};
    std::int64_t login_count{};
    std::int64_t failed_login_attempts{};
    std::int64_t consecutive_failed_login_attempts{};
    std::optional<utils::DateTime> last_updated_on = std::nullopt;
    std::optional<utils::DateTime> locked_until = std::nullopt;
    std::optional<utils::DateTime> last_login_on = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
    // An optional byte string, null when the membership has no key.
    std::optional<utils::Bytes> api_key = std::nullopt;
    bool sso_exemption = false;
};
QRV_RECORD(OrganizationUser, organization_id, user_id, signed_up_on, enabled, locked, login_count,
           failed_login_attempts, consecutive_failed_login_attempts, last_updated_on, locked_until, last_login_on,
           deleted_on, api_key, sso_exemption)

struct OrganizationOrigin {
    utils::Uuid organization_id{};
    std::string origin_type{};
    // A Uuid here, while TeamScim's external_id is plain text.
    utils::Uuid external_id{};
    std::optional<std::string> url = std::nullopt;
};
QRV_RECORD(OrganizationOrigin, organization_id, origin_type, external_id, url)

// `provider_configuration` holds the JSON text of an sso::SsoConfiguration.
struct SsoSetting {
    utils::Uuid id{};
    utils::Uuid organization_id{};
    std::string protocol{};
    std::string provider_configuration{};
};
QRV_RECORD(SsoSetting, id, organization_id, protocol, provider_configuration)

struct Team {
    utils::Uuid team_id{};
    utils::Uuid organization_id{};
    // Name and description may be null; only the two identifiers are always present.
    std::optional<std::string> name{};
    std::optional<std::string> description{};
    std::optional<utils::DateTime> created_on{};
    bool enabled{};
    std::optional<utils::DateTime> deleted_on = std::nullopt;
};
QRV_RECORD(Team, team_id, organization_id, name, description, created_on, enabled, deleted_on)

struct Role {
    utils::Uuid role_id{};
    std::optional<std::string> name{};
    std::optional<std::string> description{};
    std::optional<utils::DateTime> created_on{};
    bool standard{};
    bool enabled{};
    // Optional, so a role need not belong to any organization.
    std::optional<utils::Uuid> organization_id = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
};
QRV_RECORD(Role, role_id, name, description, created_on, standard, enabled, organization_id, deleted_on)

// --- records of the other tables of the service ------------------------------

struct Api {
    utils::Uuid api_id{};
    std::string name{};
    std::string description{};
    std::string identifier{};
    utils::DateTime created_on{};
    bool enabled{};
    std::int64_t access_token_lifetime{};
    bool access_token_include_permissions{};
    bool access_token_include_roles{};
    std::int64_t id_token_lifetime{};
    std::int64_t mfa_token_lifetime{};
    bool skip_first_party_app_consent{};
    std::optional<utils::DateTime> deleted_on = std::nullopt;
    std::optional<std::string> root_resource_type_name = std::nullopt;
    bool access_token_include_config_flags = false;
    // The three algorithm fields default to the text "None", which is a non-empty string, not a
    // null.
    std::string access_token_config_flags_compression_algorithm = "None";
    std::string access_token_permissions_compression_algorithm = "None";
    std::string access_token_roles_compression_algorithm = "None";
};
QRV_RECORD(Api, api_id, name, description, identifier, created_on, enabled, access_token_lifetime,
           access_token_include_permissions, access_token_include_roles, id_token_lifetime, mfa_token_lifetime,
           skip_first_party_app_consent, deleted_on, root_resource_type_name, access_token_include_config_flags,
           access_token_config_flags_compression_algorithm, access_token_permissions_compression_algorithm,
           access_token_roles_compression_algorithm)

struct ApiClient {
    utils::Uuid api_id{};
    // A bare link record: each pair ties one Api to one Client.
    utils::Uuid client_id{};
};
QRV_RECORD(ApiClient, api_id, client_id)

struct Authenticator {
    utils::Uuid authenticator_id{};
    std::string internal_name{};
    std::string name{};
    std::string description{};
};
QRV_RECORD(Authenticator, authenticator_id, internal_name, name, description)

struct Client {
    // `id` is the Uuid key; `client_id` below is separate text, unlike ApiClient's client_id,
    // which is a Uuid.
    utils::Uuid id{};
    utils::Uuid organization_id{};
    std::string name{};
    std::string description{};
    utils::DateTime created_on{};
    bool enabled{};
    std::string client_id{};
    std::string client_secret{};
    std::string client_type{};
    std::string login_url{};
    // Callback URLs, logout URLs and web origins are each held as one string, not a list.
    std::string allowed_callback_urls{};
    std::string logout_urls{};
    std::string allowed_web_origins{};
    bool refresh_token_rotation{};
    std::int64_t refresh_token_reuse_interval{};
    std::string jwt_signing_algorithm{};
    // The grant flags start false through value-initialisation and must be set for each client.
    bool grant_type_authorization_code{};
    bool grant_type_refresh_token{};
    bool grant_type_client_credentials{};
    bool grant_type_password{};
    bool grant_type_mfa_token{};
    bool is_first_party{};
    std::optional<utils::DateTime> deleted_on = std::nullopt;
    // Refresh-token expirations may be null, while refresh_token_reuse_interval is always present.
    std::optional<std::int64_t> refresh_token_absolute_expiration = std::nullopt;
    std::optional<std::int64_t> refresh_token_inactivity_expiration = std::nullopt;
    std::optional<std::string> session_access_token_key = std::nullopt;
    std::optional<std::string> session_id_token_key = std::nullopt;
    std::optional<std::string> session_refresh_token_key = std::nullopt;
};
QRV_RECORD(Client, id, organization_id, name, description, created_on, enabled, client_id, client_secret, client_type,
           login_url, allowed_callback_urls, logout_urls, allowed_web_origins, refresh_token_rotation,
           refresh_token_reuse_interval, jwt_signing_algorithm, grant_type_authorization_code, grant_type_refresh_token,
           grant_type_client_credentials, grant_type_password, grant_type_mfa_token, is_first_party, deleted_on,
           refresh_token_absolute_expiration, refresh_token_inactivity_expiration, session_access_token_key,
           session_id_token_key, session_refresh_token_key)

struct Device {
    utils::Uuid device_id{};
    std::string name{};
    utils::DateTime created_on{};
};
QRV_RECORD(Device, device_id, name, created_on)

struct LoginAttempt {
    utils::Uuid login_attempt_id{};
    utils::Uuid organization_id{};
    utils::Uuid user_id{};
    // The outcome is free text; the timestamp is required.
    std::string outcome{};
    utils::DateTime timestamp{};
};
QRV_RECORD(LoginAttempt, login_attempt_id, organization_id, user_id, outcome, timestamp)

struct OrganizationAuthenticator {
    utils::Uuid organization_id{};
    utils::Uuid authenticator_id{};
};
QRV_RECORD(OrganizationAuthenticator, organization_id, authenticator_id)

struct PasswordHash {
    utils::Uuid password_hash_id{};
    utils::Uuid user_id{};
    utils::DateTime created_on{};
    std::string password_hash{};
    std::string password_hash_algorithm = "";
};
QRV_RECORD(PasswordHash, password_hash_id, user_id, created_on, password_hash, password_hash_algorithm)

struct PasswordPolicy {
    utils::Uuid password_policy_id{};
    std::int64_t min_password_length{};
    bool must_contain_mixed_case{};
    std::int64_t min_letters{};
    std::int64_t min_digits{};
    std::int64_t min_symbols{};
    std::int64_t reset_code_expiry_minutes{};
    // The only nullable member of the policy; every other threshold is a required integer.
    std::optional<std::int64_t> min_requirements = std::nullopt;
};
QRV_RECORD(PasswordPolicy, password_policy_id, min_password_length, must_contain_mixed_case, min_letters, min_digits,
           min_symbols, reset_code_expiry_minutes, min_requirements)

struct Permission {
    utils::Uuid role_id{};
    // Links one role to one scope.
    utils::Uuid scope_id{};
};
QRV_RECORD(Permission, role_id, scope_id)

struct Resource {
    utils::Uuid resource_id{};
    utils::Uuid organization_id{};
    utils::Uuid resource_type_id{};
    // Nullable owner, while the organization and resource type are always set.
    std::optional<utils::Uuid> owner_id = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
};
QRV_RECORD(Resource, resource_id, organization_id, resource_type_id, owner_id, deleted_on)

struct ResourceParent {
    utils::Uuid resource_id{};
    // Links a resource to one parent; a resource with several parents has several records.
    utils::Uuid parent_id{};
};
QRV_RECORD(ResourceParent, resource_id, parent_id)

struct ResourceScopeUser {
    utils::Uuid resource_id{};
    utils::Uuid scope_id{};
    // One record per resource and scope pair holds all its users; the vector starts empty.
    std::vector<utils::Uuid> user_ids{};
};
QRV_RECORD(ResourceScopeUser, resource_id, scope_id, user_ids)

struct ResourceTeamRole {
    utils::Uuid resource_id{};
    utils::Uuid team_id{};
    utils::Uuid role_id{};
};
QRV_RECORD(ResourceTeamRole, resource_id, team_id, role_id)

struct ResourceType {
    utils::Uuid resource_type_id{};
    utils::Uuid api_id{};
    std::string name{};
    std::string description{};
    utils::DateTime created_on{};
    bool enabled{};
    std::optional<utils::DateTime> deleted_on = std::nullopt;
    // Defaults false, so only records that set it are system types.
    bool is_system = false;
};
QRV_RECORD(ResourceType, resource_type_id, api_id, name, description, created_on, enabled, deleted_on, is_system)

struct ResourceTypeTeamRole {
    // Unlike ResourceTeamRole, this link also carries the organization.
    utils::Uuid organization_id{};
    utils::Uuid resource_type_id{};
    utils::Uuid team_id{};
    utils::Uuid role_id{};
};
QRV_RECORD(ResourceTypeTeamRole, organization_id, resource_type_id, team_id, role_id)

struct ResourceTypeUserRole {
    utils::Uuid organization_id{};
    utils::Uuid resource_type_id{};
    utils::Uuid user_id{};
    utils::Uuid role_id{};
};
QRV_RECORD(ResourceTypeUserRole, organization_id, resource_type_id, user_id, role_id)

struct ResourceUserRole {
    utils::Uuid resource_id{};
    utils::Uuid user_id{};
    utils::Uuid role_id{};
};
QRV_RECORD(ResourceUserRole, resource_id, user_id, role_id)

struct Scope {
    utils::Uuid scope_id{};
    utils::Uuid api_id{};
    std::string name{};
    std::string description{};
    utils::DateTime created_on{};
    bool enabled{};
    // A scope may exist without a resource type.
    std::optional<utils::Uuid> resource_type_id = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
};
QRV_RECORD(Scope, scope_id, api_id, name, description, created_on, enabled, resource_type_id, deleted_on)

struct Session {
    utils::Uuid session_id{};
    std::string session_key{};
    utils::Uuid organization_id{};
    utils::Uuid user_id{};
    utils::DateTime created_on{};
    // Both activity and creation times are required, while the expiry times below may be null.
    utils::DateTime last_activity_on{};
    std::string expiry_policy{};
    std::optional<utils::Uuid> impersonator_id = std::nullopt;
    std::optional<utils::Uuid> device_id = std::nullopt;
    // The expiration is an integer count and the expiries are timestamps; both may be null.
    std::optional<std::int64_t> inactivity_expiration = std::nullopt;
    std::optional<utils::DateTime> absolute_expiry = std::nullopt;
    std::optional<utils::DateTime> inactivity_expiry = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
};
QRV_RECORD(Session, session_id, session_key, organization_id, user_id, created_on, last_activity_on, expiry_policy,
           impersonator_id, device_id, inactivity_expiration, absolute_expiry, inactivity_expiry, deleted_on)

struct SessionObject {
    utils::Uuid session_object_id{};
    utils::Uuid session_id{};
    std::string object_key{};
    utils::Bytes data{};
    utils::DateTime created_on{};
    // Payload and signature are both raw bytes.
    utils::Bytes data_signature{};
    std::optional<utils::DateTime> updated_on = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
};
QRV_RECORD(SessionObject, session_object_id, session_id, object_key, data, created_on, data_signature, updated_on,
           deleted_on)

struct TeamScim {
    utils::Uuid team_id{};
    // External identifier as text, one per team.
    std::string external_id{};
};
QRV_RECORD(TeamScim, team_id, external_id)

struct Token {
    utils::Uuid token_id{};
    std::string token_type{};
    utils::DateTime issued_on{};
    utils::DateTime expires_on{};
    utils::DateTime last_activity_on{};
    utils::Uuid api_id{};
    utils::Uuid client_id{};
    utils::Uuid organization_id{};
    // Held as text.
    std::string token_sha256{};
    std::optional<utils::Uuid> user_id = std::nullopt;
    std::optional<utils::Uuid> impersonator_id = std::nullopt;
    std::optional<utils::Uuid> session_id = std::nullopt;
    std::optional<utils::Uuid> chain_id = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
    std::string status = "";
};
QRV_RECORD(Token, token_id, token_type, issued_on, expires_on, last_activity_on, api_id, client_id, organization_id,
           token_sha256, user_id, impersonator_id, session_id, chain_id, deleted_on, status)

struct TokenRefreshChain {
    // A chain always has an expiry, a scope string and the time of its last refresh; the user and
    // last token may be null.
    utils::Uuid chain_id{};
    utils::Uuid client_id{};
    utils::Uuid organization_id{};
    utils::DateTime chain_expiry{};
    std::string scopes{};
    utils::DateTime last_refresh_token_issued_at{};
    std::optional<utils::Uuid> user_id = std::nullopt;
    std::optional<utils::Uuid> last_refresh_token_id = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
};
QRV_RECORD(TokenRefreshChain, chain_id, client_id, organization_id, chain_expiry, scopes, last_refresh_token_issued_at,
           user_id, last_refresh_token_id, deleted_on)

struct UserResourcePermission {
    utils::Uuid user_id{};
    utils::Uuid resource_id{};
    // Permission names as text, one record per user and resource.
    std::vector<std::string> permissions{};
};
QRV_RECORD(UserResourcePermission, user_id, resource_id, permissions)

struct UserScopeResource {
    utils::Uuid user_id{};
    utils::Uuid scope_id{};
    // Resource list per user and scope; organization_id follows it in both the struct and the
    // QRV_RECORD list.
    std::vector<utils::Uuid> resource_ids{};
    utils::Uuid organization_id{};  // the nil UUID unless set
};
QRV_RECORD(UserScopeResource, user_id, scope_id, resource_ids, organization_id)

struct UserTeam {
    utils::Uuid user_id{};
    // Links one user to one team.
    utils::Uuid team_id{};
};
QRV_RECORD(UserTeam, user_id, team_id)

struct VerificationCode {
    utils::Uuid verification_code_id{};
    utils::Uuid user_id{};
    std::string verification_code{};
    utils::DateTime created_on{};
    utils::DateTime expires_on{};
    std::string intent_action{};
    std::string intent_status{};
    // Nullable, unlike the user, which is always set.
    std::optional<utils::Uuid> organization_id = std::nullopt;
};
QRV_RECORD(VerificationCode, verification_code_id, user_id, verification_code, created_on, expires_on, intent_action,
           intent_status, organization_id)

// Has no table of its own in the identity schema.
struct Account {
    utils::Uuid account_id{};
    utils::DateTime created_on{};
    bool enabled{};
    // Nullable, matching Organization's license_id.
    std::optional<utils::Uuid> license_id = std::nullopt;
    std::optional<utils::DateTime> deleted_on = std::nullopt;
};
QRV_RECORD(Account, account_id, created_on, enabled, license_id, deleted_on)

}  // namespace identity
