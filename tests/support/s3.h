#pragma once
// The test run's S3-compatible server (started by tests/s3_harness.sh) and
// an independent client that reads back what the code stored.
#include <string>
#include <vector>

namespace test {

struct S3Server {
    std::string endpoint;
    std::string access_key;
    std::string secret_key;

    // The server of this run, from $QRV_TEST_S3_CONF.
    static const S3Server& get();
    // "s3://{key}:{secret}@{bucket}/{prefix}?endpoint={endpoint}"
    std::string url(const std::string& bucket, const std::string& prefix = {}) const;

    // Size and SHA-256 hex of an object, "{size} {hex}", read with boto3.
    std::string object_digest(const std::string& bucket, const std::string& key) const;
    // Keys below a prefix, read with boto3.
    std::vector<std::string> list(const std::string& bucket, const std::string& prefix) const;
    // Stores an object with boto3.
    void put(const std::string& bucket, const std::string& key, const std::string& content) const;
};

// Lower-case hex SHA-256 of bytes.
std::string sha256_hex(const std::string& data);

}  // namespace test
