/*
 * Builds the pieces of AWS Signature Version 4. It forms the canonical request text from the
 * method, path, query, headers and payload hash, then a string to sign over that text's SHA-256.
 * The signing key is derived by chained HMAC-SHA256 from the secret key, day, region and service.
 * These yield either an Authorization header or a presigned GET URL. uri_encode and
 * canonical_query produce the encoding and order shared by the signed text and the URL that is
 * sent, so a URL built with them matches its signature.
 */
#include "blob/sigv4.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "utils/bytes.h"
#include "utils/crypto.h"
#include "utils/error.h"

namespace blob {
namespace {

// Returns the raw digest bytes, not hex, since each step of the key derivation uses the previous
// digest as its key.
std::string hmac(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
             data.size(), out, &size) == nullptr) {
        throw utils::Error("HMAC-SHA256 failed");
    }
    return std::string(reinterpret_cast<const char*>(out), size);
}

std::string trim(std::string_view value) {
    // Canonical header values are trimmed, and inner runs of blanks and tabs become one space, so
    // "  a \t b " gives "a b".
    auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && space(value.front())) value.remove_prefix(1);
    while (!value.empty() && space(value.back())) value.remove_suffix(1);
    std::string out;
    bool last_space = false;
    for (char c : value) {  // runs of blanks become one
        if (space(c)) {
            if (!last_space) out.push_back(' ');
            last_space = true;
        } else {
            out.push_back(c);
            last_space = false;
        }
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The first eight characters of an amz_date value are its YYYYMMDD day, used in the scope and the
// signing key.
std::string date_of(const SigningScope& scope) { return scope.amz_date.substr(0, 8); }

std::string credential_scope(const SigningScope& scope) {
    return date_of(scope) + "/" + scope.region + "/" + scope.service + "/aws4_request";
}

struct Canonical {
    std::string text;
    std::string signed_headers;
};

Canonical canonical(const CanonicalRequest& request) {
    Pairs headers;
    // Names are lower-cased and values trimmed before sorting, so the order is by lower-case name,
    // then by value for repeated names.
    for (const auto& [name, value] : request.headers) headers.emplace_back(lower(name), trim(value));
    std::sort(headers.begin(), headers.end());
    std::string header_text, signed_headers;
    for (const auto& [name, value] : headers) {
        header_text += name + ":" + value + "\n";
        signed_headers += (signed_headers.empty() ? "" : ";") + name;
    }
    // header_text already ends in a newline, so the extra "\n" leaves a blank line between the
    // header lines and the signed-header list.
    std::string text = request.method + "\n" + uri_encode(request.path, false) + "\n" + canonical_query(request.query) +
                       "\n" + header_text + "\n" + signed_headers + "\n" + request.payload_hash;
    return {text, signed_headers};
}

std::string signature(const std::string& canonical_text, const Credentials& credentials, const SigningScope& scope) {
    std::string to_sign = "AWS4-HMAC-SHA256\n" + scope.amz_date + "\n" + credential_scope(scope) + "\n" +
                          sha256_hex(canonical_text);
    // The key chain starts from "AWS4" plus the secret and applies the day, region, service and
    // "aws4_request" in turn. Each HMAC takes the previous result as its key.
    std::string key = hmac("AWS4" + credentials.secret_key, date_of(scope));
    key = hmac(key, scope.region);
    key = hmac(key, scope.service);
    key = hmac(key, "aws4_request");
    std::string sig = hmac(key, to_sign);
    return utils::to_hex(sig.data(), sig.size());
}

}  // namespace

std::string uri_encode(std::string_view text, bool encode_slash) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Letters, digits and "-._~" stay, and every other byte becomes %XX in upper-case hex, so
        // "a b" gives "a%20b". "/" stays only when encode_slash is false.
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (c == '/' && !encode_slash)) {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return out;
}

std::string amz_date(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[17];
    // UTC in basic ISO form: 16 characters plus the terminating NUL that the buffer holds.
    std::strftime(out, sizeof out, "%Y%m%dT%H%M%SZ", &tm);
    return out;
}

std::string sha256_hex(std::string_view data) {
    auto d = utils::digest(utils::sha256_algorithm(), {data});
    return utils::to_hex(d.data(), d.size());
}

std::string canonical_query(const Pairs& query) {
    Pairs encoded;
    for (const auto& [name, value] : query) encoded.emplace_back(uri_encode(name), uri_encode(value));
    // Sorting happens after encoding, on the encoded names and then the values. An empty query
    // gives empty text.
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) out += (out.empty() ? "" : "&") + name + "=" + value;
    return out;
}

std::string authorization(const CanonicalRequest& request, const Credentials& credentials, const SigningScope& scope) {
    Canonical c = canonical(request);
    return "AWS4-HMAC-SHA256 Credential=" + credentials.access_key + "/" + credential_scope(scope) +
           ", SignedHeaders=" + c.signed_headers + ", Signature=" + signature(c.text, credentials, scope);
}

std::string presign_get(std::string_view base_url, std::string_view host, std::string_view path, Pairs query,
                        std::int64_t expires_in, const Credentials& credentials, const SigningScope& scope) {
    query.emplace_back("X-Amz-Algorithm", "AWS4-HMAC-SHA256");
    query.emplace_back("X-Amz-Credential", credentials.access_key + "/" + credential_scope(scope));
    query.emplace_back("X-Amz-Date", scope.amz_date);
    query.emplace_back("X-Amz-Expires", std::to_string(expires_in));
    query.emplace_back("X-Amz-SignedHeaders", "host");
    if (credentials.session_token) query.emplace_back("X-Amz-Security-Token", *credentials.session_token);
    // Only host is signed and the payload is declared unsigned, so a plain GET of the link matches
    // the signature.
    CanonicalRequest request{"GET", std::string(path), query, {{"host", std::string(host)}}, "UNSIGNED-PAYLOAD"};
    std::string sig = signature(canonical(request).text, credentials, scope);
    // The signature is appended after the canonical query because it cannot be part of the text it
    // signs.
    return std::string(base_url) + uri_encode(path, false) + "?" + canonical_query(query) + "&X-Amz-Signature=" + sig;
}

}  // namespace blob
