#pragma once
// A small client of the platform's HTTP API: turns an API key into the token
// of the "X-Auth" header, exchanges it for a bearer access token, and sends
// JSON requests with that token. TLS certificates and host names are always
// verified, against `ca_bundle_path` when set, else the system's trust store.
// Used by one thread at a time.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/http.h"
#include "utils/json.h"
#include "utils/log.h"

namespace migrate {

using Headers = std::vector<std::pair<std::string, std::string>>;

// An unsuccessful answer of the platform: the message names the request,
// the status and the platform's own message, never a token.
class PlatformError : public utils::HttpError {
public:
    using HttpError::HttpError;
    const char* kind() const noexcept override { return "PlatformError"; }
};

class PlatformApi {
public:
    PlatformApi(std::string service_url, std::string api_token, std::optional<std::string> access_token,
                utils::Logger logger, std::optional<std::string> ca_bundle_path = std::nullopt);

    // service_url, "/", and the path without its leading "/" characters.
    std::string get_endpoint(std::string_view path) const;
    // Sets `api_token`: the key's UTF-8 bytes in URL-safe base64 without "=".
    void generate_api_token(std::string_view api_key);
    // Exchanges `api_token` for a bearer token and sets `access_token`; an
    // unsuccessful answer, or one without a text "accessToken", fails and
    // leaves the previous token in place.
    void generate_access_token();

    // Each sends one request (with the default headers when `headers` is
    // absent) and returns the body parsed as JSON; statuses of 400 and above
    // fail with PlatformError, bodies that are not JSON with ValueError.
    utils::Json get(const std::string& url, const std::optional<Headers>& headers = std::nullopt) const;
    utils::Json delete_(const std::string& url, const std::optional<Headers>& headers = std::nullopt) const;
    utils::Json post(const std::string& url, const std::optional<Headers>& headers, std::string_view body) const;
    utils::Json put(const std::string& url, const std::optional<Headers>& headers, std::string_view body) const;

    // "Content-Type: application/json" and "Authorization: Bearer {access_token}".
    Headers get_default_headers() const;
    // The signed-in identity: GET of {service_url}/api/identity/v1/me.
    utils::Json owner() const;

    std::string service_url;
    std::string api_token;
    std::optional<std::string> access_token;
    utils::Logger logger;
    std::optional<std::string> ca_bundle_path;
    long connect_timeout_seconds = 30;
    long timeout_seconds = 120;

private:
    utils::Json send(const std::string& method, const std::string& url, const std::optional<Headers>& headers,
                     std::optional<std::string_view> body) const;
};

}  // namespace migrate
