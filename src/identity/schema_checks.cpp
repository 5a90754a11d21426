/*
 * Lists every identity record type together with the table of schema "identity" that it maps onto,
 * and hands that list to the shared model checker with a live connection. model_tables builds the
 * list on its first call, and every later call returns the same vector. check_models only forwards
 * the list and the connection to utils::check_models.
 */
#include "identity/schema_checks.h"

#include "identity/models.h"

namespace identity {

// Entries are in alphabetical order of record type, and the checker visits them in that order. A
// record type without a line here is never checked. Its table name must be written as the database
// spells it, so "user_credentials" stays plural even though the others are singular.
const std::vector<utils::ModelTable>& model_tables() {
    using utils::model_table;
    // A function-local static is initialised once, even when several threads make the first call
    // together, so the returned reference stays valid for the rest of the program.
    static const std::vector<utils::ModelTable> tables = {
        model_table<Api>("identity", "api"),
        model_table<ApiClient>("identity", "api_client"),
        model_table<Authenticator>("identity", "authenticator"),
        model_table<Client>("identity", "client"),
        model_table<Device>("identity", "device"),
        model_table<LoginAttempt>("identity", "login_attempt"),
        model_table<Organization>("identity", "organization"),
        model_table<OrganizationAuthenticator>("identity", "organization_authenticator"),
        model_table<OrganizationOrigin>("identity", "organization_origin"),
        model_table<OrganizationUser>("identity", "organization_user"),
        model_table<PasswordHash>("identity", "password_hash"),
        model_table<PasswordPolicy>("identity", "password_policy"),
        model_table<Permission>("identity", "permission"),
        model_table<Resource>("identity", "resource"),
        model_table<ResourceParent>("identity", "resource_parent"),
        model_table<ResourceScopeUser>("identity", "resource_scope_user"),
        model_table<ResourceTeamRole>("identity", "resource_team_role"),
        model_table<ResourceType>("identity", "resource_type"),
        model_table<ResourceTypeTeamRole>("identity", "resource_type_team_role"),
        model_table<ResourceTypeUserRole>("identity", "resource_type_user_role"),
        model_table<ResourceUserRole>("identity", "resource_user_role"),
        model_table<Role>("identity", "role"),
        model_table<Scope>("identity", "scope"),
        model_table<Session>("identity", "session"),
        model_table<SessionObject>("identity", "session_object"),
        model_table<SsoSetting>("identity", "sso_setting"),
        model_table<Team>("identity", "team"),
        model_table<TeamScim>("identity", "team_scim"),
        model_table<Token>("identity", "token"),
        model_table<TokenRefreshChain>("identity", "token_refresh_chain"),
        model_table<User>("identity", "user"),
        model_table<UserCredential>("identity", "user_credentials"),
        model_table<UserMfa>("identity", "user_mfa"),
        model_table<UserMfaSetting>("identity", "user_mfa_setting"),
        model_table<UserResourcePermission>("identity", "user_resource_permission"),
        model_table<UserScopeResource>("identity", "user_scope_resource"),
        model_table<UserTeam>("identity", "user_team"),
        model_table<VerificationCode>("identity", "verification_code"),
    };
    return tables;
}

// All comparison work happens in utils::check_models; this function adds only the identity list.
void check_models(utils::Connection& db) { utils::check_models(db, model_tables()); }

}  // namespace identity
