/*
 * Checks an export package. It opens the outer ZIP and counts its storage entries, extracts and
 * decrypts the inner data archive, unpacks it under a work folder, and reads each known data file
 * back through its reader. The per-file counts and the first problem are gathered into a Report.
 * readable_files is the registry that ties each data file to a counting function. read_back walks
 * that registry, then flags files under data that no entry names. inspect_package drives the whole
 * sequence and turns any std::exception into the report's problem, and print_report formats the
 * result as a table.
 */
#include "inspector/inspector.h"

#include <zip.h>

#include <iomanip>
#include <memory>
#include <set>

#include "export/agents.h"
#include "export/apihub_storage.h"
#include "export/apihub_tables.h"
#include "export/applications.h"
#include "export/auth.h"
#include "export/dast_configuration.h"
#include "export/dast_scans.h"
#include "export/dast_targets.h"
#include "export/dast_users.h"
#include "export/integrations.h"
#include "export/organization.h"
#include "export/resources.h"
#include "export/roles.h"
#include "export/settings.h"
#include "export/teams.h"
#include "export/uploads.h"
#include "export/user.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/hybrid_crypto.h"
#include "utils/json.h"

namespace inspector {
namespace {

namespace fs = std::filesystem;

// Records of a folder reader that takes the folder and an organisation id
// (which an export folder does not need: it holds one organisation).
template <class Stream>
std::size_t count_stream(Stream stream) {
    // The stream is taken by value and consumed. An error thrown by next() ends the count and
    // propagates to the caller.
    std::size_t count = 0;
    while (stream.next()) ++count;
    return count;
}

// Instantiated once for each reader named in readable_files. The reader gets a default-constructed
// Uuid as the organisation id.
template <auto Reader>
std::size_t count_records(const fs::path& folder) {
    return count_stream(Reader(folder, utils::Uuid{}));
}

// The non-blank lines of a data file that has no record type of its own,
// each parsed as JSON.
std::size_t count_json_lines(const fs::path& folder, const std::string& file) {
    utils::JsonlLines lines(utils::data_file(folder, file), {});
    std::size_t count = 0;
    while (lines.next()) ++count;
    return count;
}

// Captures the file name by value, so the returned function keeps its own copy after the argument
// is gone.
std::function<std::size_t(const fs::path&)> json_lines(std::string file) {
    return [file = std::move(file)](const fs::path& folder) { return count_json_lines(folder, file); };
}

// Settings count as a single record: 1 if a value was read, 0 otherwise.
std::size_t count_settings(const fs::path& folder) { return export_::read_settings_from_folder(folder) ? 1 : 0; }

// The document is parsed only to prove that it is valid JSON. Its content is discarded, and a
// valid file always counts as 1.
std::size_t count_json_document(const fs::path& file) {
    utils::parse_json(utils::read_file(file));
    return 1;
}

// Owns one ZIP archive opened for reading.
class ZipReader {
public:
    explicit ZipReader(const fs::path& path) {
        int error = 0;
        // ZIP_CHECKCONS asks libzip for extra consistency checks on open. On failure only the
        // integer code is filled, so it is wrapped in a zip_error_t to get text, and that struct
        // must be finalised after use.
        zip_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (zip_ == nullptr) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            std::string message = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw utils::OSError("Cannot open archive " + utils::quoted(path) + ": " + message);
        }
    }
    // Copying is deleted so that exactly one object closes the handle.
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    // zip_ is never null here, because the constructor throws instead of leaving it unset.
    ~ZipReader() { zip_discard(zip_); }

    zip_int64_t entries() const { return zip_get_num_entries(zip_, 0); }
    zip_stat_t stat(zip_int64_t index) const {
        zip_stat_t st;
        // A failed lookup throws, with the index in the message.
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0) fail("entry " + std::to_string(index));
        return st;
    }
    // Writes the entry's content to `target`; a damaged entry fails.
    void extract(zip_int64_t index, const fs::path& target) const {
        // The unique_ptr closes the entry on every exit, including when write or fail throws.
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0),
                                                               zip_fclose);
        if (!in) fail(stat(index).name);
        // Mode 0600 gives owner-only read and write.
        utils::File out = utils::File::create(target, 0600);
        char buffer[1 << 16];
        zip_int64_t n;
        while ((n = zip_fread(in.get(), buffer, sizeof buffer)) > 0) out.write(buffer, static_cast<std::size_t>(n));
        if (n < 0) fail(stat(index).name);
        out.close();
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        // zip_strerror reports the archive's last error, so a message reads "Cannot read entry 3:
        // ..." or names the entry.
        throw utils::OSError("Cannot read " + what + ": " + zip_strerror(zip_));
    }
    zip_t* zip_ = nullptr;
};

