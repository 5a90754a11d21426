/*
 * Checks how API spec links are recognised and typed, and what request an upload of a spec link
 * sends. The first test runs a table of links through both classifiers. The second test uploads a
 * link to the HTTPS test server and compares the method, path, content type and body reported back
 * with a fixed GraphQL import request.
 */
#include <gtest/gtest.h>

#include "apihub/spec_link_uploader.h"
#include "support/https_platform.h"

namespace {

TEST(SpecLinks, KindsByEnding) {
    struct Case {
        std::string link;
        bool spec;
        std::string type;
    };
    // Each row gives a link, whether it counts as a spec link, and the type it gets. A query
    // string, a fragment or an upper-case "Swagger" stops a link from counting, and the empty link
    // and "graphql#frag" both get the type OPENAPI.
    const std::vector<Case> cases = {
        {"https://api.example.test/v1/swagger.json", true, "OPENAPI"},
        {"https://api.example.test/openapi.json", true, "OPENAPI"},
        {"https://api.example.test/openapi.json?v=2", false, "OPENAPI"},
        {"https://api.example.test/openapi", true, "OPENAPI"},
        {"https://api.example.test/openapi.yaml", true, "OPENAPI"},
        {"https://api.example.test/Swagger.json", false, "OPENAPI"},
        {"https://api.example.test/api.raml", true, "RAML"},
        {"https://api.example.test/app.wadl", true, "WADL"},
        {"https://api.example.test/Service.svc?wsdl", true, "WSDL"},
        {"https://api.example.test/service.wsdl", true, "WSDL"},
        {"https://api.example.test/graphql", true, "GRAPHQL"},
        {"https://api.example.test/schema.graphql", true, "GRAPHQL"},
        {"https://api.example.test/graphql#frag", false, "OPENAPI"},
        {"", false, "OPENAPI"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apihub::is_apispec_link(c.link), c.spec) << c.link;
        EXPECT_EQ(apihub::get_apispec_type(c.link), c.type) << c.link;
    }
}

const char* const kExpectedBody =
    R"({"operationName": "import", "variables": {"schemaURL": "https://api.example.test/svc?wsdl", )"
    R"("config": {"baseUrl": "https://api.example.test/\u00e9", "type": "WSDL", )"
    R"("remoteTargetId": "a1b2c3d4-e5f6-4789-8abc-def012345678"}}, )"
    R"("query": "mutation import($schemaText: String, $schemaURL: String, $config: ApiSecUploadOptionsInput!) {\n)"
    R"(  apisec_uploadApiTargetFromDefinition(\n    schemaText: $schemaText\n    schemaUrl: $schemaURL\n)"
    R"(    config: $config\n  ) {\n    id\n    __typename\n  }\n}"})";

TEST(SpecLinks, UploadSendsTheGraphQlImportBody) {
    test::HttpsPlatform server;
    // The empty second argument stands where a key could go; the access token and the CA file of
    // the test server let the client connect over TLS.
    migrate::PlatformApi api(server.url(), "", test::HttpsPlatform::access_token, utils::Logger("platform"),
                             server.ca_path());
    auto target = *utils::Uuid::parse_canonical("a1b2c3d4-e5f6-4789-8abc-def012345678");
    auto answer = apihub::upload_api_spec_link(api, target, "https://api.example.test/\xc3\xa9",
                                               "https://api.example.test/svc?wsdl");
    // The returned JSON describes the request as the test server received it, so these checks
    // compare the wire form.
    EXPECT_EQ(answer["method"], "POST");
    EXPECT_EQ(answer["path"], "/graphql/upload?op=import");
    EXPECT_EQ(answer["content_type"], "application/json");
    EXPECT_EQ(answer["body"], kExpectedBody);
}

}  // namespace
