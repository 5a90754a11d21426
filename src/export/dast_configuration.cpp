/*
 * Reads the user and target settings for the DAST export and rewrites API hub links held in target
 * settings. split_url and join_url take a URL apart and put it back together so that only its
 * netloc is swapped for the platform's API hub service. link_id_of pulls the link id out of the
 * path, and lookup_alias turns it into a target name when a hub connection is given.
 * read_target_configuration decrypts each row with a per-target password, which it keeps across
 * consecutive rows of the same target.
 */
#include "export/dast_configuration.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "export/dast_targets.h"
#include "export/decrypt.h"
#include "utils/error.h"

namespace export_ {
namespace {

// The parts of a URL as the platform's link parser splits them:
// scheme://netloc/path;params?query#fragment.
struct UrlParts {
    // Each part is kept without its delimiter, and join_url leaves an empty part out again.
    std::string scheme, netloc, path, params, query, fragment;
};

// Used to decide whether the text before the first colon is a scheme.
bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Schemes whose last path segment may carry ";params".
bool uses_params(std::string_view scheme) {
    // The empty scheme is listed so that a path without a scheme also splits off its params.
    static constexpr std::array<std::string_view, 15> schemes = {
        "", "ftp", "hdl", "prospero", "http", "imap", "https", "shttp", "rtsp", "rtspu", "sip", "sips", "mms",
        "sftp", "tel"};
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

UrlParts split_url(std::string_view url) {
    UrlParts parts;
    auto colon = url.find(':');
    if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0])) != 0 &&
        std::all_of(url.begin(), url.begin() + colon, is_scheme_char)) {
        for (char c : url.substr(0, colon)) parts.scheme.push_back(static_cast<char>(std::tolower(c)));
        url.remove_prefix(colon + 1);
    }
    if (url.substr(0, 2) == "//") {
        // The netloc runs from just after "//" up to the first '/', '?' or '#', or to the end:
        // "//u@h:80/a?q" gives netloc "u@h:80".
        auto end = std::min(url.find_first_of("/?#", 2), url.size());
        parts.netloc = url.substr(2, end - 2);
        url.remove_prefix(end);
    }
    // The fragment is cut off before the query, so a '?' that follows '#' stays in the fragment.
    if (auto hash = url.find('#'); hash != std::string_view::npos) {
        parts.fragment = url.substr(hash + 1);
        url = url.substr(0, hash);
    }
    if (auto question = url.find('?'); question != std::string_view::npos) {
        parts.query = url.substr(question + 1);
        url = url.substr(0, question);
    }
    if (uses_params(parts.scheme) && url.find(';') != std::string_view::npos) {
        auto slash = url.rfind('/');
        // Params are searched for only in the last path segment. For "/a;x/b;y" the search starts
        // at the last '/', which gives params "y" and path "/a;x/b".
        auto semicolon = url.find(';', slash == std::string_view::npos ? 0 : slash);
        if (semicolon != std::string_view::npos) {
            parts.params = url.substr(semicolon + 1);
            url = url.substr(0, semicolon);
        }
    }
    parts.path = url;
    return parts;
}

std::string join_url(const UrlParts& parts) {
    std::string path = parts.path;
    if (!parts.params.empty()) path += ";" + parts.params;
    if (!parts.netloc.empty()) {
        // With a netloc, a path that does not start with '/' gets one, so host and path stay
        // apart; an empty path stays empty.
        if (!path.empty() && path.front() != '/') path.insert(0, "/");
        path = "//" + parts.netloc + path;
    }
    std::string out = parts.scheme.empty() ? path : parts.scheme + ":" + path;
    if (!parts.query.empty()) out += "?" + parts.query;
    if (!parts.fragment.empty()) out += "#" + parts.fragment;
    return out;
}

// The segment before a last segment "spec" of a path, leading and trailing
// slashes ignored.
utils::Json link_id_of(std::string_view path) {
    auto first = path.find_first_not_of('/');
    if (first == std::string_view::npos) return nullptr;
    // Outer slashes are trimmed first: "/api/inventory/links/abc/spec/" becomes ".../abc/spec",
    // its last segment is "spec", and the result is "abc". A path of only slashes, or one whose
    // last segment is not "spec", gives null.
    path = path.substr(first, path.find_last_not_of('/') - first + 1);
    auto last_slash = path.rfind('/');
    if (last_slash == std::string_view::npos || path.substr(last_slash + 1) != "spec") return nullptr;
    auto before = path.substr(0, last_slash);
    return std::string(before.substr(before.rfind('/') == std::string_view::npos ? 0 : before.rfind('/') + 1));
}

// The name of the API target a link id points at, null when the link is
// unknown; "" when the lookup fails for any reason.
utils::Json lookup_alias(utils::Connection& apihub_db, const utils::Json& link_id) {
    try {
        // A null link id, or one that is not a canonical UUID, gives "" without running a query.
        if (!link_id.is_string()) return "";
        auto id = utils::Uuid::parse_canonical(link_id.get_ref<const std::string&>());
        if (!id) return "";
        auto result = apihub_db.exec(
            "SELECT t.\"name\" FROM \"apihub\".\"apihub_api_target_links\" l "
            "LEFT JOIN \"apihub\".\"apihub_api_targets\" t ON l.\"api_target_id\" = t.\"id\" WHERE l.\"id\" = $1",
            {*id});
        // No link row, or a link whose target row is missing (the left join then yields a null
        // name), gives null.
        if (result.rows() == 0 || result.is_null(0, 0)) return nullptr;
        return std::string(result.text(0, 0));
    } catch (const utils::Error&) {
        return "";
    }
}