// The entry name as a path inside the extraction folder; names that could
// leave it are refused.
fs::path safe_entry_path(const std::string& name) {
    // lexically_normal folds "a/../../b" to "../b", so testing only the first part catches escapes
    // hidden mid-path; "a/../b" becomes "b" and passes. name.empty() is tested first, so
    // *path.begin() is never read on an empty path.
    fs::path path = fs::path(name).lexically_normal();
    if (name.empty() || path.is_absolute() || path.has_root_name() || *path.begin() == "..") {
        throw utils::ValueError("Unsafe entry name in the data archive: " + name);
    }
    return path;
}

// Creates the folders of `relative` below `base` one by one; `base` itself is
// never created, so once the work folder is removed nothing reappears.
void create_folders_below(const fs::path& base, const fs::path& relative) {
    // Example: base "w/export" with relative "data/dast" creates "w/export/data", then
    // "w/export/data/dast", skipping any that already exist.
    fs::path path = base;
    for (const auto& part : relative) {
        path /= part;
        if (!fs::is_directory(path)) fs::create_directory(path);
    }
}

void extract_all(const ZipReader& zip, const fs::path& folder) {
    // Entries are handled in archive order. Parent folders are made for each file, so an archive
    // need not list folder entries before their files.
    for (zip_int64_t i = 0; i < zip.entries(); ++i) {
        std::string name = zip.stat(i).name;
        fs::path entry = safe_entry_path(name);
        // A trailing "/" marks a folder entry by ZIP convention. safe_entry_path has already
        // refused an empty name, so back() always has a character to read.
        if (name.back() == '/') {
            create_folders_below(folder, entry);
            continue;
        }
        create_folders_below(folder, entry.parent_path());
        zip.extract(i, folder / entry);
    }
}

// Reads every file under `folder`/data: registered ones through their
// readers, others reported as having none.
void read_back(const fs::path& folder, Report& report) {
    std::set<std::string> registered;
    // Only the first problem is kept. The report names the earliest failure in registry order,
    // then the earliest file without a reader.
    auto note = [&](const std::string& problem) {
        if (!report.problem) report.problem = problem;
    };
    for (const auto& entry : readable_files()) {
        registered.insert(entry.file);
        FileReport file{entry.service, entry.file, std::nullopt, "ok"};
        // A missing file still gets a row, and the loop goes on so that every registry entry
        // appears in the report.
        if (!fs::is_regular_file(folder / "data" / entry.file)) {
            file.status = entry.optional ? "absent" : "missing";
            if (!entry.optional) note("File missing: data/" + entry.file);
        } else {
            try {
                // The counting function gets the export root, not data; readers locate their own
                // files below it.
                file.records = entry.count(folder);
            } catch (const utils::Error& e) {
                file.status = "failed";
                note(e.what());
            }
        }
        report.files.push_back(std::move(file));
    }
    std::error_code ec;
    // The error_code overload means a missing data folder throws nothing; the loop simply does not
    // run.
    for (auto it = fs::recursive_directory_iterator(folder / "data", ec); !ec && it != fs::end(it); ++it) {
        if (!it->is_regular_file()) continue;
        // generic_string uses "/" separators, so the path matches registry names such as
        // "dast/agents.jsonl" on any platform.
        std::string file = it->path().lexically_relative(folder / "data").generic_string();
        if (registered.count(file) != 0) continue;
        // A file directly under data, such as "notes.txt", has no "/"; find returns npos and the
        // whole name becomes the service.
        std::string service = file.substr(0, file.find('/'));
        report.files.push_back({service, file, std::nullopt, "no reader"});
        note("No reader for data/" + file);
    }
}

}  // namespace

