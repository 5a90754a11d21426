/*
 * Reads a JSON Lines file of an export folder one line at a time. The file opens lazily on the
 * first `next()`, and each parse failure is rethrown with the file and line number. The file also
 * holds the helpers the templated readers use: building the data path, spotting blank lines and
 * checking object members against a record's fields.
 */
#include "utils/folder_stream.h"

#include "utils/error.h"
#include "utils/fs.h"

namespace utils {

JsonlLines::JsonlLines(std::filesystem::path path, FolderFileOptions options)
    : path_(std::move(path)), options_(options) {}

void JsonlLines::fail(const std::string& message) const {
    throw ValueError(quoted(path_) + ", line " + std::to_string(line_number_) + ": " + message);
}

std::optional<Json> JsonlLines::next() {
    if (done_) return std::nullopt;
    if (!file_) {
        std::error_code ec;
        // A missing path, or one that is a folder, ends the sequence at once. done_ is set before
        // the throw, so a later call returns absent instead of failing again.
        if (!std::filesystem::is_regular_file(path_, ec)) {
            done_ = true;
            if (options_.missing_is_empty) return std::nullopt;
            throw OSError("No such file: " + quoted(path_));
        }
        file_ = std::make_unique<std::ifstream>(path_, std::ios::binary);
        if (!*file_) throw OSError("Cannot open " + quoted(path_));
    }
    std::string line;
    while (true) {
        // done_ may already be set by first_line_only on the previous line, which ends the
        // sequence after one line.
        if (done_ || !std::getline(*file_, line)) {
            if (file_->bad()) throw OSError("Cannot read " + quoted(path_));
            done_ = true;
            file_.reset();
            return std::nullopt;
        }
        ++line_number_;
        // This is set before parsing, so with first_line_only even a failing first line ends the
        // sequence.
        if (options_.first_line_only) done_ = true;
        // The file is read in binary, so the carriage return of a CRLF ending is dropped here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool blank = is_blank(line);
        // Skipped lines were already counted, so the line numbers in messages match the file.
        if (blank && options_.skip_blank) continue;
        try {
            return parse_json(line);
        } catch (const Error& e) {
            fail(e.what());
        }
    }
}

std::optional<std::string> read_first_line_from_folder(const std::filesystem::path& folder, std::string_view file) {
    auto path = data_file(folder, file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw OSError("No such file: " + quoted(path));
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    return line;
}

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos; }

std::filesystem::path data_file(const std::filesystem::path& folder, std::string_view file) {
    return folder / "data" / std::filesystem::path(file);
}

void require_known_members(const Json& object, const std::vector<FieldInfo>& fields) {
    if (!object.is_object()) return;
    for (const auto& [key, member] : object.items()) {
        bool known = false;
        // Each member name is compared with every field name, and the first unknown member fails
        // the object.
        for (const auto& field : fields) known = known || field.name == key;
        if (!known) throw ValueError("unexpected member '" + key + "'");
    }
}

}  // namespace utils