// A link counts as an API hub link when this mark appears anywhere in its text.
constexpr std::string_view APIHUB_LINK_MARK = "api/inventory/links";

}  // namespace

utils::RecordStream<dast::ConfigurationEntry> read_system_config(utils::Connection& db,
                                                                 const utils::Uuid& organization_id) {
    const std::string sql =
        "SELECT c.\"user_id\" AS \"subject\", c.\"name\", c.\"value\" FROM \"public\".\"system_config_mu\" c "
        "JOIN \"public\".\"users\" u ON u.\"user_id\" = c.\"user_id\" "
        "WHERE (u.\"owner_id\" = $1 OR u.\"user_id\" = $1) AND c.\"name\" IN ('allowed_domains', 'excluded_hours_id')";
    return utils::stream_records<dast::ConfigurationEntry>(db, sql, {organization_id});
}

utils::Json transform_apihub_url(std::string_view url, std::string_view service_host) {
    UrlParts parts = split_url(url);
    utils::Json link_id = link_id_of(parts.path);
    parts.netloc = std::string(service_host) + ":" + std::to_string(APIHUB_SERVICE_PORT);
    utils::Json object = utils::Json::object();
    object["url"] = join_url(parts);
    object["alias"] = "";
    object["link_id"] = std::move(link_id);
    object["spec_type"] = "OpenApi3";
    object["import_type"] = "Linked";
    return object;
}

utils::Json transform_target_apispec_urls(const utils::Json& value, utils::Connection* apihub_db,
                                          std::string_view service_host) {
    utils::Json out = utils::Json::array();
    for (const auto& element : value) {
        // A non-text element throws before the mark is checked, even when later links would be
        // skipped. Texts without the mark are skipped, so the result can be shorter than the input
        // or empty.
        if (!element.is_string()) throw utils::TypeError("link is not a text: " + element.dump());
        const auto& url = element.get_ref<const std::string&>();
        if (url.find(APIHUB_LINK_MARK) == std::string::npos) continue;
        utils::Json object = transform_apihub_url(url, service_host);
        // Without a hub connection the alias stays "".
        if (apihub_db != nullptr) object["alias"] = lookup_alias(*apihub_db, object["link_id"]);
        out.push_back(std::move(object));
    }
    return out;
}

utils::RecordStream<dast::ConfigurationEntry> read_target_configuration(utils::Connection& db,
                                                                        utils::Connection* apihub_db,
                                                                        const utils::Uuid& organization_id,
                                                                        std::string_view salt,
                                                                        std::string_view service_host) {
    const std::string sql = select_target_settings();
    std::optional<utils::Uuid> current;
    std::string password;
    // `current` and `password` are captured by value into the mutable lambda, so the cache lives
    // as long as the stream. The password is derived again only when the target id differs from
    // the previous row's, which keeps one derivation per target as long as the rows of a target
    // come together.
    return {utils::Cursor(db, sql, {organization_id}),
            [apihub_db, salt = std::string(salt), host = std::string(service_host), current,
             password](const utils::Row& row) mutable {
                dast::ConfigurationEntry entry;
                entry.subject = row.get<utils::Uuid>(0);
                entry.name = row.get<std::string>(1);
                if (current != entry.subject) {
                    current = entry.subject;
                    password = target_config_password(entry.subject, salt);
                }
                entry.value = decrypt_target_config_data(entry.name, row.get<utils::Json>(2), password);
                // Only the exact text "auto" is rewritten; every other case_sensitive value passes
                // through.
                if (entry.name == "case_sensitive" && entry.value == "auto") {
                    entry.value = "no";
                } else if (entry.name == "import_apispec_urls" && !entry.value.is_null()) {
                    // Every element is checked here so that the error names the target and table.
                    // An empty list passes and becomes an empty array.
                    bool texts = entry.value.is_array() &&
                                 std::all_of(entry.value.begin(), entry.value.end(),
                                             [](const utils::Json& url) { return url.is_string(); });
                    if (!texts) {
                        throw utils::ValueError("Setting \"import_apispec_urls\" of target " + entry.subject.str() +
                                                " (table target_configuration, column value) is not a list of "
                                                "texts");
                    }
                    entry.value = transform_target_apispec_urls(entry.value, apihub_db, host);
                }
                return entry;
            }};
}

utils::FolderStream<dast::ConfigurationEntry> read_system_config_from_folder(const std::filesystem::path& folder,
                                                                             const utils::Uuid&) {
    // The exported lines are read as written: nothing is decrypted or rewritten here.
    return utils::read_records_from_folder<dast::ConfigurationEntry>(folder, "dast/system_configs.jsonl");
}

utils::FolderStream<dast::ConfigurationEntry> read_target_configuration_from_folder(
    const std::filesystem::path& folder, const utils::Uuid&, std::string_view) {
    return utils::read_records_from_folder<dast::ConfigurationEntry>(folder, "dast/target_configurations.jsonl");
}

}  // namespace export_
