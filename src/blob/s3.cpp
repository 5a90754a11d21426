/*
 * Talks to an S3-compatible store over signed HTTP requests. parse_s3_url and the S3Storage
 * constructor turn a location URL or a config into a bucket, key prefix, endpoint and optional
 * credentials. Every operation goes through send, which adds the date, payload hash and signature
 * and turns a status of 300 or above into an S3Error. Uploads read a stream one part-sized buffer
 * at a time and become either a single PUT or a MultipartUpload. Downloads stream the body into a
 * file or read part-sized ranges through RangeSource, and note_buffer records the largest buffer
 * either path holds.
 */
#include "blob/s3.h"

#include <algorithm>
#include <boost/url.hpp>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace blob {
namespace {

// The URL text with the user information of its authority left out.
std::string without_userinfo(std::string_view url) {
    std::size_t start = url.find("://");
    if (start == std::string_view::npos) return std::string(url);
    start += 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string_view authority = url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Form-data decoding of one query component: "+" is a blank, %XX a byte.
std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // A "%" followed by two hex digits becomes that byte, so "%2F" gives "/". A "%"
            // without two hex digits after it is kept as it is.
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Returns the decoded value of the first item whose decoded key matches, so
// "region=&region=eu-west-1" yields "eu-west-1". Items without "=" are skipped.
std::optional<std::string> first_query_value(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        std::string value = form_decode(item.substr(eq + 1));
        if (value.empty()) continue;  // keys without a value are dropped
        if (form_decode(item.substr(0, eq)) == key) return value;
    }
    return std::nullopt;
}

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// The text between <tag> and </tag> of an XML answer, or empty.
std::string xml_value(std::string_view xml, std::string_view tag) {
    std::string open = "<" + std::string(tag) + ">", close = "</" + std::string(tag) + ">";
    // Only the first occurrence counts, and its text is returned exactly as it stands in the
    // answer.
    std::size_t start = xml.find(open);
    if (start == std::string_view::npos) return {};
    start += open.size();
    std::size_t end = xml.find(close, start);
    if (end == std::string_view::npos) return {};
    return std::string(xml.substr(start, end - start));
}

std::string sanitize_file_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        // Control characters, DEL, double quotes and backslashes become "_", so a"b gives a_b. All
        // other bytes stay.
        if (u < 0x20 || u == 0x7f || c == '"' || c == '\\') c = '_';
    }
    return out;
}

// Reads from the stream until `buffer` is full or the stream ends.
std::size_t fill(ByteSource& stream, std::string& buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // A single read may return fewer bytes than asked, so the loop keeps reading. A result
        // below the buffer size therefore means the stream has ended.
        std::size_t n = stream.read(buffer.data() + filled, buffer.size() - filled);
        if (n == 0) break;
        filled += n;
    }
    return filled;
}

// Sent with each single PUT and each start of a multi-part upload, so that the bucket owner gets
// full control of the object.
const std::pair<std::string, std::string> kAcl{"x-amz-acl", "bucket-owner-full-control"};

// One multi-part upload in progress; aborted on destruction unless completed,
// so that no orphaned parts stay behind in the store.
class MultipartUpload {
public:
    MultipartUpload(const S3Storage& storage, std::string object_key)
        : storage_(storage), object_key_(std::move(object_key)) {
        // The "uploads" item has an empty value and becomes "uploads=" in the canonical query. The
        // answer's XML carries the id that every later part, completion or abort must name.
        auto answer = storage_.send("POST", object_key_, {{"uploads", ""}}, {kAcl}, std::string_view());
        upload_id_ = xml_value(answer.body, "UploadId");
        if (upload_id_.empty()) throw S3Error("S3 multi-part upload of " + object_key_ + " got no upload id", answer.status);
    }
    MultipartUpload(const MultipartUpload&) = delete;
    MultipartUpload& operator=(const MultipartUpload&) = delete;
    ~MultipartUpload() {
        if (completed_) return;
        try {
            // Aborting discards the parts sent so far. It runs whenever an exception leaves
            // put_stream before complete has succeeded.
            storage_.send("DELETE", object_key_, {{"uploadId", upload_id_}}, {}, std::nullopt);
        } catch (...) {
            // The original failure matters more than a failed clean-up.
        }
    }

    void add_part(std::string_view data) {
        // Part numbers start at 1 and follow the order of add_part calls. Each ETag's index in
        // etags_ is its part number minus 1, which complete relies on.
        std::string number = std::to_string(etags_.size() + 1);
        auto answer = storage_.send("PUT", object_key_, {{"partNumber", number}, {"uploadId", upload_id_}}, {}, data);
        // The header is looked up by its lower-case name.
        etags_.push_back(answer.headers["etag"]);
    }

