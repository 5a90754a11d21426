#pragma once
// A scanner installation in a temporary folder: settings file, licence file
// and storage folders, pointing at a test database.
#include <filesystem>
#include <string>

#include "utils/db.h"
#include "utils/fs.h"

namespace test {

class Installation {
public:
    // `root/quorvel/kpl.ini`, `root/quorvel/shared/license/license_info.json`,
    // storage at `root/storage` (targets inside) and `root/apihub` beside it.
    explicit Installation(const utils::ConnectionParams& db);

    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path settings_file() const { return root() / "quorvel" / "kpl.ini"; }
    std::filesystem::path license_file() const { return root() / "quorvel" / "shared" / "license" / "license_info.json"; }
    std::filesystem::path storage() const { return root() / "storage"; }

    // Rewrites the settings file; `extra` lines are appended.
    void write_settings(const utils::ConnectionParams& db, const std::string& extra = {});
    void write_license(const std::string& json);
    // Writes a file below the root, creating folders.
    void add_file(const std::filesystem::path& relative, const std::string& content);

    static constexpr const char* license_key = "LK-0000-EXAMPLE-1111";

private:
    utils::TempDir dir_{"qrv-install-"};
};

}  // namespace test
