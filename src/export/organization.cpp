/*
 * Builds an organisation's identity records from the scanner's users table. The organisation
 * itself comes from its top-level owner row, and there is one membership per live user of it.
 * make_organization maps the owner's name, lockout, session and MFA columns onto organisation
 * settings and fills fixed values where the source has none. make_organization_user maps each user
 * row. The folder readers load the same records from an export folder, and the origin helpers
 * describe where the organisation came from.
 */
#include "export/organization.h"

#include <chrono>

#include "utils/error.h"

namespace export_ {
namespace {

using identity::Organization;
using identity::OrganizationUser;

// The integer member `name` of the owner's lockout settings; `fallback` when
// the member is missing or null.
std::int64_t lockout_member(const utils::Json& lockout, const char* name, std::int64_t fallback,
                            const utils::Uuid& owner_id) {
    auto it = lockout.find(name);
    // A missing or null member falls back. Any other value that is not an integer, such as a
    // string or a float, is rejected with the owner's id in the message.
    if (it == lockout.end() || it->is_null()) return fallback;
    if (!it->is_number_integer()) {
        throw utils::ValueError("lockout setting '" + std::string(name) + "' of user " + owner_id.str() +
                                " is not an integer");
    }
    return it->get<std::int64_t>();
}

Organization make_organization(const utils::Row& row) {
    auto owner_id = row.get<utils::Uuid>("user_id");
    Organization org;
    org.organization_id = owner_id;
    org.name = organization_name(row.get<std::optional<std::string>>("company"),
                                 row.get<std::optional<std::string>>("first_name"),
                                 row.get<std::optional<std::string>>("last_name"));
    org.enabled = row.get<bool>("enabled");
    // A null history or maximum age becomes 0.
    org.password_history = row.get<std::optional<std::int64_t>>("pwd_history").value_or(0);
    org.password_max_age = row.get<std::optional<std::int64_t>>("pwd_max_age").value_or(0);

    auto lockout = row.get<utils::Json>("lockout");
    // A non-empty object reads each member with its own fallback, and a null or empty object takes
    // fixed values for all three. Anything else, such as an array, fails.
    if (lockout.is_object() && !lockout.empty()) {
        org.max_consecutive_login_failures_count = lockout_member(lockout, "count", 0, owner_id);
        org.max_consecutive_login_failures_time_window = lockout_member(lockout, "window", 60, owner_id);
        org.lockout_time = lockout_member(lockout, "time", 30, owner_id);
    } else if (lockout.is_null() || lockout.is_object()) {
        org.max_consecutive_login_failures_count = 0;
        org.max_consecutive_login_failures_time_window = 60;
        org.lockout_time = 60;
    } else {
        throw utils::ValueError("lockout settings of user " + owner_id.str() + " are not an object");
    }

    org.mandatory_mfa_providers = row.get<bool>("otp_required") ? "TOTP" : "";
    org.allowed_mfa_providers = "TOTP";
    org.session_mode = "SingleSession";
    auto max_session = row.get<std::optional<std::int64_t>>("max_session");
    // max_session is in minutes, so 30 gives 1800 seconds. A null, 0 or negative value gives
    // 36000, and the same value also sets the front-end inactivity.
    std::int64_t inactivity = max_session && *max_session > 0 ? *max_session * 60 : 36000;
    org.session_inactivity_expiration = inactivity;
    // 2592000 seconds is 30 days.
    org.session_absolute_expiration = 2592000;
    org.deleted_on = row.get<std::optional<utils::DateTime>>("deleted_at");
    org.impersonation_enabled = true;
    // Impersonation stays enabled until 14 days after the local time of the export.
    auto end = utils::DateTime::now_local();
    end.wall += std::chrono::days(14);
    org.impersonation_end_date = end;
    org.owner_id = owner_id;
    // Without a stored creation time the record keeps its default, the
    // program's start time.
    if (auto created = row.get<std::optional<utils::DateTime>>("created")) org.created_on = *created;
    org.allow_api_keys = true;
    org.has_initialized_caches = false;
    org.front_end_inactivity_expiration = inactivity;
    return org;
}

OrganizationUser make_organization_user(const utils::Row& row) {
    OrganizationUser member;
    auto user_id = row.get<utils::Uuid>("user_id");
    // The owner row has no owner_id, so it becomes a member of the organisation named by its own
    // id.
    member.organization_id = row.get<std::optional<utils::Uuid>>("owner_id").value_or(user_id);
    member.user_id = user_id;
    member.signed_up_on = row.get<std::optional<utils::DateTime>>("created");
    // A user without a stored password is exported as disabled, even when its enabled flag is set.
    member.enabled = row.get<bool>("has_password") && row.get<bool>("enabled");
    member.locked = false;
    member.login_count = 0;
    member.failed_login_attempts = 0;
    member.consecutive_failed_login_attempts = 0;
    member.last_updated_on = row.get<std::optional<utils::DateTime>>("modified");
    member.deleted_on = row.get<std::optional<utils::DateTime>>("deleted_at");
    // A null api_key leaves the member's key unset.
    if (auto key = row.get<std::optional<std::string>>("api_key")) member.api_key = utils::Bytes::from(*key);
    member.sso_exemption = row.get<bool>("sso_exemption");
    return member;
}

}  // namespace

std::string organization_name(const std::optional<std::string>& company, const std::optional<std::string>& first_name,
                              const std::optional<std::string>& last_name) {
    bool has_company = company && !company->empty();
    // Company "Example" with first name "Ann" and no last name gives "Example / Ann". No company
    // with "Ann" and "Lee" gives "Individual Ann Lee". No names at all gives the company alone or
    // "Individual", and an empty company counts as none.
    if (!first_name && !last_name) return has_company ? *company : "Individual";
    std::string name = has_company ? *company + " /" : "Individual";
    for (const auto* part : {&first_name, &last_name}) {
        if (*part) name += " " + **part;
    }
    return name;
}

std::optional<Organization> read_organizations(utils::Connection& db, const utils::Uuid& organization_id) {
    // Only a top-level user, one without an owner, can be an organisation. A missing, deleted or
    // owned user gives nullopt.
    utils::Cursor cursor(db,
                         "SELECT user_id, first_name, last_name, company, created, deleted_at, enabled, "
                         "otp_required, lockout, max_session, pwd_max_age, pwd_history FROM public.users "
                         "WHERE owner_id IS NULL AND deleted_at IS NULL AND user_id = $1",
                         {organization_id}, 1);
    auto row = cursor.next();
    if (!row) return std::nullopt;
    return make_organization(*row);
}

utils::RecordStream<OrganizationUser> read_user_organizations(utils::Connection& db,
                                                              const utils::Uuid& organization_id) {
    return {utils::Cursor(db,
                          "SELECT user_id, owner_id, created, modified, deleted_at, enabled, password IS NOT NULL AS "
                          "has_password, api_key, sso_exemption FROM public.users "
                          "WHERE deleted_at IS NULL AND (owner_id = $1 OR user_id = $1)",
                          {organization_id}),
            make_organization_user};
}

identity::OrganizationOrigin get_organization_origin(const utils::Uuid& organization_id,
                                                     std::optional<std::string> url) {
    // The organisation id fills both id fields of the origin.
    return {organization_id, "Quorvel", organization_id, std::move(url)};
}

Organization read_organizations_from_folder(const std::filesystem::path& folder, const utils::Uuid&) {
    auto organization = utils::read_one_from_folder<Organization>(folder, "identity/organization.jsonl", {.skip_blank = false});
    // When no record is found, the error names the data file's path.
    if (!organization) throw utils::ValueError("No organization in " + utils::data_file(folder, "identity/organization.jsonl").string());
    return std::move(*organization);
}

utils::FolderStream<OrganizationUser> read_user_organizations_from_folder(const std::filesystem::path& folder,
                                                                          const utils::Uuid&) {
    return utils::read_records_from_folder<OrganizationUser>(
        folder, "identity/organization_users.jsonl", {}, [](const utils::Json& line) {
            auto member = utils::MigrationDecoder::decode_to_dataclass<OrganizationUser>(line);
            // A member line without a sign-up time gets the current UTC time, so signed_up_on is
            // always set on this path.
            if (!member.signed_up_on) member.signed_up_on = utils::DateTime::now_utc();
            return member;
        });
}

identity::OrganizationOrigin get_organization_origin_from_folder(const std::filesystem::path& folder,
                                                                 const utils::Uuid& organization_id,
                                                                 std::optional<std::string> url) {
    auto origin = get_organization_origin(organization_id, std::move(url));
    std::error_code ec;
    // The error_code overload turns a failed check into "not a directory". An export without an
    // integrations folder, or one whose folder cannot be checked, therefore gets an empty origin
    // type.
    if (!std::filesystem::is_directory(folder / "data" / "qrv_integrations", ec)) origin.origin_type.clear();
    return origin;
}

}  // namespace export_
