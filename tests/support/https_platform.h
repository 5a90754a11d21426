#pragma once
// The platform API stand-in of tests/reference/https_platform.py, running
// over TLS with a certificate of a test CA made for the occasion; stopped
// on destruction.
#include <sys/types.h>

#include <string>

#include "utils/fs.h"

namespace test {

class HttpsPlatform {
public:
    // The server's certificate names `host_name` (an IP address or a DNS name).
    explicit HttpsPlatform(const std::string& host_name = "127.0.0.1");
    HttpsPlatform(const HttpsPlatform&) = delete;
    HttpsPlatform& operator=(const HttpsPlatform&) = delete;
    ~HttpsPlatform();

    // "https://127.0.0.1:{port}"
    std::string url() const { return "https://127.0.0.1:" + port_; }
    std::string ca_path() const { return (dir_.path() / "ca.pem").string(); }

    static constexpr const char* api_key = "key/with+odd?chars\xc3\xa9";
    static constexpr const char* access_token = "access-token-0123456789";

private:
    utils::TempDir dir_{"qrv-https-"};
    pid_t pid_ = -1;
    std::string port_;
};

}  // namespace test
