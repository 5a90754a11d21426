#pragma once
// Readers of the named settings of the organisation's users and targets.
// Target settings are decrypted with each target's password, and two kinds of
// value are rewritten for the platform: the case-sensitivity mode "auto", and
// the API definition links into the installation's API hub, which become
// linked definitions at the platform's API hub service.
#include <string>
#include <string_view>

#include "dast/configuration.h"
#include "utils/db.h"
#include "utils/folder_stream.h"

namespace export_ {

// The port of the platform's API hub service; its host is a setting.
inline constexpr int APIHUB_SERVICE_PORT = 5000;

// The "allowed_domains" and "excluded_hours_id" settings of the owner user and
// of every user it owns, deleted users included.
utils::RecordStream<dast::ConfigurationEntry> read_system_config(utils::Connection& db,
                                                                 const utils::Uuid& organization_id);

// The linked-definition object of one link: `url` with its user information,
// host and port replaced by `service_host`:5000, `alias` "", `link_id` the
// path segment before a last segment "spec" (else null), `spec_type`
// "OpenApi3", `import_type` "Linked".
utils::Json transform_apihub_url(std::string_view url, std::string_view service_host);

// The linked definitions of the API hub links of a list of link texts; other
// links are dropped. With `apihub_db`, each alias is the linked API target's
// name (null when the link is unknown); a failing lookup leaves "". Fails with
// TypeError for an element that is not a text.
utils::Json transform_target_apispec_urls(const utils::Json& value, utils::Connection* apihub_db,
                                          std::string_view service_host);

// Every setting of every exported target, grouped by target id, decrypted
// with the target's password from `salt`. A "case_sensitive" value "auto"
// becomes "no"; an "import_apispec_urls" list becomes its linked definitions
// (a null value stays null; any other kind fails with ValueError naming the
// target). A secret that cannot be decrypted fails the sequence.
utils::RecordStream<dast::ConfigurationEntry> read_target_configuration(utils::Connection& db,
                                                                        utils::Connection* apihub_db,
                                                                        const utils::Uuid& organization_id,
                                                                        std::string_view salt,
                                                                        std::string_view service_host);

// The twins of the readers above, from an export folder's data tree. The
// values were decrypted at export, so `salt` is not used; `organization_id`
// filters nothing.
utils::FolderStream<dast::ConfigurationEntry> read_system_config_from_folder(const std::filesystem::path& folder,
                                                                             const utils::Uuid& organization_id);
utils::FolderStream<dast::ConfigurationEntry> read_target_configuration_from_folder(
    const std::filesystem::path& folder, const utils::Uuid& organization_id, std::string_view salt);

}  // namespace export_
