/*
 * Gets one organisation's stored API definition records and their count, either from the apihub
 * tables of a database or from an export folder's files.
 */
#include "export/apihub_storage.h"

#include "export/apihub_tables.h"

#include <charconv>
#include <fstream>

#include "utils/fs.h"

namespace export_ {

utils::RecordStream<apihub::ApihubApiDefinitionStorage> read_apihub_api_definition_storage(
    utils::Connection& db, const utils::Uuid& organization_id) {
    return read_tenant_rows<apihub::ApihubApiDefinitionStorage>(
        db, "apihub_api_definition_storage",
        {"id", "tenant_id", "api_target_id", "api_definition_id", "type", "timestamp", "version", "fileReference",
         "format"},
        organization_id);
}

std::int64_t get_api_definition_count(utils::Connection& db, const utils::Uuid& organization_id) {
    // Counts rows with tenant_id bound as $1, on the same table that the record reader streams.
    auto result = db.exec("SELECT count(*) FROM " + utils::qualified_name("apihub", "apihub_api_definition_storage") +
                              " WHERE " + utils::quote_ident("tenant_id") + " = $1",
                          {organization_id});
    // count(*) without GROUP BY normally yields exactly one row, so an empty result is treated as
    // an error rather than as zero.
    if (result.rows() == 0) {
        throw utils::Error("Failed to get API definition count for organization " + organization_id.str());
    }
    return utils::Row(result, 0).get<std::int64_t>(0);
}

utils::FolderStream<apihub::ApihubApiDefinitionStorage> read_apihub_api_definition_storage_from_folder(
    const std::filesystem::path& folder, const utils::Uuid&) {
    // With missing_is_empty, an export that lacks this file gives an empty stream.
    return utils::read_records_from_folder<apihub::ApihubApiDefinitionStorage>(
        folder, "apihub/api_definition_storage.jsonl", {.missing_is_empty = true});
}

std::int64_t get_api_definition_count_from_folder(const std::filesystem::path& folder, const utils::Uuid&) {
    auto path = utils::data_file(folder, "apihub/api_definition_storage_count.dat");
    std::ifstream file(path, std::ios::binary);
    // A count file that is missing or cannot be opened counts as zero definitions.
    if (!file) return 0;
    std::string line;
    std::getline(file, line);
    auto first = line.find_first_not_of(" \t\r\n\v\f");
    auto last = line.find_last_not_of(" \t\r\n\v\f");
    // Trims the first line. A line of only whitespace, or an empty file, leaves no digits and ends
    // in the error below.
    std::string_view digits = first == std::string::npos ? "" : std::string_view(line).substr(first, last - first + 1);
    std::int64_t count = 0;
    // from_chars rejects a leading plus, so one is skipped: " +42" parses as 42.
    auto begin = digits.data() + (!digits.empty() && digits[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(begin, digits.data() + digits.size(), count);
    // Any leftover character, as in 4x2, or a value beyond the int64 range fails here.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        throw utils::ValueError("invalid literal for int() with base 10: '" + std::string(digits) + "' in " +
                                utils::quoted(path));
    }
    return count;
}

}  // namespace export_
