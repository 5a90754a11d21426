/*
 * Implements the platform client. It builds endpoint URLs, derives the X-Auth token from an API
 * key, trades that token for a bearer token, and sends every HTTP verb through send. The token
 * request carries its own headers, while other calls default to the bearer headers, so
 * generate_access_token must run before owner or any request sent without headers. send turns
 * statuses of 400 and above into PlatformError with both tokens redacted, and parses every other
 * body as JSON.
 */
#include "migrate/platform_api.h"

#include <openssl/evp.h>

#include <algorithm>

namespace migrate {
namespace {

std::string urlsafe_b64_unpadded(std::string_view data) {
    // EVP_EncodeBlock writes four characters per started group of three bytes plus a terminating
    // NUL, hence the extra byte: 5 bytes need 4*((5+2)/3)+1 = 9.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    // The returned count excludes the NUL; stripping "=" then turns the 8 characters of 5 bytes
    // into 7.
    out.resize(static_cast<std::size_t>(n));
    while (!out.empty() && out.back() == '=') out.pop_back();
    std::replace(out.begin(), out.end(), '+', '-');
    std::replace(out.begin(), out.end(), '/', '_');
    return out;
}

// The platform's own words from an error body: its "message", "error" or
// "detail" text, else the start of the body on one line.
std::string platform_message(const std::string& body) {
    // With exceptions off, a body that is not JSON parses to a discarded value, which is not an
    // object and falls through to the raw text.
    auto parsed = utils::Json::parse(body, nullptr, false);
    if (parsed.is_object()) {
        // The first of these members that holds a string wins; members of other types are passed
        // over.
        for (const char* member : {"message", "error", "detail"}) {
            if (parsed.contains(member) && parsed[member].is_string()) return parsed[member].get<std::string>();
        }
    }
    // At most 300 bytes are kept, and control characters, newlines included, become spaces so the
    // message stays on one line.
    std::string text = body.substr(0, 300);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return text;
}

}  // namespace

PlatformApi::PlatformApi(std::string service_url_, std::string api_token_, std::optional<std::string> access_token_,
                         utils::Logger logger_, std::optional<std::string> ca_bundle_path_)
    : service_url(std::move(service_url_)),
      api_token(std::move(api_token_)),
      access_token(std::move(access_token_)),
      logger(std::move(logger_)),
      ca_bundle_path(std::move(ca_bundle_path_)) {}

std::string PlatformApi::get_endpoint(std::string_view path) const {
    while (path.starts_with('/')) path.remove_prefix(1);
    return service_url + "/" + std::string(path);
}

void PlatformApi::generate_api_token(std::string_view api_key) { api_token = urlsafe_b64_unpadded(api_key); }

void PlatformApi::generate_access_token() {
    // The token request sets its own headers, since no bearer token may exist yet.
    utils::Json answer = get(service_url + "/api/identity/v1/ensure_jwt", Headers{{"Accept", "application/json"},
                                                                                  {"X-Auth", api_token}});
    if (!answer.is_object() || !answer.contains("accessToken") || !answer["accessToken"].is_string()) {
        // The request itself succeeded, so the error carries status 200.
        throw PlatformError("The platform's answer to the token request holds no access token", 200);
    }
    // Assigned only after the checks, so a failed exchange keeps the old token.
    access_token = answer["accessToken"].get<std::string>();
}

Headers PlatformApi::get_default_headers() const {
    return {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + access_token.value_or("")}};
}

// Uses the default headers, so it needs a current access token.
utils::Json PlatformApi::owner() const { return get(service_url + "/api/identity/v1/me"); }

utils::Json PlatformApi::get(const std::string& url, const std::optional<Headers>& headers) const {
    return send("GET", url, headers, std::nullopt);
}
utils::Json PlatformApi::delete_(const std::string& url, const std::optional<Headers>& headers) const {
    return send("DELETE", url, headers, std::nullopt);
}
utils::Json PlatformApi::post(const std::string& url, const std::optional<Headers>& headers, std::string_view body) const {
    return send("POST", url, headers, body);
}
utils::Json PlatformApi::put(const std::string& url, const std::optional<Headers>& headers, std::string_view body) const {
    return send("PUT", url, headers, body);
}

utils::Json PlatformApi::send(const std::string& method, const std::string& url, const std::optional<Headers>& headers,
                              std::optional<std::string_view> body) const {
    utils::HttpRequest request;
    request.method = method;
    request.url = url;
    // Given headers replace the defaults entirely instead of adding to them.
    request.headers = headers ? *headers : get_default_headers();
    request.body = body;
    request.ca_bundle_path = ca_bundle_path;
    request.connect_timeout_seconds = connect_timeout_seconds;
    request.timeout_seconds = timeout_seconds;
    utils::HttpResponse answer = utils::http_request(request);
    std::string where = method + " " + utils::url_for_messages(url);
    if (answer.status >= 400) {
        std::string message = where + " failed with status " + std::to_string(answer.status) + ": " +
                              platform_message(answer.body);
        // Both tokens are cut from the message before it can reach logs or callers.
        utils::redact(message, api_token);
        utils::redact(message, access_token.value_or(""));
        throw PlatformError(message, answer.status);
    }
    auto parsed = utils::Json::parse(answer.body, nullptr, false);
    // A successful body that is not JSON fails here instead of being returned as a discarded
    // value.
    if (parsed.is_discarded()) throw utils::ValueError("The answer to " + where + " is not JSON");
    return parsed;
}

}  // namespace migrate