    void complete() {
        std::string xml = "<CompleteMultipartUpload>";
        for (std::size_t i = 0; i < etags_.size(); ++i) {
            xml += "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>" + etags_[i] + "</ETag></Part>";
        }
        xml += "</CompleteMultipartUpload>";
        auto answer = storage_.send("POST", object_key_, {{"uploadId", upload_id_}}, {{"content-type", "application/xml"}}, xml);
        // The store may report a failure in the body of a successful answer.
        if (answer.body.find("<Error>") != std::string::npos) {
            throw S3Error("S3 multi-part upload of " + object_key_ + " failed: " + xml_value(answer.body, "Code"),
                          answer.status);
        }
        // Set only after the store has accepted the completion, so any throw above leaves the
        // abort to the destructor.
        completed_ = true;
    }

private:
    const S3Storage& storage_;
    std::string object_key_;
    std::string upload_id_;
    std::vector<std::string> etags_;
    bool completed_ = false;
};

// The content of one object, fetched one range at a time; valid while the
// storage it came from lives.
class RangeSource : public ByteSource {
public:
    RangeSource(S3Storage& storage, std::string object_key) : storage_(storage), object_key_(std::move(object_key)) {
        // The size comes from a HEAD request. Without a content-length header it is 0, and the
        // first read reports the end at once.
        auto answer = storage_.send("HEAD", object_key_, {}, {}, std::nullopt);
        size_ = std::stoull(answer.headers.count("content-length") ? answer.headers["content-length"] : "0");
    }

    std::size_t read(char* buffer, std::size_t size) override {
        // A new range is fetched only after all buffered bytes have been handed out. A read never
        // spans two ranges, so it may return fewer bytes than asked.
        if (position_ == buffer_.size()) {
            if (offset_ >= size_) return 0;
            fetch();
        }
        std::size_t n = std::min(size, buffer_.size() - position_);
        std::copy_n(buffer_.data() + position_, n, buffer);
        position_ += n;
        return n;
    }

private:
    void fetch() {
        // Ranges are inclusive. With a 20 MiB object and 8 MiB parts, the requests cover bytes
        // 0-8388607, 8388608-16777215 and 16777216-20971519.
        std::uint64_t last = std::min<std::uint64_t>(offset_ + storage_.part_size(), size_) - 1;
        buffer_.clear();
        buffer_.reserve(storage_.part_size());
        storage_.note_buffer(buffer_.capacity());
        std::size_t limit = storage_.part_size();
        storage_.send("GET", object_key_, {}, {{"range", "bytes=" + std::to_string(offset_) + "-" + std::to_string(last)}},
                      std::nullopt, [&](std::string_view piece) {
                          // Keeps memory bounded: an answer that brings more than one part's worth
                          // of bytes is stopped at that point, for example one carrying the whole
                          // object.
                          if (buffer_.size() + piece.size() > limit) throw S3Error("S3 answer larger than the range asked for", 206);
                          buffer_.append(piece);
                      });
        // An empty answer would leave offset_ unchanged and make every later read request the same
        // range again.
        if (buffer_.empty()) throw S3Error("S3 GET of " + object_key_ + " ended early", 206);
        position_ = 0;
        // offset_ advances by the bytes actually received, so the next range continues after a
        // shorter answer.
        offset_ += buffer_.size();
    }

    S3Storage& storage_;
    std::string object_key_;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
    std::string buffer_;
    std::size_t position_ = 0;
};

}  // namespace

S3Config S3Storage::parse_s3_url(std::string_view url) {
    // Error messages use this form so that keys given in the URL never appear in them.
    std::string shown = without_userinfo(url);
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || lower(parsed->scheme()) != "s3") throw utils::ValueError("Invalid S3 URL: " + shown);
    const boost::urls::url_view& u = *parsed;
    S3Config config;
    config.bucket = lower(std::string(u.host()));
    if (!u.has_authority() || config.bucket.empty()) {
        throw utils::ValueError("Invalid S3 URL: " + shown + ": hostname (bucket) is required");
    }
    if (u.has_userinfo()) {
        std::string user = u.user();
        // An empty user name leaves access_key unset. A password, even an empty one, is taken
        // whenever it is present.
        if (!user.empty()) config.access_key = user;
        if (u.has_password()) config.secret_key = std::string(u.password());
    }
    std::string_view path = u.encoded_path();
    while (path.starts_with('/')) path.remove_prefix(1);
    config.prefix = std::string(path);
    if (u.has_query()) {
        std::string_view query = u.encoded_query();
        // A missing or empty region item keeps S3Config's default region.
        if (auto region = first_query_value(query, "region")) config.region = *region;
        config.endpoint = first_query_value(query, "endpoint");
    }
    return config;
}

