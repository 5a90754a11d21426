#include <gtest/gtest.h>

#include "migrate/platform_api.h"
#include "support/failure.h"
#include "support/https_platform.h"

namespace {

using migrate::PlatformApi;

PlatformApi client(const test::HttpsPlatform& server, bool with_ca = true) {
    PlatformApi api(server.url(), "", std::nullopt, utils::Logger("platform"));
    if (with_ca) api.ca_bundle_path = server.ca_path();
    return api;
}

TEST(PlatformApi, EndpointsAndApiToken) {
    PlatformApi api("https://platform.example.test", "", std::nullopt, utils::Logger("platform"));
    EXPECT_EQ(api.get_endpoint("graphql/upload?op=import"), "https://platform.example.test/graphql/upload?op=import");
    EXPECT_EQ(api.get_endpoint("//graphql/upload?op=import"), "https://platform.example.test/graphql/upload?op=import");
    api.service_url = "https://platform.example.test/";
    EXPECT_EQ(api.get_endpoint("/x"), "https://platform.example.test//x");
    const std::vector<std::pair<std::string, std::string>> tokens = {
        {"", ""}, {"a", "YQ"}, {"ab", "YWI"}, {"abc", "YWJj"}, {"\xfb\xff", "-_8"}, {"key?>", "a2V5Pz4"}};
    for (const auto& [key, token] : tokens) {
        api.generate_api_token(key);
        EXPECT_EQ(api.api_token, token) << key;
    }
    api.access_token = "t";
    EXPECT_EQ(api.get_default_headers(),
              (migrate::Headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}}));
}

TEST(PlatformApi, ExchangesTokensAndSendsJsonRequestsOverVerifiedTls) {
    test::HttpsPlatform server;
    PlatformApi api = client(server);
    api.generate_api_token(test::HttpsPlatform::api_key);
    api.generate_access_token();
    EXPECT_EQ(api.access_token, test::HttpsPlatform::access_token);
    EXPECT_EQ(api.owner()["email"], "owner@example.test");
    auto answer = api.post(api.get_endpoint("/echo"), std::nullopt, "{\"k\": [1, 2]}");
    EXPECT_EQ(answer["method"], "POST");
    EXPECT_EQ(answer["body"], "{\"k\": [1, 2]}");
    EXPECT_EQ(answer["content_type"], "application/json");
    EXPECT_EQ(api.put(api.get_endpoint("echo"), std::nullopt, "[]")["method"], "PUT");
    EXPECT_EQ(api.delete_(api.get_endpoint("echo"))["method"], "DELETE");
}

TEST(PlatformApi, RefusesServersItCannotVerify) {
    test::HttpsPlatform server;
    PlatformApi untrusted = client(server, false);
    untrusted.access_token = "x";
    std::string message = test::failure_message<utils::HttpError>([&] { untrusted.owner(); });
    EXPECT_NE(message.find("certificate"), std::string::npos) << message;
    test::HttpsPlatform other_name("other.example.test");
    PlatformApi mismatched = client(other_name);
    mismatched.access_token = "x";
    message = test::failure_message<utils::HttpError>([&] { mismatched.owner(); });
    EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
}

TEST(PlatformApi, UnsuccessfulAnswersFailWithStatusAndMessageButNoToken) {
    test::HttpsPlatform server;
    PlatformApi api = client(server);
    api.access_token = "stale-secret-token-value";
    auto failure = [&](auto action) {
        try {
            action();
        } catch (const migrate::PlatformError& e) {
            return std::make_pair(e.status(), std::string(e.what()));
        }
        ADD_FAILURE() << "no failure";
        return std::make_pair(0L, std::string());
    };
    auto [status, message] = failure([&] { api.owner(); });
    EXPECT_EQ(status, 401);
    EXPECT_NE(message.find("GET " + server.url() + "/api/identity/v1/me failed with status 401: token rejected"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("stale-secret-token-value"), std::string::npos) << message;

    api.generate_api_token("wrong key");
    std::tie(status, message) = failure([&] { api.generate_access_token(); });
    EXPECT_EQ(status, 401);
    EXPECT_EQ(message.find(api.api_token), std::string::npos) << message;
    EXPECT_EQ(api.access_token, "stale-secret-token-value");

    // An answer without a token fails at once instead of leaving no token.
    api.generate_api_token("no-token");
    std::tie(status, message) = failure([&] { api.generate_access_token(); });
    EXPECT_EQ(message, "The platform's answer to the token request holds no access token");

    api.access_token = test::HttpsPlatform::access_token;
    std::tie(status, message) = failure([&] { api.get(api.get_endpoint("server-error")); });
    EXPECT_EQ(status, 503);
    EXPECT_NE(message.find("<html>down for maintenance</html>"), std::string::npos) << message;
    for (const char* path : {"not-json", "empty"}) {
        EXPECT_EQ(test::failure_message<utils::ValueError>([&] { api.get(api.get_endpoint(path)); }),
                  "The answer to GET " + server.url() + "/" + path + " is not JSON");
    }
    // A token holding a line break cannot add a header of its own.
    api.access_token = "t\r\nX-Injected: 1";
    EXPECT_THROW(api.owner(), utils::ValueError);
}

}  // namespace
