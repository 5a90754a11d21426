/*
 * Describes the S3-compatible test server and reads back stored objects through a Python script
 * that uses boto3. The settings are read from the file in QRV_TEST_S3_CONF on the first call to
 * get() and then kept. url() builds the storage URL that the code under test parses. The other
 * methods pass the endpoint and credentials as script arguments.
 */
#include "support/s3.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "blob/sigv4.h"
#include "support/process.h"

namespace test {

const S3Server& S3Server::get() {
    // A function-local static runs this lambda once; if it throws, the next call to get() tries
    // again.
    static const S3Server server = [] {
        std::string path = env_or("QRV_TEST_S3_CONF", "");
        std::ifstream in(path);
        if (!in) throw std::runtime_error("S3 test server settings missing: " + path);
        std::map<std::string, std::string> values;
        for (std::string line; std::getline(in, line);) {
            auto eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        // Keys missing from the file become empty strings.
        return S3Server{values["endpoint"], values["access_key"], values["secret_key"]};
    }();
    return server;
}

std::string S3Server::url(const std::string& bucket, const std::string& prefix) const {
    // The credentials sit in the user part of the URL, and the endpoint is URI-encoded because it
    // contains ":" and "/".
    return "s3://" + access_key + ":" + secret_key + "@" + bucket + "/" + prefix +
           "?endpoint=" + blob::uri_encode(endpoint);
}

std::string S3Server::object_digest(const std::string& bucket, const std::string& key) const {
    std::string out = run_reference_script("s3_object.py", {endpoint, access_key, secret_key, "get", bucket, key});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::vector<std::string> S3Server::list(const std::string& bucket, const std::string& prefix) const {
    std::istringstream in(run_reference_script("s3_object.py", {endpoint, access_key, secret_key, "list", bucket, prefix}));
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);) keys.push_back(line);
    return keys;
}

void S3Server::put(const std::string& bucket, const std::string& key, const std::string& content) const {
    // The content goes to the script on standard input rather than as an argument.
    auto result = run_python("s3_object.py", {endpoint, access_key, secret_key, "put", bucket, key}, content);
    if (result.status != 0) throw std::runtime_error("boto3 put failed: " + result.err);
}

std::string sha256_hex(const std::string& data) { return blob::sha256_hex(data); }

}  // namespace test
