/*
 * Performs one HTTP or HTTPS request with libcurl and gathers the status, lower-cased headers and
 * body into an HttpResponse. A Transfer record is shared by pointer with three callbacks:
 * on_header fills the status and headers, on_body streams or buffers the body, and on_upload feeds
 * the request body. Once the transfer ends, a sink exception is rethrown first, then an oversize
 * body, then a libcurl error. The last two become HttpErrors naming the method and a cleaned URL.
 */
#include "utils/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <boost/url.hpp>
#include <cctype>
#include <memory>

namespace utils {
namespace {

// Owns one libcurl easy handle.
class CurlHandle {
public:
    CurlHandle() : handle_(init()) {
        if (handle_ == nullptr) throw Error("could not create an HTTP client");
    }
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    ~CurlHandle() { curl_easy_cleanup(handle_); }
    CURL* get() const { return handle_; }

private:
    // The library is set up once, before the first handle, whichever thread
    // comes first.
    static CURL* init() {
        // A function-local static is initialised once even with concurrent callers. If global
        // set-up fails, every later handle is refused.
        static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return ready ? curl_easy_init() : nullptr;
    }
    CURL* handle_;
};

// Owns one libcurl header list.
class HeaderList {
public:
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() { curl_slist_free_all(list_); }
    void add(const std::string& line) {
        curl_slist* next = curl_slist_append(list_, line.c_str());
        if (next == nullptr) throw Error("could not build the request headers");
        list_ = next;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// State for the callbacks of one transfer. It lives on http_request's stack and outlives
// curl_easy_perform.
struct Transfer {
    HttpResponse* response;
    const BodySink* sink;
    std::size_t max_body_bytes;
    std::string_view upload;
    std::size_t uploaded = 0;
    bool too_large = false;
    std::exception_ptr failure;
};

long status_of(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    // The sink gets the body only while the status is below 300. Error answers, and requests
    // without a sink, are buffered so they can be read, and only the buffer is limited.
    if (t->sink != nullptr && *t->sink && t->response->status < 300) {
        try {
            (*t->sink)(std::string_view(data, n));
        } catch (...) {
            t->failure = std::current_exception();
            // Returning fewer bytes than given makes libcurl abort. The exception must not cross
            // libcurl's C frames, so it is kept and rethrown after the transfer.
            return 0;
        }
        return n;
    }
    // With a limit of 100 and 90 bytes held, a 20-byte chunk is refused whole rather than cut.
    if (t->response->body.size() + n > t->max_body_bytes) {
        t->too_large = true;
        return 0;
    }
    t->response->body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new answer (after a 100 Continue, say): start over.
        t->response->headers.clear();
        std::size_t space = line.find(' ');
        // Takes the three characters after the first space, so "HTTP/1.1 404 Not Found" gives 404.
        if (space != std::string_view::npos) t->response->status = std::atol(std::string(line.substr(space + 1, 3)).c_str());
        return n;
    }
    std::size_t colon = line.find(':');
    // The blank line that ends the headers, and any other line without a colon, is skipped.
    if (colon == std::string_view::npos) return n;
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    t->response->headers[name] = std::string(value);
    return n;
}

size_t on_upload(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // Copies as much as libcurl's buffer allows from where the last call stopped. A return of 0
    // once all bytes are sent ends the body.
    std::size_t n = std::min(size * count, t->upload.size() - t->uploaded);
    std::copy_n(t->upload.data() + t->uploaded, n, buffer);
    t->uploaded += n;
    return n;
}

}  // namespace

void check_header(std::string_view name, std::string_view value) {
    // Control characters other than tab, and DEL, are refused, which keeps CR or LF from splitting
    // one header into two lines.
    auto bad = [](unsigned char c) { return c < 0x20 ? c != '\t' : c == 0x7f; };
    if (name.empty() || std::any_of(name.begin(), name.end(), [&](unsigned char c) { return bad(c) || c == ':' || c == ' '; })) {
        throw ValueError("invalid HTTP header name");
    }
    if (std::any_of(value.begin(), value.end(), bad)) {
        throw ValueError("the value of the HTTP header " + std::string(name) + " holds a control character");
    }
}

void redact(std::string& text, std::string_view secret) {
    if (secret.empty()) return;
    // An empty secret would match at every position and never end the loop, hence the early
    // return.
    for (std::size_t at; (at = text.find(secret)) != std::string::npos;) text.replace(at, secret.size(), "***");
}

std::string url_for_messages(std::string_view url) {
    auto parsed = boost::urls::parse_uri_reference(url);
    if (!parsed) return "(unparsable URL)";
    boost::urls::url u(*parsed);
    // Credentials, query and fragment are dropped so that tokens in them stay out of messages.
    u.remove_userinfo();
    u.remove_query();
    u.remove_fragment();
    return std::string(u.buffer());
}

HttpResponse http_request(const HttpRequest& request, const BodySink& sink, std::size_t max_body_bytes) {
    HeaderList headers;
    for (const auto& [name, value] : request.headers) {
        check_header(name, value);
        headers.add(name + ": " + value);
    }
    // No "Expect: 100-continue" round trip before a body.
    headers.add("Expect:");
    HttpResponse response;
    Transfer transfer{.response = &response, .sink = &sink, .max_body_bytes = max_body_bytes,
                      .upload = request.body.value_or(std::string_view()), .uploaded = 0, .too_large = false,
                      .failure = nullptr};
    CurlHandle handle;
    CURL* curl = handle.get();
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.ca_bundle_path) curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_bundle_path->c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeout_seconds);
    // A transfer slower than 1 byte per second for stall_seconds is aborted.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.stall_seconds);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_upload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }
    CURLcode code = curl_easy_perform(curl);
    // The sink's exception wins over the write error libcurl reports for the aborted transfer.
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    std::string where = request.method + " " + url_for_messages(request.url);
    // This is checked before the libcurl code, because refusing a chunk also makes
    // curl_easy_perform fail.
    if (transfer.too_large) {
        throw HttpError(where + " failed: the answer is larger than " + std::to_string(max_body_bytes) + " bytes",
                        status_of(curl));
    }
    if (code != CURLE_OK) {
        // The error buffer is more specific than the generic text for the code. Status 0 marks a
        // failure with no usable answer.
        throw HttpError(where + " failed: " + (error[0] != '\0' ? std::string(error) : curl_easy_strerror(code)), 0);
    }
    response.status = status_of(curl);
    return response;
}

}  // namespace utils