// Registry order is the order of the report rows. Only the sso_setting entry passes the fourth
// member as true, so its absence is reported as "absent" rather than as a problem.
const std::vector<ReadableFile>& readable_files() {
    using namespace export_;
    static const std::vector<ReadableFile> files = {
        {"settings", "settings/settings.jsonl", count_settings},
        {"settings", "settings/license_info.json",
         [](const fs::path& f) { return count_json_document(f / "data/settings/license_info.json"); }},
        {"apihub", "apihub/api_targets.jsonl", count_records<read_apihub_api_targets_from_folder>},
        {"apihub", "apihub/api_definitions.jsonl", count_records<read_apihub_api_definitions_from_folder>},
        {"apihub", "apihub/api_operations.jsonl", count_records<read_apihub_api_operations_from_folder>},
        {"apihub", "apihub/api_target_links.jsonl", count_records<read_apihub_api_target_links_from_folder>},
        {"apihub", "apihub/importer_configs.jsonl", count_records<read_apihub_importer_configs_from_folder>},
        {"apihub", "apihub/tenant_settings.jsonl", count_records<read_apihub_tenant_settings_from_folder>},
        {"apihub", "apihub/agent_jobs.jsonl", count_records<read_apihub_agent_jobs_from_folder>},
        {"apihub", "apihub/agent_job_logs.jsonl", count_records<read_apihub_agent_job_logs_from_folder>},
        {"apihub", "apihub/api_definition_storage_count.dat",
         [](const fs::path& f) {
             // The number stored in the count file is itself reported as the record count.
             return static_cast<std::size_t>(get_api_definition_count_from_folder(f, utils::Uuid{}));
         }},
        {"apihub", "apihub/api_definition_storage.jsonl",
         count_records<read_apihub_api_definition_storage_from_folder>},
        {"qrv_integrations", "qrv_integrations/integrations.jsonl", count_records<read_issue_trackers_from_folder>},
        {"identity", "identity/organization.jsonl",
         [](const fs::path& f) { return (read_organizations_from_folder(f, utils::Uuid{}), std::size_t{1}); }},
        {"identity", "identity/organization_users.jsonl", count_records<read_user_organizations_from_folder>},
        // The origin is made from the folder itself; its file is checked as JSON.
        {"identity", "identity/organization_origin.jsonl", json_lines("identity/organization_origin.jsonl")},
        {"identity", "identity/users.jsonl",
         [](const fs::path& f) { return count_stream(read_users_from_folder(f, utils::Uuid{}, false, false, "")); }},
        {"identity", "identity/sso_setting.jsonl",
         [](const fs::path& f) { return get_sso_from_folder(f, utils::Uuid{}, "") ? std::size_t{1} : 0; }, true},
        {"identity", "identity/teams.jsonl", count_records<read_teams_from_folder>},
        {"identity", "identity/user_teams.jsonl", count_records<read_user_teams_from_folder>},
        {"identity", "identity/roles.jsonl", count_records<read_custom_roles_from_folder>},
        {"identity", "identity/collection_resources.jsonl", count_records<read_collection_resources_from_folder>},
        {"identity", "identity/target_resources.jsonl", count_records<read_target_resources_from_folder>},
        {"identity", "identity/owner_resources.jsonl", json_lines("identity/owner_resources.jsonl")},
        {"identity", "identity/user_roles.jsonl", count_records<read_user_roles_from_folder>},
        {"identity", "identity/team_roles.jsonl", count_records<read_team_roles_from_folder>},
        {"inventory", "inventory/collections.jsonl", count_records<read_collection_from_folder>},
        {"inventory", "inventory/fqdn_registrations.jsonl", count_records<read_fqdn_registration_from_folder>},
        {"inventory", "inventory/assets.jsonl", count_records<read_target_and_application_asset_from_folder>},
        {"inventory", "inventory/scan_schedule_stats.jsonl", count_records<read_scan_schedule_stats_from_folder>},
        {"dast", "dast/users.jsonl",
         [](const fs::path& f) { return count_stream(read_dast_users_from_folder(f, utils::Uuid{}, false)); }},
        {"dast", "dast/agents.jsonl", count_records<read_agents_from_folder>},
        {"dast", "dast/targets.jsonl", count_records<read_dast_targets_from_folder>},
        {"dast", "dast/allowed_targets.jsonl", count_records<read_allowed_targets_from_folder>},
        {"dast", "dast/config_overrides.jsonl", json_lines("dast/config_overrides.jsonl")},
        {"dast", "dast/excluded_hours.jsonl", json_lines("dast/excluded_hours.jsonl")},
        {"dast", "dast/wafs.jsonl", json_lines("dast/wafs.jsonl")},
        {"dast", "dast/agent_tokens.jsonl", json_lines("dast/agent_tokens.jsonl")},
        {"dast", "dast/scanning_profiles.jsonl", count_records<read_scanning_profiles_from_folder>},
        {"dast", "dast/scans.jsonl", count_records<read_dast_scans_from_folder>},
        {"dast", "dast/system_configs.jsonl", count_records<read_system_config_from_folder>},
        {"dast", "dast/target_configurations.jsonl",
         [](const fs::path& f) { return count_stream(read_target_configuration_from_folder(f, utils::Uuid{}, "")); }},
        {"dast", "dast/uploads.jsonl", count_records<read_upload_entries_from_folder>},
        // The link entries and their lists, without writing the links to
        // temporary files as the link containers would.
        {"dast", "dast/links.jsonl",
         [](const fs::path& f) {
             // The loop ends when next() returns an empty result. Each entry's links are
             // categorised and discarded, so a malformed entry throws and stops the count.
             auto entries = read_link_entries_from_folder(f);
             std::size_t count = 0;
             for (; auto entry = entries.next(); ++count) categorize_links(stored_links(entry->value));
             return count;
         }},
    };
    return files;
}

