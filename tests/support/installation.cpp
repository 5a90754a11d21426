#include "support/installation.h"

namespace test {

// Builds a scanner installation inside a temporary folder. The constructor writes the settings
// file, writes a licence carrying license_key, and creates the storage targets folder. Tests can
// call write_settings, write_license or add_file again to overwrite these files. add_file is the
// single writer and creates any missing parent folders first.
Installation::Installation(const utils::ConnectionParams& db) {
    write_settings(db);
    // The licence JSON is built by concatenation, so license_key must contain no character that
    // JSON would need escaped.
    write_license(std::string(R"({"major_version": 25, "minor_version": 11, "build_number": 251107123, )") +
                  R"("info": {"license_key": ")" + license_key + R"(", "holder": "Example Org"}})");
    std::filesystem::create_directories(storage() / "targets");
}

void Installation::write_settings(const utils::ConnectionParams& db, const std::string& extra) {
    // Values are written raw into key=value lines, so a value holding a newline would split its
    // line; `extra` goes last and needs its own line ends.
    add_file("quorvel/kpl.ini",
             "[storage]\nbase_storage=" + storage().string() +
                 "\n[databases]\n"
                 "databases.connections.master.connection.host=" + db.host +
                 "\ndatabases.connections.master.connection.port=" + db.port +
                 "\ndatabases.connections.master.connection.user=" + db.user +
                 "\ndatabases.connections.master.connection.password=" + db.password +
                 "\ndatabases.connections.master.connection.db=" + db.dbname +
                 "\ntarget_secret_salt=target-salt-for-tests\nuploads_salt=uploads-salt-for-tests\n" + extra);
}

void Installation::write_license(const std::string& json) { add_file("quorvel/shared/license/license_info.json", json); }

void Installation::add_file(const std::filesystem::path& relative, const std::string& content) {
    // Missing parent folders are created first, so any relative path below the root can be
    // written.
    std::filesystem::create_directories((root() / relative).parent_path());
    utils::write_file(root() / relative, content);
}

}  // namespace test
