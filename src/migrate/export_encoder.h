#pragma once
// The record encoder and the JSON Lines writer of the export. A record becomes
// one JSON object of its fields in order: UUIDs as canonical text, timestamps
// as ISO 8601 text, byte strings as lower-case hex, nested records, lists and
// maps recursively; every line is pure ASCII (see utils/json.h).
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "utils/fs.h"
#include "utils/deflate.h"
#include "utils/progress.h"
#include "utils/record.h"
#include "utils/value.h"

namespace migrate {

class MigrationEncoder {
public:
    // Appends the JSON text of any encodable value. Kinds without a JSON form
    // do not compile; dynamic values of such kinds raise TypeError.
    template <class T>
    static void encode(std::string& out, const T& value);

    static void encode_value(std::string& out, const utils::Value& value);
};

// The JSON text of one record, without line end. Nothing is returned when a
// value fails, so a failing line is never half written.
template <class T>
std::string encode_line(const T& value) {
    std::string out;
    MigrationEncoder::encode(out, value);
    return out;
}

// Owns one JSON Lines output file, created or emptied when constructed.
// Each `write` appends one encoded record and a line end. While a
// DeflateAhead is current, the lines go to it instead and the file stays the
// stand-in of its archive entry (utils/deflate.h).
class JsonlWriter {
public:
    explicit JsonlWriter(const std::filesystem::path& path)
        : file_(utils::File::create(path)), deflated_(utils::DeflatedOutput::open(path)) {}

    template <class T>
    void write(const T& record) {
        // Encoded straight into the buffer; a line that fails is taken back whole.
        const std::size_t mark = buffer_.size();
        try {
            MigrationEncoder::encode(buffer_, record);
        } catch (...) {
            buffer_.resize(mark);
            throw;
        }
        buffer_.push_back('\n');
        if (buffer_.size() >= 1 << 16) flush();
        utils::count_record();
    }
    // Writes what is buffered and closes the file; write errors surface here.
    void close() {
        flush();
        if (deflated_) deflated_->close(file_);
        file_.close();
    }

private:
    void flush() {
        if (deflated_) {
            deflated_->write(buffer_);
        } else {
            file_.write(buffer_);
            buffer_.clear();
        }
    }
    utils::File file_;
    std::unique_ptr<utils::DeflatedOutput> deflated_;
    std::string buffer_;
};

// Writes every record that `stream.next()` yields into a new file at `path`,
// after `change(record)` has adjusted it; returns the number of lines.
template <class Stream, class Change>
std::size_t write_jsonl(const std::filesystem::path& path, Stream&& stream, Change&& change) {
    JsonlWriter writer(path);
    std::size_t count = 0;
    while (auto record = stream.next()) {
        change(*record);
        writer.write(*record);
        ++count;
    }
    writer.close();
    return count;
}

template <class Stream>
std::size_t write_jsonl(const std::filesystem::path& path, Stream&& stream) {
    return write_jsonl(path, std::forward<Stream>(stream), [](auto&) {});
}

template <class T>
void MigrationEncoder::encode(std::string& out, const T& value) {
    using namespace utils;
    if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
        out += "null";
    } else if constexpr (is_optional<T>::value) {
        if (value) {
            encode(out, *value);
        } else {
            out += "null";
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        write_integer(out, static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T>) {
        write_integer(out, static_cast<unsigned long long>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        write_double(out, static_cast<double>(value));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        write_string(out, std::string_view(value));
    } else if constexpr (std::is_same_v<T, Uuid>) {
        // Hex digits and dashes: nothing to escape.
        out.push_back('"');
        value.append_to(out);
        out.push_back('"');
    } else if constexpr (std::is_same_v<T, DateTime>) {
        // Digits and separators: nothing to escape.
        out.push_back('"');
        value.append_iso(out);
        out.push_back('"');
    } else if constexpr (std::is_same_v<T, Bytes>) {
        write_string(out, value.hex());
    } else if constexpr (std::is_same_v<T, Json>) {
        write_json(out, value);
    } else if constexpr (std::is_same_v<T, Value>) {
        encode_value(out, value);
    } else if constexpr (std::is_same_v<T, ValueMap> || is_string_map<T>::value) {
        write_joined(out, '{', value, [&](const auto& member) {
            write_key(out, member.first);
            encode(out, member.second);
        }, '}');
    } else if constexpr (is_vector<T>::value) {
        write_joined(out, '[', value, [&](const auto& element) { encode(out, element); }, ']');
    } else {
        static_assert(Record<T>, "value kind has no JSON form");
        out.push_back('{');
        bool first = true;
        for_each_field(value, [&](std::string_view name, const auto& field) {
            if (!first) out += ", ";
            first = false;
            write_key(out, name);
            encode(out, field);
        });
        out.push_back('}');
    }
}

}  // namespace migrate
