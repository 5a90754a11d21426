/*
 * Runs the console export session from banner to closing prompt: it finds a settings file (the
 * default one, or a path the operator types), requires the installed version to match exactly,
 * tests the database connection and asks for the target platform. After begin_work it prepares the
 * key, makes a temporary folder, exports the data while DeflateAhead compresses each file, then
 * zips, encrypts and packages the result and opens the folder. Every step first stores its name in
 * `step`, so the failure report names the step that raised. An interrupt is handled by removing
 * the temporary folder and exiting with 128 plus the signal number; any other failure is reported
 * and still reaches the closing prompt.
 */
#include "exporter/session.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <optional>

#include "exporter/export_data.h"
#include "exporter/interrupt.h"
#include "exporter/package.h"
#include "exporter/version.h"
#include "utils/db.h"
#include "utils/deflate.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/log.h"
#include "utils/stop.h"

// The process environment, handed unchanged to posix_spawn in open_folder_in_explorer so the
// opened program sees the same PATH and desktop variables.
extern char** environ;

namespace exporter {
namespace {

namespace fs = std::filesystem;
using utils::say;

// Width of the rule lines and of the field that centred() pads to.
constexpr std::size_t banner_width = 60;

// Splits the padding with the odd space on the right: "Quorvel Data Exporter" has 21 characters,
// so pad is 39, giving 19 spaces before and 20 after; text of 60 characters or more gets no
// padding.
std::string centred(std::string_view text) {
    std::size_t pad = text.size() < banner_width ? banner_width - text.size() : 0;
    return std::string(pad / 2, ' ') + std::string(text) + std::string(pad - pad / 2, ' ');
}

// Prints a prompt and reads one line of answer.
std::string ask(std::string_view prompt) {
    std::cout << prompt << std::flush;
    std::string answer;
    // End of input raises instead of returning an empty answer, so a closed stdin cannot spin
    // forever in get_target_environment's retry loop.
    if (!std::getline(std::cin, answer)) throw utils::EOFError("EOF when reading a line");
    return answer;
}

// Trims ASCII blanks at both ends: "  2\r\n" becomes "2", and an all-blank text becomes empty.
std::string strip(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// uname's sysname (for example "Linux" or "Darwin"); "Unknown" only when uname fails.
std::string os_name() {
    utsname u{};
    return uname(&u) == 0 ? u.sysname : "Unknown";
}

// The default file is tried first; read_settings has already printed why it failed before the
// prompt appears. Quote characters are dropped anywhere in the answer, not only at its ends, and
// trimming happens before that, so "'/x/a.ini'" becomes /x/a.ini but "' /x/a.ini'" keeps its
// leading space.
Settings obtain_settings(const fs::path& default_settings) {
    if (auto s = read_settings(default_settings)) return *s;
    say();
    std::string user_input;
    for (char c : strip(ask("Please enter the full path to your settings file: "))) {
        if (c != '"' && c != '\'') user_input.push_back(c);
    }
    std::error_code ec;
    // The error_code overload makes an unreadable path count as invalid instead of throwing a
    // filesystem_error.
    if (!fs::is_regular_file(user_input, ec)) {
        say("[LOG] Critical: The path '" + user_input + "' is invalid.");
        throw utils::Error("Settings file not found!");
    }
    // Still checked: read_settings repeats the file test, and a missing required key raises
    // KeyError from inside it rather than yielding an empty result.
    auto s = read_settings(user_input);
    if (!s) {
        say("[CRITICAL]The path '" + user_input + "' is invalid.");
        throw utils::Error("Invalid Settings!");
    }
    return *s;
}

// Renders licence values the way they are compared: strings unquoted, booleans as True/False, null
// as None, anything else through dumps, so the number 11 becomes "11".
std::string plain_text(const utils::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return "None";
    return utils::dumps(value);
}

// Compared as text, so any difference, a newer version included, stops the session before the
// database is touched.
void check_version(const Settings& settings) {
    std::string version = installed_version(settings);
    if (version != LATEST_QUORVEL_VERSION) {
        say("[WARNING] Your Quorvel version (" + version +
            ") is older than the latest version. Please upgrade to the latest version!");
        throw utils::Error("Unsupported version!");
    }
}

// Only the name printed before the message; a utils::Error supplies its own kind, and unknown
// exception types fall back to RuntimeError.
const char* failure_kind(const std::exception& e) {
    if (auto* error = dynamic_cast<const utils::Error*>(&e)) return error->kind();
    if (dynamic_cast<const fs::filesystem_error*>(&e)) return "OSError";
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
    return "RuntimeError";
}

void write_trace(const std::exception& e, std::string_view step) {
    // Flushing stdout first keeps the earlier progress lines ahead of the trace when both streams
    // share one terminal.
    std::cout.flush();
    std::cerr << "Failure trace (most recent step last):\n"
              << "  export session, step: " << step << "\n"
              << failure_kind(e) << ": " << e.what() << std::endl;
}

void report_failure(const std::exception& e, std::string_view step) {
    say(std::string(banner_width, '-'));
    say("AN ERROR OCCURRED:");
    write_trace(e, step);
    say(std::string(banner_width, '-'));
}

}  // namespace

void print_header() {
    say(std::string(banner_width, '='));
    say(centred("Quorvel Data Exporter"));
    say(centred("Version " + std::string(VERSION)));
    say(std::string(banner_width, '='));
    say("[INFO] System OS: " + os_name());
    say("[INFO] Status: Initializing migration environment...");
}

// Keys are read in this order and joined with dots: {"major_version": 25, "minor_version": 11,
// "build_number": 251107123} gives "25.11.251107123". A non-object file or a missing key raises
// KeyError naming the first key not found.
std::string installed_version(const Settings& settings) {
    utils::Json info = read_license_info(settings);
    std::string version;
    for (const char* key : {"major_version", "minor_version", "build_number"}) {
        if (!info.is_object() || !info.contains(key)) throw utils::KeyError(key);
        version += (version.empty() ? "" : ".") + plain_text(info[key]);
    }
    return version;
}

void test_db_connection(const Settings& settings) {
    say("[INFO] Testing connection to database: " + settings.db_name + " on " + settings.db_host + "...");
    try {
        // The connection is a temporary destroyed at the end of the statement; only the ability to
        // open it is tested, with a timeout of 5.
        utils::Connection::open(settings.connection(5));
    } catch (const utils::DatabaseError&) {
        say();
        say(std::string(30, '!'));
        say("[ERROR] Database connection failed!");
        // Rethrown after the banner so run_session reports it under "database connection test".
        throw;
    }
    say("[INFO] Database connection established successfully.");
}

std::string get_target_environment() {
    say();
    say("Where will this data be imported?");
    say("1. Dravona Platform on-premises (self-hosted)");
    say("2. Dravona Platform (cloud/on-demand)");
    // Repeats until the trimmed answer is exactly "1" or "2"; " 2 " is accepted, "2." is not.
    for (;;) {
        say();
        std::string choice = strip(ask("Select target platform (1/2): "));
        if (choice == "1") {
            say("[INFO] Data will be exported for Dravona Platform on-premise");
            return "onpremise";
        }
        if (choice == "2") {
            say("[INFO] Data will be exported for Dravona Platform ");
            return "ondemand";
        }
        say("Please enter 1 or 2");
    }
}

void open_folder_in_explorer(const fs::path& folder_path) {
#if defined(__APPLE__)
    const char* program = "open";
#else
    const char* program = "xdg-open";
#endif
    // The program must exist on the search path; its exit status is ignored.
    std::optional<fs::path> found;
    // With PATH unset the search sees one empty entry, finds nothing and the function returns
    // without opening anything.
    const char* path_env = std::getenv("PATH");
    std::string_view dirs = path_env ? path_env : "";
    while (!found) {
        auto colon = dirs.find(':');
        fs::path candidate = fs::path(std::string(dirs.substr(0, colon))) / program;
        // An empty PATH entry yields a bare program name with no parent, which is skipped rather
        // than looked up in the current directory.
        if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0) found = candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    if (!found) return;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    // The child starts with an empty signal mask, whatever signals this thread has blocked.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    std::string program_path = found->string(), folder = folder_path.string();
    char* argv[] = {program_path.data(), folder.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program_path.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw utils::OSError("Cannot run '" + program_path + "': " + std::strerror(rc));
    int status = 0;
    // Retried on EINTR so an arriving signal cannot end the wait early; the child's exit status is
    // not examined.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

int run_session(const fs::path& default_settings) {
    std::string_view step = "banner";
    // Optional so the handler can tell whether a temporary folder was ever made.
    std::optional<utils::TempDir> temp;
    print_header();
    try {
        step = "settings";
        Settings settings = obtain_settings(default_settings);
        step = "version check";
        check_version(settings);
        step = "database connection test";
        test_db_connection(settings);
        step = "target platform";
        std::string target = get_target_environment();
        step = "key preparation";
        begin_work();  // from here an interrupt stops the work and this thread cleans up (exporter/interrupt.h)
        fs::path public_key = get_public_key(target);
        step = "temporary folder";
        temp.emplace("quorvel-export-");
        // Checks for an interrupt that arrived during key preparation before the long export
        // starts.
        utils::throw_if_stopped();
        fs::path data, archive;
        {
            // Each data file is deflated on another core as soon as it is written.
            utils::DeflateAhead deflated(temp->path() / "deflated", DATA_DEFLATE_LEVEL);
            step = "data export";
            data = export_data(settings, temp->path(), target);
            step = "archiving";
            archive = archive_export(temp->path(), data, &deflated);
        }
        // The plain data tree is removed once zipped; the archive itself is deleted later by
        // encrypt_archive.
        fs::remove_all(data);
        step = "encryption";
        fs::path encrypted = encrypt_archive(archive, public_key);
        step = "final package";
        fs::path package = make_final_package(temp->path(), encrypted, settings.base_storage);
        finish_work(package);
        say("[SUCCESS] Data export completed successfully!");
        say("[SUCCESS] Final archive created: " + fs::absolute(package).string());
        step = "opening the output folder";
        open_folder_in_explorer(temp->path());
        // Reached only when every step succeeded; a failure goes to the handler, which calls
        // remove() instead.
        temp->release();
    } catch (const std::exception& e) {
        begin_work();  // signals now wait for the clean-up below
        fs::path folder = temp ? temp->path() : fs::path();
        // True when no temporary folder existed, so the report does not claim a leftover folder.
        bool removed = !temp || temp->remove();
        if (int signal = end_work()) {
            std::cout.flush();
            std::cerr << "\n" << interruption_report(folder, removed) << std::endl;
            // Exits without the closing prompt; a SIGINT (signal 2) gives status 130.
            return 128 + signal;
        }
        // A plain failure falls through to the closing prompt and the session still returns 0.
        report_failure(e, step);
    }
    say();
    say();
    try {
        ask("Press Enter to close this window...");
    } catch (const utils::EOFError& e) {
        write_trace(e, "closing prompt");
        return 1;
    }
    return 0;
}

}  // namespace exporter