S3Storage::S3Storage(const std::optional<std::string>& url, const std::optional<S3Config>& config, std::size_t part_size)
    : part_size_(std::max<std::size_t>(part_size, 1)) {
    if (url) {
        config_ = parse_s3_url(*url);
    } else if (config) {
        config_ = *config;
    } else {
        throw utils::ValueError("Either URL or config must be provided");
    }
    // A prefix "data" becomes "data/", so key("a.txt") gives "data/a.txt". An empty prefix leaves
    // keys as given.
    prefix_ = config_.prefix.empty() ? "" : config_.prefix + "/";
    // The region goes into the default endpoint's host name and into every signing scope. Only a
    // non-empty run of lower-case letters, digits and "-" is allowed.
    if (config_.region.empty() || !std::all_of(config_.region.begin(), config_.region.end(), [](unsigned char c) {
            return std::islower(c) || std::isdigit(c) || c == '-';
        })) {
        throw utils::ValueError("Invalid S3 region: " + config_.region);
    }
    std::string endpoint = config_.endpoint.value_or("https://s3." + config_.region + ".amazonaws.com");
    auto parsed = boost::urls::parse_uri(endpoint);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") || parsed->host().empty() ||
        parsed->has_userinfo()) {
        throw utils::ValueError("Invalid S3 endpoint: " + without_userinfo(endpoint));
    }
    // host_ keeps any port, for example "localhost:9000", and serves both in base_url_ and as the
    // signed host header.
    host_ = std::string(parsed->encoded_host_and_port());
    base_url_ = std::string(parsed->scheme()) + "://" + host_;
    base_path_ = std::string(parsed->encoded_path());
    while (base_path_.ends_with('/')) base_path_.pop_back();
    // Keys come from the config only when both are present. Otherwise both environment keys must
    // be set, and only that case picks up a session token.
    if (config_.access_key && config_.secret_key) {
        credentials_ = Credentials{*config_.access_key, *config_.secret_key, std::nullopt};
    } else if (auto id = env("AWS_ACCESS_KEY_ID"), secret = env("AWS_SECRET_ACCESS_KEY"); id && secret) {
        credentials_ = Credentials{*id, *secret, env("AWS_SESSION_TOKEN")};
    }
}

utils::HttpResponse S3Storage::send(const std::string& method, const std::string& object_key, const Pairs& query,
                                    Pairs headers, std::optional<std::string_view> body,
                                    const utils::BodySink& sink) const {
    std::string path = base_path_ + "/" + config_.bucket + "/" + object_key;
    std::string date = amz_date(std::chrono::system_clock::now());
    headers.emplace_back("host", host_);
    headers.emplace_back("x-amz-date", date);
    // The payload hash is always sent; with no body it is the hash of empty input.
    headers.emplace_back("x-amz-content-sha256", sha256_hex(body.value_or(std::string_view())));
    if (credentials_ && credentials_->session_token) headers.emplace_back("x-amz-security-token", *credentials_->session_token);
    // Every header, whether the caller's or one added here, passes utils::check_header before it
    // is signed or sent.
    for (const auto& [name, value] : headers) utils::check_header(name, value);
    utils::HttpRequest request;
    request.method = method;
    // The query is written in canonical form, the same sorted and encoded text the signature
    // covers.
    request.url = base_url_ + uri_encode(path, false) + (query.empty() ? "" : "?" + canonical_query(query));
    request.body = body;
    // Whole objects may take long; a transfer that stalls still fails.
    request.timeout_seconds = 0;
    if (credentials_) {
        // All headers, including host, are signed. The unencoded path is passed because canonical
        // encodes it the same way the URL above does.
        CanonicalRequest canonical{method, path, query, headers, sha256_hex(body.value_or(std::string_view()))};
        request.headers.emplace_back("authorization", authorization(canonical, *credentials_, {config_.region, "s3", date}));
    }
    for (auto& header : headers) {
        // The host header is signed but left out of the header list passed on.
        if (header.first != "host") request.headers.push_back(std::move(header));
    }
    auto answer = utils::http_request(request, sink, 1u << 20);
    // Any status from 300 up counts as a failure, redirects included.
    if (answer.status >= 300) {
        std::string message = "S3 " + method + " of " + config_.bucket + "/" + object_key + " failed with status " +
                              std::to_string(answer.status);
        std::string code = xml_value(answer.body, "Code");
        // The store's XML error code and message are added when present, giving for example "...
        // failed with status 403: AccessDenied: ...".
        if (!code.empty()) message += ": " + code + ": " + xml_value(answer.body, "Message");
        if (credentials_) {  // in case the store echoes them
            utils::redact(message, credentials_->access_key);
            utils::redact(message, credentials_->secret_key);
            utils::redact(message, credentials_->session_token.value_or(""));
        }
        throw S3Error(message, answer.status);
    }
    return answer;
}

