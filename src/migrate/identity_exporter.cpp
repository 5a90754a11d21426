/*
 * Reads the owner's organisation and its related rows from the input database and writes each kind
 * to its own JSON Lines file, moving the owner's ids to the new organisation id on the way. Most
 * files come from a reader stream passed through write_jsonl with a lambda that rewrites ids and
 * logs. Files whose records are built as maps are filled by hand through a JsonlWriter. The shared
 * `owner` lambda changes only an id equal to the old owner id, so other users keep theirs. Stored
 * credential hashes are re-hashed with strategy_tlm1_compatibility.
 */
#include "migrate/identity_exporter.h"

#include "export/auth.h"
#include "export/organization.h"
#include "export/resources.h"
#include "export/roles.h"
#include "export/teams.h"
#include "export/user.h"
#include "migrate/export_encoder.h"
#include "utils/crypto.h"
#include "utils/utils.h"

namespace migrate {
namespace {

using utils::Uuid;

// The owner's id becomes the new organisation id; every other id stays.
void replace_owner(Uuid& id, const Uuid& organization_id, const Uuid& new_org_id) {
    if (id == organization_id) id = new_org_id;
}

// Re-hashes a credential's "{salt}:{hash}" text; only the first ":"
// separates the salt from the hash.
void rehash_password(std::string& password_hash) {
    // An empty hash is left as it is rather than becoming ":" followed by a re-hash.
    if (password_hash.empty()) return;
    auto colon = password_hash.find(':');
    // Without a colon the salt is empty and the whole text is the hash, so "abc" becomes ":" plus
    // the re-hash of "abc".
    std::string salt = colon == std::string::npos ? "" : password_hash.substr(0, colon);
    std::string_view hash = std::string_view(password_hash).substr(colon == std::string::npos ? 0 : colon + 1);
    // The salt stays in front and is also fed to the re-hash for its final step.
    password_hash = salt + ":" + strategy_tlm1_compatibility(hash, salt);
}

std::string quoted_id(const Uuid& id) { return "'" + id.str() + "'"; }

// Writes a file of one line.
template <class T>
void write_one(const std::filesystem::path& path, const T& record) {
    // Constructing the writer creates or empties the file before the single record goes in.
    JsonlWriter writer(path);
    writer.write(record);
    writer.close();
}

}  // namespace

std::string strategy_tlm1_compatibility(std::string_view value, std::string_view salt) {
    constexpr std::size_t N = utils::Sha256Hasher::HEX_SIZE;
    // thread_local gives each thread its own hasher, so concurrent calls share no hashing state.
    thread_local utils::Sha256Hasher hasher;
    // h holds H followed by sha256(H); the first pass works on the value.
    char h[2 * N];
    // The first round starts from the value itself: h+N gets sha256(value), then h gets
    // sha256(value followed by that digest).
    hasher.hex_digest({}, value, h + N);
    hasher.hex_digest(value, std::string_view(h + N, N), h);
    // Passes 1 to 99 bring the total to 100 rounds. Each refreshes the second half from H, then
    // hashes the adjacent 2N characters back into the first half without copying.
    for (int pass = 1; pass < 100; ++pass) {
        hasher.hex_digest({}, std::string_view(h, N), h + N);
        hasher.hex_digest({}, std::string_view(h, 2 * N), h);
    }
    // With a salt, the result is sha256(salt followed by H), written into the second half and
    // returned from there.
    if (!salt.empty()) {
        hasher.hex_digest(salt, std::string_view(h, N), h + N);
        return std::string(h + N, N);
    }
    return std::string(h, N);
}

void export_identity(const exporter::Settings& settings, const std::filesystem::path& folder,
                     utils::Connection& input_db, const Uuid& organization_id, const Uuid& new_org_id,
                     const utils::Logger& logger) {
    // Only ids equal to the old owner id change; every other user or resource id passes through
    // untouched.
    auto owner = [&](Uuid& id) { replace_owner(id, organization_id, new_org_id); };

    auto organization = export_::read_organizations(input_db, organization_id);
    // A missing organisation is logged and thrown before any file is created.
    if (!organization) {
        std::string text = "organization with ID " + quoted_id(organization_id) + " not found.";
        logger.error(text);
        throw IdentityMigrationError(text);
    }
    std::string found = "Organization '" + organization->name + "' with ID " + quoted_id(organization_id) + ".";
    logger.info(found);
    utils::say("[INFO] " + found);

    write_jsonl(folder / "users.jsonl", export_::read_users(input_db, organization_id, false, false, ""),
                [&](export_::MigratedUser& record) {
                    auto& user = record.user;
                    // The owner's user row carries the organisation id as its user id, so that id
                    // and the user ids of its credentials and multi-factor records move together.
                    bool is_owner = user.user_id == organization_id;
                    if (is_owner) {
                        owner(user.user_id);
                        if (record.credentials) owner(record.credentials->user_id);
                        if (record.mfa) owner(record.mfa->user_id);
                        if (record.mfa_secret) owner(record.mfa_secret->user_id);
                    }
                    // Logged after the swap, so the owner appears with the new id.
                    logger.info(std::string(is_owner ? "owner '" : "user '") + user.email_address + "' with ID " +
                                quoted_id(user.user_id) + ".");
                    // Any user's credentials are re-hashed, not only the owner's.
                    if (record.credentials) rehash_password(record.credentials->password_hash);
                });

    organization->organization_id = new_org_id;
    organization->owner_id = new_org_id;
    write_one(folder / "organization.jsonl", *organization);

    write_jsonl(folder / "organization_users.jsonl", export_::read_user_organizations(input_db, organization_id),
                [&](identity::OrganizationUser& member) {
                    logger.info("adding user " + quoted_id(member.user_id) + " to organization.");
                    member.organization_id = new_org_id;
                    // Members other than the owner keep their user id and API key.
                    if (member.user_id != organization_id) return;
                    member.user_id = new_org_id;
                    // The fresh key is the text of a random UUID stored as bytes, so the encoder
                    // writes it as hex.
                    if (!member.api_key) member.api_key = utils::Bytes::from(utils::uuid4().str());
                });

    // The origin is built from the old id and then overwritten, so only its remaining fields come
    // from that call.
    auto origin = export_::get_organization_origin(organization_id, "");
    origin.origin_type = "Quorvel";
    origin.organization_id = new_org_id;
    origin.external_id = new_org_id;
    write_one(folder / "organization_origin.jsonl", origin);

    // The sso file is written only when settings are found; otherwise no such file appears.
    if (auto sso = export_::get_sso(input_db, organization_id, settings.target_secret_salt)) {
        logger.info("SSO settings for organization '" + organization->name + "'.");
        sso->organization_id = new_org_id;
        write_one(folder / "sso_setting.jsonl", *sso);
    }

    write_jsonl(folder / "teams.jsonl", export_::read_teams(input_db, organization_id), [&](identity::Team& team) {
        // A team without a name is logged as None.
        logger.info("team '" + team.name.value_or("None") + "' with ID " + quoted_id(team.team_id) + ".");
        team.organization_id = new_org_id;
    });

    {
        JsonlWriter writer(folder / "user_teams.jsonl");
        auto pairs = export_::read_user_teams(input_db, organization_id);
        while (auto pair = pairs.next()) {
            auto [user_id, team_id] = *pair;
            logger.info("adding user " + quoted_id(user_id) + " to team " + quoted_id(team_id) + ".");
            // The swap runs after logging, so the log line still shows the old owner id.
            owner(user_id);
            // Each pair is written as a two-field map, user_id before team_id.
            writer.write(utils::ValueMap{{"user_id", {user_id}}, {"team_id", {team_id}}});
        }
        writer.close();
    }

    write_jsonl(folder / "roles.jsonl", export_::read_custom_roles(input_db, organization_id),
                [&](export_::MigratedRole& record) {
                    logger.info("custom role '" + record.role.name.value_or("None") + "' with ID " +
                                quoted_id(record.role.role_id) + ".");
                    record.role.organization_id = new_org_id;
                });

    {
        JsonlWriter writer(folder / "collection_resources.jsonl");
        auto collections = export_::read_collection_resources(input_db, organization_id);
        while (auto collection_id = collections.next()) {
            // Each collection id is paired with the new organisation id; nothing else about the
            // collection is written.
            writer.write(utils::ValueMap{{"organization_id", {new_org_id}}, {"collection_id", {*collection_id}}});
        }
        writer.close();
    }

    write_jsonl(folder / "target_resources.jsonl", export_::read_target_resources(input_db, organization_id),
                [&](export_::MigratedDastTargetResource& resource) { resource.organization_id = new_org_id; });

    // The file is always created. It stays empty when the organisation already has a system
    // administrator role; otherwise the new organisation owns itself under the role Owner.
    JsonlWriter owner_file(folder / "owner_resources.jsonl");
    if (!export_::has_system_administrator_role(input_db, organization_id)) {
        owner_file.write(utils::ValueMap{
            {"user_id", {new_org_id}}, {"resource_id", {new_org_id}}, {"role_name", {std::string("Owner")}}});
    }
    owner_file.close();

    write_jsonl(folder / "user_roles.jsonl", export_::read_user_roles(input_db, organization_id),
                [&](export_::MigratedUserRole& grant) {
                    grant.organization_id = new_org_id;
                    // User grants swap both the user and the resource id, since the owner can
                    // appear as either.
                    owner(grant.user_id);
                    owner(grant.resource_id);
                });

    write_jsonl(folder / "team_roles.jsonl", export_::read_team_roles(input_db, organization_id),
                [&](export_::MigratedTeamRole& grant) {
                    grant.organization_id = new_org_id;
                    // Only the resource id of a team grant is checked for the owner.
                    owner(grant.resource_id);
                });
}

}  // namespace migrate
