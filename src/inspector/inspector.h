#pragma once
// The package inspector: decrypts the data archive of a migration package
// into a private temporary folder, reads every file of the data tree back
// through the export folder readers and reports what it found.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace inspector {

// One readable file of the data tree: its service, its path under `data` and
// the reader that counts its records in an export folder.
struct ReadableFile {
    std::string service;
    std::string file;
    std::function<std::size_t(const std::filesystem::path& export_folder)> count;
    bool optional = false;  // the export writes it only for some installations
};

// Every file the inspector can read back.
const std::vector<ReadableFile>& readable_files();

struct FileReport {
    std::string service;
    std::string file;
    std::optional<std::size_t> records;  // absent when the file is missing or fails
    std::string status;                   // "ok", "missing", "absent", "failed" or "no reader"
};

struct Report {
    std::vector<FileReport> files;
    std::size_t storage_entries = 0;
    std::uint64_t storage_bytes = 0;
    std::optional<std::string> problem;  // the first problem found
};

// Inspects `package` with the PEM private key at `private_key`, working in
// `work_folder` (which must be private to the caller); never throws for a
// bad package: the failure becomes the report's problem.
Report inspect_package(const std::filesystem::path& package, const std::filesystem::path& private_key,
                       const std::filesystem::path& work_folder);

// The report as the table the program prints.
void print_report(std::ostream& out, const Report& report);

}  // namespace inspector
