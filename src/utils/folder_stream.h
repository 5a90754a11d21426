#pragma once
// Reading an export folder back: a lazy sequence of records from one JSON
// Lines file of the data tree, one record per line. The file is opened when
// the sequence is first advanced and closed when it ends or is dropped.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "utils/migration_decoder.h"

namespace utils {

// What a reader does beyond reading every non-blank line as a record.
struct FolderFileOptions {
    bool missing_is_empty = false;  // a missing file yields nothing instead of failing
    bool skip_blank = true;         // false: a blank line fails like any line that is not JSON
    bool first_line_only = false;   // only the first line is read
    bool members_must_name_fields = false;  // a member naming no field fails the line
};

// Owns one open JSON Lines file; yields each line's parsed object with its
// line number. Failures name the file and the line.
class JsonlLines {
public:
    JsonlLines(std::filesystem::path path, FolderFileOptions options);
    // The next line's JSON value, or absent at the end.
    std::optional<Json> next();
    std::size_t line_number() const { return line_number_; }
    const std::filesystem::path& path() const { return path_; }
    // A ValueError "{file}, line {n}: {message}".
    [[noreturn]] void fail(const std::string& message) const;

private:
    std::filesystem::path path_;
    FolderFileOptions options_;
    std::unique_ptr<std::ifstream> file_;  // open between the first line and the end
    std::size_t line_number_ = 0;
    bool done_ = false;
};

// True when `line` holds nothing but ASCII white space.
bool is_blank(std::string_view line);

// `folder`/data/`file`, `file` naming the service folder too ("apihub/x.jsonl").
std::filesystem::path data_file(const std::filesystem::path& folder, std::string_view file);

// Fails unless every member of `object` names a field of the record.
void require_known_members(const Json& object, const std::vector<FieldInfo>& fields);

// A lazy sequence of records of type T, made from each line's JSON value by
// `make` (by default: the record decoded field by field).
template <class T>
class FolderStream {
public:
    using value_type = T;
    using Maker = std::function<T(const Json&)>;
    FolderStream(std::filesystem::path path, FolderFileOptions options, Maker make)
        : lines_(std::move(path), options), options_(options), make_(std::move(make)) {}

    std::optional<T> next() {
        auto line = lines_.next();
        if (!line) return std::nullopt;
        try {
            if constexpr (Record<T>) {
                if (options_.members_must_name_fields) require_known_members(*line, fields_of<T>());
            }
            return make_(*line);
        } catch (const Error& e) {
            lines_.fail(e.what());
        }
    }

private:
    JsonlLines lines_;
    FolderFileOptions options_;
    Maker make_;
};

// The twin of a database reader: records of type T from `file` of the export
// folder's data tree, each line decoded as a T unless `make` says otherwise.
template <class T>
FolderStream<T> read_records_from_folder(const std::filesystem::path& folder, std::string_view file,
                                         FolderFileOptions options = {},
                                         typename FolderStream<T>::Maker make = MigrationDecoder::decode_to_dataclass<T>) {
    return FolderStream<T>(data_file(folder, file), options, std::move(make));
}

// The first record of the file, or absent when there is none.
template <class T>
std::optional<T> read_one_from_folder(const std::filesystem::path& folder, std::string_view file,
                                      FolderFileOptions options = {},
                                      typename FolderStream<T>::Maker make = MigrationDecoder::decode_to_dataclass<T>) {
    options.first_line_only = true;
    return read_records_from_folder<T>(folder, file, options, std::move(make)).next();
}

// The first line of the file as written, or absent when the file is empty;
// a missing file fails.
std::optional<std::string> read_first_line_from_folder(const std::filesystem::path& folder, std::string_view file);

// For lines that bundle several records: the member `name` of a line decoded
// as a T; a missing member fails.
template <class T>
T decode_member(const Json& object, std::string_view name) {
    auto it = object.is_object() ? object.find(std::string(name)) : object.end();
    if (it == object.end()) throw ValueError("missing member '" + std::string(name) + "'");
    try {
        return decode<T>(*it);
    } catch (const ValueError& e) {
        throw ValueError("member '" + std::string(name) + "': " + e.what());
    }
}

// The member `name` decoded as a T, or absent when it is missing, null or
// empty ({}, [] or "").
template <class T>
std::optional<T> decode_member_if_present(const Json& object, std::string_view name) {
    auto it = object.is_object() ? object.find(std::string(name)) : object.end();
    bool empty = it == object.end() || it->is_null() || ((it->is_object() || it->is_array()) && it->empty()) ||
                 (it->is_string() && it->template get_ref<const std::string&>().empty());
    if (empty) return std::nullopt;
    return decode_member<T>(object, name);
}

}  // namespace utils
