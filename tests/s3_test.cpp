#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "blob/s3.h"
#include "support/failure.h"
#include "support/process.h"
#include "support/s3.h"
#include "utils/fs.h"

namespace {

using blob::S3Config;
using blob::S3Storage;

struct UrlCase {
    std::string url;
    std::string bucket;
    std::string prefix;
    std::optional<std::string> access_key;
    std::optional<std::string> secret_key;
    std::string region;
    std::optional<std::string> endpoint;
};

TEST(S3Url, ParsesLocations) {
    const std::vector<UrlCase> cases = {
        {"s3://bucket", "bucket", "", {}, {}, "us-west-2", {}},
        {"S3://MyBucket:9000/base", "mybucket", "base", {}, {}, "us-west-2", {}},
        {"s3://bucket///base/", "bucket", "base/", {}, {}, "us-west-2", {}},
        {"s3://AKID:se%2Fcret@bucket/p", "bucket", "p", "AKID", "se/cret", "us-west-2", {}},
        {"s3://:secret@bucket", "bucket", "", {}, "secret", "us-west-2", {}},
        {"s3://AKID@bucket", "bucket", "", "AKID", {}, "us-west-2", {}},
        {"s3://bucket?region=eu-west-1&region=us-east-1", "bucket", "", {}, {}, "eu-west-1", {}},
        {"s3://bucket?region=&endpoint=http%3A%2F%2F127.0.0.1%3A9000", "bucket", "", {}, {}, "us-west-2",
         "http://127.0.0.1:9000"},
        {"s3://bucket/a?endpoint=http://h.example.test+x&other=1#frag", "bucket", "a", {}, {}, "us-west-2",
         "http://h.example.test x"},
    };
    for (const auto& c : cases) {
        S3Config config = S3Storage::parse_s3_url(c.url);
        EXPECT_EQ(config.bucket, c.bucket) << c.url;
        EXPECT_EQ(config.prefix, c.prefix) << c.url;
        EXPECT_EQ(config.access_key, c.access_key) << c.url;
        EXPECT_EQ(config.secret_key, c.secret_key) << c.url;
        EXPECT_EQ(config.region, c.region) << c.url;
        EXPECT_EQ(config.endpoint, c.endpoint) << c.url;
    }
}

TEST(S3Url, RejectsOtherSchemesAndMissingBucketWithoutShowingCredentials) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://AKID:topsecret@bucket/p", "Invalid S3 URL: https://bucket/p"},
        {"s3://AKID:topsecret@/p", "Invalid S3 URL: s3:///p: hostname (bucket) is required"},
        {"s3:/just/a/path", "Invalid S3 URL: s3:/just/a/path: hostname (bucket) is required"},
        {"not a url", "Invalid S3 URL: not a url"},
    };
    for (const auto& [url, message] : cases) {
        EXPECT_EQ(test::failure_message<utils::ValueError>([&] { S3Storage::parse_s3_url(url); }), message);
    }
    EXPECT_EQ(test::failure_message<utils::ValueError>([] { S3Storage storage(std::nullopt); }),
              "Either URL or config must be provided");
    EXPECT_EQ(test::failure_message<utils::ValueError>([] { S3Storage storage("s3://b?region=x.evil.test/"); }),
              "Invalid S3 region: x.evil.test/");
}

TEST(S3Storage, KeysAreComposedFromThePrefix) {
    EXPECT_EQ(S3Storage("s3://b").key("k"), "k");
    EXPECT_EQ(S3Storage("s3://b/base").key("k"), "base/k");
    EXPECT_EQ(S3Storage("s3://b/base/").key("k"), "base//k");
    S3Config config;
    config.bucket = "b";
    config.prefix = "p";
    EXPECT_EQ(S3Storage("s3://url/wins", config).key("k"), "wins/k");
    EXPECT_EQ(S3Storage(std::nullopt, config).key("k"), "p/k");
}

TEST(S3Storage, DownloadLinkAsksForASafeAttachmentDisposition) {
    S3Storage storage("s3://AKID:SECRET@bucket/base?endpoint=http://127.0.0.1:9");
    std::string plain = storage.generate_download_link("k", 60);
    EXPECT_EQ(plain.find("response-content-disposition"), std::string::npos);
    EXPECT_EQ(storage.generate_download_link("k", 60, "").find("response-content-disposition"), std::string::npos);
    std::string link = storage.generate_download_link("k", 60, "report.json");
    EXPECT_NE(link.find("response-content-disposition=attachment%3B%20filename%3D%22report.json%22&"),
              std::string::npos)
        << link;
    // Quotes, backslashes and line breaks of a name cannot leave the quoted
    // file name or start a header of their own.
    link = storage.generate_download_link("k", 60, "a\"b\\c\r\nSet-Cookie: x=1.txt");
    EXPECT_NE(link.find("filename%3D%22a_b_c__Set-Cookie%3A%20x%3D1.txt%22&"), std::string::npos) << link;
    EXPECT_EQ(link.find("SECRET"), std::string::npos);
}

// Deterministic bytes of a given length, produced a piece at a time so that
// the whole object never exists in memory.
class Generated : public blob::ByteSource {
public:
    explicit Generated(std::size_t size, std::size_t fail_after = SIZE_MAX) : size_(size), fail_after_(fail_after) {}
    std::size_t read(char* buffer, std::size_t size) override {
        if (produced_ >= fail_after_) throw utils::OSError("source broke off");
        std::size_t n = std::min(size, size_ - produced_);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t x = produced_ + i;
            buffer[i] = static_cast<char>((x * 2654435761u) >> 13);
        }
        produced_ += n;
        return n;
    }

