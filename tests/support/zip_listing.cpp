/*
 * Reads the listing of a ZIP archive made by the Python reference script. The script prints one
 * JSON object per line. entry_names keeps only the "name" of each object.
 */
#include "support/zip_listing.h"

#include <sstream>

#include "support/process.h"

namespace test {

std::vector<utils::Json> zip_listing(const std::filesystem::path& archive, const std::vector<std::string>& with_text) {
    std::vector<std::string> args{archive.string()};
    args.insert(args.end(), with_text.begin(), with_text.end());
    std::istringstream lines(run_reference_script("zip_listing.py", args));
    std::vector<utils::Json> entries;
    for (std::string line; std::getline(lines, line);) {
        // Blank lines are skipped, including one that could follow the last entry.
        if (!line.empty()) entries.push_back(utils::parse_json(line));
    }
    return entries;
}

std::vector<std::string> entry_names(const std::filesystem::path& archive) {
    std::vector<std::string> names;
    for (const auto& entry : zip_listing(archive)) names.push_back(entry["name"]);
    return names;
}

}  // namespace test
