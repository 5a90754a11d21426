#pragma once
// HTTP(S) requests over libcurl, shared by the object-storage and platform
// clients. TLS peers and host names are always verified. Header values are
// checked for line breaks so that no value can add a header, and URLs in
// messages are shown without user information, query or fragment, so that
// neither credentials nor signatures reach a message or a log.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/error.h"

namespace utils {

// An unsuccessful answer (status 400 or above) or a failed transfer; `status`
// is 0 when no answer arrived.
class HttpError : public Error {
public:
    HttpError(const std::string& message, long status) : Error(message), status_(status) {}
    const char* kind() const noexcept override { return "HTTPError"; }
    long status() const noexcept { return status_; }

private:
    long status_;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string_view> body;  // sent as is when present
    std::optional<std::string> ca_bundle_path;  // trusted CAs (PEM) instead of the system's store
    long connect_timeout_seconds = 30;
    long timeout_seconds = 600;  // whole transfer; 0 for none
    long stall_seconds = 60;     // fails when no byte moves for this long
};

struct HttpResponse {
    long status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;                            // unless a sink took it
};

// Receives the body of a successful answer piece by piece.
using BodySink = std::function<void(std::string_view)>;

// Sends the request. With a sink, the body of an answer below 300 goes to it
// as it arrives; any other body is collected (at most `max_body_bytes`, more
// fails the call). Transport and TLS failures raise HttpError with status 0.
HttpResponse http_request(const HttpRequest& request, const BodySink& sink = {},
                          std::size_t max_body_bytes = 16u << 20);

// The URL without user information, query and fragment.
std::string url_for_messages(std::string_view url);

// Replaces every occurrence of a non-empty secret in `text` by "***", for
// messages built from what a server answered.
void redact(std::string& text, std::string_view secret);

// Fails with ValueError when a header name or value holds a control
// character (a line break could add a header of its own).
void check_header(std::string_view name, std::string_view value);

}  // namespace utils