void S3Storage::put_data(std::string_view key, std::string_view data) {
    send("PUT", this->key(key), {}, {kAcl}, data);
}

void S3Storage::put_file(std::string_view key, const std::filesystem::path& path) {
    FileSource source(path);
    put_stream(key, source);
}

void S3Storage::put_stream(std::string_view key, ByteSource& stream) {
    // One part-sized buffer serves every part, so memory stays at one part whatever the stream's
    // length.
    std::string buffer(part_size_, '\0');
    note_buffer(buffer.capacity());
    std::size_t filled = fill(stream, buffer);
    // A stream shorter than a part, including an empty one, becomes a single PUT. A stream of
    // exactly one part's length still takes the multi-part path, as one part.
    if (filled < part_size_) {
        put_data(key, std::string_view(buffer.data(), filled));
        return;
    }
    MultipartUpload upload(*this, this->key(key));
    // With 8 MiB parts, a 20 MiB stream is sent as parts of 8, 8 and 4 MiB. Only the last part can
    // be shorter, because fill returns less only at the end.
    do {
        upload.add_part(std::string_view(buffer.data(), filled));
        filled = fill(stream, buffer);
    } while (filled > 0);
    // If a part throws before this point, destroying upload aborts it.
    upload.complete();
}

std::unique_ptr<ByteSource> S3Storage::get_stream(std::string_view key) {
    // The returned source refers to this storage, which must outlive it. Its constructor already
    // sends the HEAD request.
    return std::make_unique<RangeSource>(*this, this->key(key));
}

void S3Storage::get_file(std::string_view key, const std::filesystem::path& path) {
    utils::File file = utils::File::create(path);
    // Each piece of the body is written to the file as it arrives.
    send("GET", this->key(key), {}, {}, std::nullopt, [&](std::string_view piece) { file.write(piece); });
    file.close();
}

std::string S3Storage::generate_download_link(std::string_view key, std::int64_t expires_in,
                                              const std::optional<std::string>& content_disposition_file_name) {
    // Without credentials no link can be signed, so the call fails instead.
    if (!credentials_) throw utils::ValueError("A download link needs S3 credentials");
    Pairs query;
    // An empty file name adds no content disposition.
    if (content_disposition_file_name && !content_disposition_file_name->empty()) {
        query.emplace_back("response-content-disposition",
                           "attachment; filename=\"" + sanitize_file_name(*content_disposition_file_name) + "\"");
    }
    // The path is built as in send, so the link addresses the same object send would.
    std::string path = base_path_ + "/" + config_.bucket + "/" + this->key(key);
    return presign_get(base_url_, host_, path, std::move(query), expires_in, *credentials_,
                       {config_.region, "s3", amz_date(std::chrono::system_clock::now())});
}

S3Copier::S3Copier(const std::string& source_url, const std::string& dest_url, bool is_src_folder)
    : is_src_folder_(is_src_folder) {
    if (is_src_folder_) {
        // For a folder source no source storage is created; source_s3_ stays null and copy does
        // not use it.
        source_folder_ = source_url;
    } else {
        source_s3_ = std::make_unique<S3Storage>(source_url);
    }
    dest_s3_ = std::make_unique<S3Storage>(dest_url);
}

void S3Copier::copy(std::string_view source_key, std::string_view dest_key) {
    if (is_src_folder_) {
        std::filesystem::path relative(source_key);
        // A key must name a file below the folder, never outside it.
        if (relative.is_absolute() || std::any_of(relative.begin(), relative.end(), [](const auto& part) {
                return part == "..";
            })) {
            // For example, "/etc/x" and "a/../b" fail here, while "a/b.txt" is read from
            // source_folder_/a/b.txt.
            throw utils::ValueError("Invalid source key: " + std::string(source_key));
        }
        FileSource source(source_folder_ / relative);
        dest_s3_->put_stream(dest_key, source);
    } else {
        // The source is read range by range and written part by part, without a local copy.
        auto source = source_s3_->get_stream(source_key);
        dest_s3_->put_stream(dest_key, *source);
    }
}

}  // namespace blob
