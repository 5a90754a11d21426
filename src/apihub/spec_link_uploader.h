#pragma once
// Specification links: whether a link points at an API specification, of
// which kind (decided by the link's ending), and the upload of one such link
// to the platform as the definition of an API target.
#include <string>
#include <string_view>

#include "migrate/platform_api.h"
#include "utils/json.h"
#include "utils/uuid.h"

namespace apihub {

// True when the link's text ends in one of the known specification endings
// (case-sensitive; a query or fragment is part of the text).
bool is_apispec_link(std::string_view link);
// "OPENAPI", "RAML", "WADL", "WSDL" or "GRAPHQL"; "OPENAPI" for every link
// that has no other known ending.
std::string get_apispec_type(std::string_view link);

// The request body of a specification-link upload.
struct ApiSpecUploadPayload {
    ApiSpecUploadPayload(std::string schema_url, utils::Json config);

    std::string schema_url;
    utils::Json config;  // baseUrl, type, remoteTargetId
    std::string operation_name = "import";
    std::string query;

    // {"operationName", "variables": {"schemaURL", "config"}, "query"}; as
    // JSON text in the line format (", " and ": " separators, ASCII only).
    utils::Json to_dict() const;
    std::string get_content() const;
};

// Uploads the link as the definition of the target through the platform's
// GraphQL upload endpoint; returns the platform's parsed answer.
utils::Json upload_api_spec_link(const migrate::PlatformApi& api, const utils::Uuid& target_id,
                                 std::string_view base_url, std::string_view link);

}  // namespace apihub