// The steps must run in this order: scan the package, extract the data entry, decrypt it, unpack
// it, then read it back. If a step throws, the files made so far stay in work_folder.
Report inspect_package(const fs::path& package, const fs::path& private_key, const fs::path& work_folder) {
    Report report;
    try {
        ZipReader zip(package);
        std::optional<zip_int64_t> data_entry;
        for (zip_int64_t i = 0; i < zip.entries(); ++i) {
            zip_stat_t st = zip.stat(i);
            // The data entry is recognised only by this exact name at the package root. Every
            // other non-folder entry counts as storage.
            if (std::string(st.name) == "data.zip.encrypted") {
                data_entry = i;
            } else if (std::string(st.name).back() != '/') {
                ++report.storage_entries;
                // zip_stat's size is the uncompressed size, so storage_bytes sums the unpacked
                // sizes.
                report.storage_bytes += st.size;
            }
        }
        // Thrown and caught below, this becomes the problem of a report with an empty file list.
        if (!data_entry) throw utils::ValueError("File missing: data.zip.encrypted");
        zip.extract(*data_entry, work_folder / "data.zip.encrypted");
        utils::decrypt_file_with_private_key(work_folder / "data.zip.encrypted", work_folder / "data.zip", private_key);
        fs::remove(work_folder / "data.zip.encrypted");
        // Created here because create_folders_below never creates its base.
        fs::create_directory(work_folder / "export");
        // The temporary ZipReader lives until the end of this full expression, so data.zip is
        // closed before the next line removes it.
        extract_all(ZipReader(work_folder / "data.zip"), work_folder / "export");
        fs::remove(work_folder / "data.zip");
        read_back(work_folder / "export", report);
    } catch (const std::exception& e) {
        // A problem already noted by read_back is kept in preference to the exception's message.
        if (!report.problem) report.problem = e.what();
    }
    return report;
}

void print_report(std::ostream& out, const Report& report) {
    // std::left persists on the stream, but setw applies only to the next output, so it is
    // repeated for each column. Example: "dast" is padded to 18 characters. The Records column is
    // left unpadded.
    out << std::left << std::setw(18) << "Service" << std::setw(42) << "File" << "Records" << '\n';
    for (const auto& file : report.files) {
        out << std::setw(18) << file.service << std::setw(42) << file.file;
        // Every row whose counting succeeded has a count, so the status "ok" is never printed.
        // Only absent, missing, failed or no reader rows show their status.
        if (file.records) {
            out << *file.records;
        } else {
            out << file.status;
        }
        out << '\n';
    }
    out << "Storage entries: " << report.storage_entries << " (" << report.storage_bytes << " bytes)\n";
    // Prints "none" when no problem was recorded.
    out << "First problem: " << report.problem.value_or("none") << '\n';
}

}  // namespace inspector