private:
    std::size_t size_;
    std::size_t fail_after_;
    std::size_t produced_ = 0;
};

std::string drain(blob::ByteSource& source) {
    std::string out;
    char buffer[65536];
    for (std::size_t n; (n = source.read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
}

class StorageOnS3 : public ::testing::Test {
protected:
    const test::S3Server& server = test::S3Server::get();
    std::string prefix = "run-" + std::to_string(std::rand()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    utils::TempDir dir{"qrv-s3-test-"};
};

TEST_F(StorageOnS3, StoresAndFetchesObjectsThatASecondClientReadsBack) {
    S3Storage storage(server.url("qrv-test", prefix));
    storage.put_data("small/a b+c~(1).txt", "hello world");
    EXPECT_EQ(server.object_digest("qrv-test", prefix + "/small/a b+c~(1).txt"),
              "11 " + test::sha256_hex("hello world"));
    utils::write_file(dir.path() / "in", std::string(1000, 'z'));
    storage.put_file("file", dir.path() / "in");
    storage.get_file("file", dir.path() / "out");
    EXPECT_EQ(utils::read_file(dir.path() / "out"), std::string(1000, 'z'));
    storage.put_data("empty", "");
    EXPECT_EQ(drain(*storage.get_stream("empty")), "");
    server.put("qrv-test", prefix + "/from-boto", "written elsewhere");
    EXPECT_EQ(drain(*storage.get_stream("from-boto")), "written elsewhere");
}

TEST_F(StorageOnS3, LargeObjectsTravelInPartsWithMemoryBoundedByAPart) {
    const std::size_t part = 5u << 20, size = part * 4 + part / 2;
    S3Storage storage(server.url("qrv-test", prefix), std::nullopt, part);
    Generated source(size);
    storage.put_stream("big.bin", source);
    Generated expected_source(size);
    std::string expected = drain(expected_source);
    EXPECT_EQ(server.object_digest("qrv-test", prefix + "/big.bin"),
              std::to_string(size) + " " + test::sha256_hex(expected));
    auto stream = storage.get_stream("big.bin");
    EXPECT_EQ(drain(*stream), expected);
    EXPECT_LE(storage.peak_buffer_bytes(), part);
    EXPECT_GE(storage.peak_buffer_bytes(), part);
}

TEST_F(StorageOnS3, FailedMultiPartUploadLeavesNoObject) {
    const std::size_t part = 5u << 20;
    S3Storage storage(server.url("qrv-test", prefix), std::nullopt, part);
    Generated source(part * 4, part * 2);
    EXPECT_EQ(test::failure_message<utils::OSError>([&] { storage.put_stream("broken.bin", source); }),
              "source broke off");
    EXPECT_TRUE(server.list("qrv-test", prefix + "/").empty());
}

TEST_F(StorageOnS3, PresignedLinkServesTheObjectToPlainCurl) {
    S3Storage storage(server.url("qrv-test", prefix));
    storage.put_data("doc.json", "{\"a\": 1}");
    std::string link = storage.generate_download_link("doc.json", 300, "report \"x\".json");
    auto result = test::run_process({"curl", "-sS", "-f", "-D", (dir.path() / "headers").string(), link});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "{\"a\": 1}");
    EXPECT_NE(utils::read_file(dir.path() / "headers").find("attachment; filename=\"report _x_.json\""),
              std::string::npos);
    // The server checks the signature: a changed link is refused.
    std::string tampered = link;
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_NE(test::run_process({"curl", "-sS", "-f", tampered}).status, 0);
}

TEST_F(StorageOnS3, RefusedRequestNamesTheFailureButNoSecret) {
    S3Config config = S3Storage::parse_s3_url(server.url("qrv-test", prefix));
    config.secret_key = "wrong-secret-value";
    S3Storage storage(std::nullopt, config);
    std::string message = test::failure_message<blob::S3Error>([&] { storage.put_data("k", "v"); });
    EXPECT_NE(message.find("403"), std::string::npos) << message;
    EXPECT_NE(message.find("SignatureDoesNotMatch"), std::string::npos) << message;
    EXPECT_EQ(message.find("wrong-secret-value"), std::string::npos) << message;
    EXPECT_EQ(message.find("Signature="), std::string::npos) << message;
    S3Storage good(server.url("qrv-test", prefix));
    message = test::failure_message<blob::S3Error>([&] { good.get_stream("missing"); });
    EXPECT_NE(message.find("404"), std::string::npos) << message;
}

TEST_F(StorageOnS3, CopierCopiesFromFoldersAndLocations) {
    utils::write_file(dir.path() / "f.def", "definition");
    blob::S3Copier from_folder(dir.path().string(), server.url("qrv-test", prefix + "/a"), true);
    from_folder.copy("f.def", "x/f.def");
    blob::S3Copier between(server.url("qrv-test", prefix + "/a"), server.url("qrv-dest", prefix), false);
    between.copy("x/f.def", "y/f.def");
    EXPECT_EQ(server.object_digest("qrv-dest", prefix + "/y/f.def"), "10 " + test::sha256_hex("definition"));
    EXPECT_THROW(from_folder.copy("missing.def", "m"), utils::OSError);
    EXPECT_THROW(from_folder.copy("../escape", "m"), utils::ValueError);
    EXPECT_THROW(from_folder.copy("/etc/hostname", "m"), utils::ValueError);
    EXPECT_EQ(server.list("qrv-test", prefix + "/a/m").size(), 0u);
}

}  // namespace
