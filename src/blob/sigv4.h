#pragma once
// Request signing of the S3 protocol, signature version 4: the Authorization
// header of a request and presigned URLs that carry the signature in their
// query. Inputs are raw (not yet encoded) texts; the signer encodes them as
// the protocol's canonical form requires.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace blob {

struct Credentials {
    std::string access_key;
    std::string secret_key;
    std::optional<std::string> session_token;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct SigningScope {
    std::string region;
    std::string service = "s3";
    std::string amz_date;  // "YYYYMMDDTHHMMSSZ"
};

// One request as it is signed. `path` is the raw path ("/bucket/key"),
// `headers` every header that is sent and signed ("host" included).
struct CanonicalRequest {
    std::string method;
    std::string path;
    Pairs query;
    Pairs headers;
    std::string payload_hash;  // lower-case hex SHA-256, or "UNSIGNED-PAYLOAD"
};

// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~ (and "/" unless
// `encode_slash`), with upper-case hex digits.
std::string uri_encode(std::string_view text, bool encode_slash = true);

// "YYYYMMDDTHHMMSSZ" of a moment.
std::string amz_date(std::chrono::system_clock::time_point when);

// Lower-case hex SHA-256 of the bytes.
std::string sha256_hex(std::string_view data);

// The canonical query text: encoded pairs sorted by name, then value.
std::string canonical_query(const Pairs& query);

// The value of the Authorization header for the request.
std::string authorization(const CanonicalRequest& request, const Credentials& credentials, const SigningScope& scope);

// A presigned URL for GET of `path` on `base_url` (scheme, host and port, no
// path), valid for `expires_in` seconds, signing the host header only.
// `query` holds extra request parameters (e.g. response-content-disposition).
std::string presign_get(std::string_view base_url, std::string_view host, std::string_view path, Pairs query,
                        std::int64_t expires_in, const Credentials& credentials, const SigningScope& scope);

}  // namespace blob
