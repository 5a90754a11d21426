#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "blob/sigv4.h"
#include "support/process.h"

namespace {

const blob::Credentials kCredentials{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", std::nullopt};
const char* kTime = "20130524T000000Z";

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string botocore(const nlohmann::json& spec) {
    auto result = test::run_python("sigv4_reference.py", {}, spec.dump());
    EXPECT_EQ(result.status, 0) << result.err;
    return trimmed(result.out);
}

TEST(SigV4, PresignedLinkOfTheWorkedExample) {
    std::string url = blob::presign_get("https://examplebucket.s3.amazonaws.com", "examplebucket.s3.amazonaws.com",
                                        "/test.txt", {}, 86400, kCredentials, {"us-east-1", "s3", kTime});
    EXPECT_TRUE(url.ends_with("&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404"))
        << url;
    EXPECT_TRUE(url.starts_with("https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256&"));
}

struct SignCase {
    std::string method;
    std::string path;  // raw
    blob::Pairs query;
    blob::Pairs headers;
    std::string body;
};

TEST(SigV4, AuthorizationHeaderAgreesWithBotocore) {
    const std::vector<SignCase> cases = {
        {"PUT", "/bucket/base//k", {}, {{"x-amz-acl", "bucket-owner-full-control"}}, "hello"},
        {"GET", "/bucket/dir/a b+c~d (1)/\xc3\xa9t\xc3\xa9.json", {}, {{"range", "bytes=0-99"}}, ""},
        {"POST", "/bucket/obj", {{"uploads", ""}}, {{"x-amz-acl", "bucket-owner-full-control"}}, ""},
        {"PUT", "/bucket/obj", {{"partNumber", "2"}, {"uploadId", "a+b/c=d"}}, {}, std::string(1000, 'x')},
        {"DELETE", "/bucket/obj", {{"uploadId", "id with space"}}, {{"x-custom", "  two   blanks  "}}, ""},
    };
    for (const auto& c : cases) {
        std::string host = "127.0.0.1:9000";
        std::string hash = blob::sha256_hex(c.body);
        blob::Pairs headers = c.headers;
        headers.emplace_back("host", host);
        headers.emplace_back("x-amz-date", kTime);
        headers.emplace_back("x-amz-content-sha256", hash);
        std::string mine = blob::authorization({c.method, c.path, c.query, headers, hash}, kCredentials,
                                               {"us-east-1", "s3", kTime});
        nlohmann::json extra = nlohmann::json::object();
        for (const auto& [name, value] : c.headers) extra[name] = value;
        std::string url = "http://" + host + blob::uri_encode(c.path, false);
        if (!c.query.empty()) url += "?" + blob::canonical_query(c.query);
        nlohmann::json spec = {{"mode", "sign"},       {"method", c.method},        {"url", url},
                               {"headers", extra},     {"body", c.body},            {"access_key", kCredentials.access_key},
                               {"secret_key", kCredentials.secret_key}, {"region", "us-east-1"}, {"time", kTime}};
        EXPECT_EQ(mine, botocore(spec)) << c.method << " " << c.path;
    }
}

TEST(SigV4, PresignedLinkAgreesWithBotocore) {
    blob::Credentials with_token = kCredentials;
    with_token.session_token = "session/token+value=";
    for (const auto& credentials : {kCredentials, with_token}) {
        blob::Pairs query = {{"response-content-disposition", "attachment; filename=\"report.json\""}};
        std::string url = blob::presign_get("http://127.0.0.1:9000", "127.0.0.1:9000", "/bucket/t/a b/f.def", query,
                                            3600, credentials, {"eu-central-1", "s3", "20240229T235959Z"});
        nlohmann::json spec = {{"mode", "presign"},
                               {"method", "GET"},
                               {"url", "http://127.0.0.1:9000/bucket/t/a%20b/f.def?" + blob::canonical_query(query)},
                               {"access_key", credentials.access_key},
                               {"secret_key", credentials.secret_key},
                               {"region", "eu-central-1"},
                               {"time", "20240229T235959Z"},
                               {"expires", 3600}};
        if (credentials.session_token) spec["token"] = *credentials.session_token;
        std::string signature = url.substr(url.rfind('=') + 1);
        EXPECT_EQ(signature, botocore(spec));
    }
}

}  // namespace
