#pragma once
// The entries of a ZIP archive as the reference reader sees them.
#include <filesystem>
#include <string>
#include <vector>

#include "utils/json.h"

namespace test {

// One object per entry, in archive order: name, date_time, compress_type,
// file_size, sha256, zip64_central, zip64_local, and "text" for the entries
// named in `with_text`.
std::vector<utils::Json> zip_listing(const std::filesystem::path& archive,
                                     const std::vector<std::string>& with_text = {});

// The entry names, in archive order.
std::vector<std::string> entry_names(const std::filesystem::path& archive);

}  // namespace test
