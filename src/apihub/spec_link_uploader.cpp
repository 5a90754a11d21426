/*
 * Maps a link to a specification type by matching its ending against a fixed table. It uploads a
 * link by wrapping it, with a config of base URL, type and target id, into a GraphQL import
 * mutation posted to the platform. is_apispec_link and get_apispec_type scan the same table, so
 * every accepted link gets the type of its ending and any other link defaults to OPENAPI.
 */
#include "apihub/spec_link_uploader.h"

#include <array>
#include <utility>

namespace apihub {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kEndings = {{
    {"/swagger.json", "OPENAPI"},
    {"/openapi.json", "OPENAPI"},
    {"/openapi", "OPENAPI"},
    {"/openapi.yaml", "OPENAPI"},
    {".raml", "RAML"},
    {".wadl", "WADL"},
    {"?wsdl", "WSDL"},
    {".wsdl", "WSDL"},
    {"/graphql", "GRAPHQL"},
    {".graphql", "GRAPHQL"},
}};

// The mutation declares both schemaText and schemaURL, but to_dict fills only schemaURL and
// config, so schemaText stays unset.
const char* const kImportMutation =
    "mutation import($schemaText: String, $schemaURL: String, $config: ApiSecUploadOptionsInput!) {\n"
    "  apisec_uploadApiTargetFromDefinition(\n"
    "    schemaText: $schemaText\n"
    "    schemaUrl: $schemaURL\n"
    "    config: $config\n"
    "  ) {\n"
    "    id\n"
    "    __typename\n"
    "  }\n"
    "}";

}  // namespace

bool is_apispec_link(std::string_view link) {
    for (const auto& [ending, type] : kEndings) {
        if (link.ends_with(ending)) return true;
    }
    return false;
}

std::string get_apispec_type(std::string_view link) {
    for (const auto& [ending, type] : kEndings) {
        if (link.ends_with(ending)) return std::string(type);
    }
    return "OPENAPI";
}

ApiSpecUploadPayload::ApiSpecUploadPayload(std::string schema_url_, utils::Json config_)
    : schema_url(std::move(schema_url_)), config(std::move(config_)), query(kImportMutation) {}

utils::Json ApiSpecUploadPayload::to_dict() const {
    utils::Json variables = utils::Json::object();
    variables["schemaURL"] = schema_url;
    variables["config"] = config;
    utils::Json body = utils::Json::object();
    body["operationName"] = operation_name;
    body["variables"] = std::move(variables);
    body["query"] = query;
    return body;
}

std::string ApiSpecUploadPayload::get_content() const { return utils::dumps(to_dict()); }

utils::Json upload_api_spec_link(const migrate::PlatformApi& api, const utils::Uuid& target_id,
                                 std::string_view base_url, std::string_view link) {
    utils::Json config = utils::Json::object();
    config["baseUrl"] = base_url;
    // The type comes from the link itself, so a link that is_apispec_link rejects is still
    // uploaded, as OPENAPI.
    config["type"] = get_apispec_type(link);
    config["remoteTargetId"] = target_id.str();
    ApiSpecUploadPayload payload{std::string(link), std::move(config)};
    return api.post(api.get_endpoint("graphql/upload?op=import"), std::nullopt, payload.get_content());
}

}  // namespace apihub
