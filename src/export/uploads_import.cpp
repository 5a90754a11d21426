/*
 * Holds the non-template helpers of upload and link import. It builds random version-4 UUIDs for
 * generated uploads. It derives an upload's object key from its owner, id and name extension. It
 * splits a target's stored links into specification links and generic links after checking that
 * the stored value is a list of texts. It also creates the temporary file that receives a target's
 * generic links.
 */
#include "export/uploads_import.h"

#include "apihub/spec_link_uploader.h"
#include "utils/crypto.h"
#include "utils/error.h"

namespace export_ {

utils::Uuid random_uuid4() {
    utils::Uuid id;
    utils::random_bytes(id.bytes.data(), id.bytes.size());
    // Forces the version nibble to 4 while keeping the low four random bits.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);
    // Forces the top two bits to 10, the RFC 4122 variant.
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
    return id;
}

std::string upload_extension(const std::optional<std::string>& name) {
    if (!name) return {};
    std::string_view base(*name);
    if (auto slash = base.rfind('/'); slash != std::string_view::npos) base.remove_prefix(slash + 1);
    std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return {};
    // A name whose part before the last dot is empty or only dots has no extension: ".env" and
    // "..x" give "", while "dir/report.tar.gz" gives ".gz" and "a." gives ".".
    if (base.substr(0, dot).find_first_not_of('.') == std::string_view::npos) return {};
    return std::string(base.substr(dot));
}

std::string upload_object_key(const utils::Uuid& owner_id, const utils::Uuid& upload_id, const std::string& extension) {
    return owner_id.str() + "/" + upload_id.str() + extension;
}

std::pair<std::vector<std::string>, std::vector<std::string>> categorize_links(const std::vector<std::string>& links) {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    for (const auto& link : links) {
        // Inventory links are dropped before the specification test, so they can never land in
        // either list.
        if (link.find("api/inventory/links") != std::string::npos) continue;
        (apihub::is_apispec_link(link) ? out.first : out.second).push_back(link);
    }
    return out;
}

std::vector<std::string> stored_links(const utils::Json& value) {
    // A null value is not an array and throws here as well; the link-container reader catches
    // this, logs it and skips the target.
    if (!value.is_array()) throw utils::ValueError("the stored link list is " + std::string(value.type_name()) + ", not a list");
    std::vector<std::string> links;
    for (const auto& link : value) {
        if (!link.is_string()) throw utils::ValueError("the stored link list holds a " + std::string(link.type_name()));
        links.push_back(link.get<std::string>());
    }
    return links;
}

utils::File create_link_file() {
    return utils::File::create_temp_beside(std::filesystem::temp_directory_path() / "qrv-generic-links.txt");
}

}  // namespace export_
