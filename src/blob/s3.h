#pragma once
// Object storage that speaks the S3 protocol, named by "s3" location URLs:
// s3://[access_key[:secret_key]@]bucket[/prefix][?region=..&endpoint=..].
// Requests are signed with signature version 4 and address the bucket in
// the path. Objects stream in both directions with memory bounded by one
// part, whatever their size.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "blob/sigv4.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/http.h"

namespace blob {

struct S3Config {
    std::string bucket;
    std::string region = "us-west-2";
    std::optional<std::string> access_key;
    std::optional<std::string> secret_key;
    std::string prefix;
    std::optional<std::string> endpoint;  // absent: the provider's endpoint for the region
};

// A failed storage request; the message names the operation, the object,
// the status and the store's error code, never a credential.
class S3Error : public utils::HttpError {
public:
    using HttpError::HttpError;
    const char* kind() const noexcept override { return "S3Error"; }
};

// A readable byte stream: `read` fills up to `size` bytes and returns the
// count, 0 at the end.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// Reads one local file; owns it.
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path) : file_(utils::File::open_read(path)) {}
    std::size_t read(char* buffer, std::size_t size) override { return file_.read(buffer, size); }

private:
    utils::File file_;
};

class S3Storage {
public:
    // Parts of multi-part uploads and ranges of downloads; the store wants
    // parts of at least 5 MiB (all but the last).
    static constexpr std::size_t default_part_size = 8u << 20;

    // The configuration of a location URL; fails with ValueError "Invalid S3
    // URL: {url}" (the URL shown without user information).
    static S3Config parse_s3_url(std::string_view url);

    // From a URL (which wins) or a config; fails with "Either URL or config
    // must be provided" when neither is given. Without keys in either, the
    // keys come from AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and
    // AWS_SESSION_TOKEN; without those, requests go unsigned.
    explicit S3Storage(const std::optional<std::string>& url, const std::optional<S3Config>& config = std::nullopt,
                       std::size_t part_size = default_part_size);

    const S3Config& config() const { return config_; }
    const std::string& prefix() const { return prefix_; }
    // The object key of a key relative to the location.
    std::string key(std::string_view key) const { return prefix_ + std::string(key); }

    void put_data(std::string_view key, std::string_view data);
    void put_file(std::string_view key, const std::filesystem::path& path);
    // Uploads the stream to its end: one request when it fits into a part,
    // else a multi-part upload that is aborted when any step fails.
    void put_stream(std::string_view key, ByteSource& stream);
    // The object's content, fetched one part-sized range at a time.
    std::unique_ptr<ByteSource> get_stream(std::string_view key);
    // Downloads into the file at `path`, creating or replacing it.
    void get_file(std::string_view key, const std::filesystem::path& path);
    // A presigned GET link valid for `expires_in` seconds; with a file name,
    // the answer carries "attachment; filename=\"{name}\"" as its content
    // disposition (quotes, backslashes and control characters of the name
    // become "_", so the name cannot end the header value or add a header).
    std::string generate_download_link(std::string_view key, std::int64_t expires_in,
                                       const std::optional<std::string>& content_disposition_file_name = std::nullopt);

    // The largest transfer buffer held so far, in bytes.
    std::size_t peak_buffer_bytes() const { return peak_buffer_bytes_; }
    std::size_t part_size() const { return part_size_; }

    // One signed request on an object key (already prefixed).
    utils::HttpResponse send(const std::string& method, const std::string& object_key, const Pairs& query,
                             Pairs headers, std::optional<std::string_view> body,
                             const utils::BodySink& sink = {}) const;
    void note_buffer(std::size_t bytes) { peak_buffer_bytes_ = std::max(peak_buffer_bytes_, bytes); }

private:
    S3Config config_;
    std::string prefix_;
    std::optional<Credentials> credentials_;
    std::string base_url_;   // scheme://host[:port] of the endpoint
    std::string base_path_;  // the endpoint's own path, without a final "/"
    std::string host_;       // the Host header
    std::size_t part_size_;
    std::size_t peak_buffer_bytes_ = 0;
};

// Copies objects from a location, or from a local folder, to a location,
// streaming without a local copy.
class S3Copier {
public:
    S3Copier(const std::string& source_url, const std::string& dest_url, bool is_src_folder = false);
    void copy(std::string_view source_key, std::string_view dest_key);
    S3Storage& dest_s3() { return *dest_s3_; }

private:
    bool is_src_folder_;
    std::unique_ptr<S3Storage> source_s3_;
    std::filesystem::path source_folder_;
    std::unique_ptr<S3Storage> dest_s3_;
};

}  // namespace blob
