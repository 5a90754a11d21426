#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include "support/failure.h"
#include "support/pem_shape.h"
#include "support/process.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/hybrid_crypto.h"

namespace {

namespace fs = std::filesystem;
using test::expect_pem_shape;
using test::failure_message;
using test::run_reference_script;
using utils::read_file;
using utils::write_file;

constexpr const char* TAMPERED = "Decryption failed: Key incorrect or data tampered with.";
constexpr const char* VERIFIED = "Decryption successful: File integrity verified.\n";

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

// A key pair saved in a fresh folder that also holds the test's files.
struct KeyFolder {
    utils::TempDir dir;
    fs::path private_key = dir.path() / "private_key.pem";
    fs::path public_key = dir.path() / "public_key.pem";

    explicit KeyFolder(int bits) {
        auto [private_pem, public_pem] = utils::generate_key_pair(bits);
        testing::internal::CaptureStdout();
        utils::save_keys(private_key, public_key, private_pem, public_pem);
        testing::internal::GetCapturedStdout();
    }
    fs::path file(const std::string& name) const { return dir.path() / name; }
};

// Decrypts with the library and returns the plain text; expects the success line.
std::string decrypt_here(const KeyFolder& keys, const fs::path& encrypted, const fs::path& key) {
    testing::internal::CaptureStdout();
    utils::decrypt_file_with_private_key(encrypted, keys.file("plain.out"), key);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), VERIFIED);
    return read_file(keys.file("plain.out"));
}

std::string decrypt_with_reference(const KeyFolder& keys, const fs::path& encrypted) {
    run_reference_script("hybrid_reference.py",
                         {"decrypt", keys.private_key.string(), encrypted.string(), keys.file("reference.out").string()});
    return read_file(keys.file("reference.out"));
}

TEST(HybridCrypto, FourKilobitKeyHasPemShapeAndEncryptsEmptyFileTo544Bytes) {
    KeyFolder keys(4096);
    std::string private_pem = read_file(keys.private_key);
    std::string public_pem = read_file(keys.public_key);
    expect_pem_shape(private_pem, "RSA PRIVATE KEY");
    expect_pem_shape(public_pem, "PUBLIC KEY");
    EXPECT_EQ(test::split_lines(public_pem).size(), 14u);
    EXPECT_EQ(public_pem.size(), 799u);

    write_file(keys.file("empty"), "");
    utils::encrypt_file_with_public_key(keys.file("empty"), keys.file("empty.enc"), keys.public_key);
    EXPECT_EQ(fs::file_size(keys.file("empty.enc")), 544u);
    EXPECT_EQ(decrypt_with_reference(keys, keys.file("empty.enc")), "");
    EXPECT_EQ(decrypt_here(keys, keys.file("empty.enc"), keys.private_key), "");
}

TEST(HybridCrypto, ReferenceAndRoundTripReproduceEverySize) {
    KeyFolder keys(2048);
    expect_pem_shape(read_file(keys.private_key), "RSA PRIVATE KEY");
    expect_pem_shape(read_file(keys.public_key), "PUBLIC KEY");
    const std::size_t k = 256;
    for (std::size_t size : {0u, 1u, 65535u, 65536u, 65537u + 1000u, 3u * 65536u + 17u}) {
        SCOPED_TRACE(size);
        std::string plain = random_bytes(size, static_cast<unsigned>(size));
        write_file(keys.file("plain"), plain);
        utils::encrypt_file_with_public_key(keys.file("plain"), keys.file("plain.enc"), keys.public_key);
        EXPECT_EQ(fs::file_size(keys.file("plain.enc")), k + 32 + size);
        EXPECT_EQ(decrypt_with_reference(keys, keys.file("plain.enc")), plain);
        EXPECT_EQ(decrypt_here(keys, keys.file("plain.enc"), keys.private_key), plain);

        utils::encrypt_file_with_public_key(keys.file("plain"), keys.file("again.enc"), keys.public_key);
        EXPECT_NE(read_file(keys.file("again.enc")), read_file(keys.file("plain.enc")));
    }
}

TEST(HybridCrypto, PrivateKeyInPkcs8FormDecrypts) {
    KeyFolder keys(2048);
    fs::path pkcs8 = keys.file("pkcs8.pem");
    run_reference_script("hybrid_reference.py", {"pkcs8", keys.private_key.string(), pkcs8.string()});
    ASSERT_EQ(read_file(pkcs8).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
    write_file(keys.file("plain"), "some archive bytes");
    utils::encrypt_file_with_public_key(keys.file("plain"), keys.file("plain.enc"), keys.public_key);
    EXPECT_EQ(decrypt_here(keys, keys.file("plain.enc"), pkcs8), "some archive bytes");
}

TEST(HybridCrypto, AlteredNonceCiphertextOrTagFailsAndLeavesNoOutput) {
    KeyFolder keys(2048);
    const std::size_t k = 256;
    const std::size_t n = 70000;
    write_file(keys.file("plain"), random_bytes(n, 7));
    utils::encrypt_file_with_public_key(keys.file("plain"), keys.file("plain.enc"), keys.public_key);
    const std::string good = read_file(keys.file("plain.enc"));
    const std::size_t end = good.size();

    struct Case {
        const char* what;
        std::size_t flip_at;  // byte whose lowest bit is flipped, or npos
        std::size_t keep;     // bytes kept of the file
    };
    const std::size_t none = std::string::npos;
    for (const Case& c : {Case{"nonce first", k, end}, Case{"nonce last", k + 15, end},
                          Case{"ciphertext first", k + 16, end}, Case{"ciphertext last", end - 17, end},
                          Case{"tag first", end - 16, end}, Case{"tag last", end - 1, end},
                          Case{"cut by one byte", none, end - 1}, Case{"cut into the nonce", none, k + 20}}) {
        SCOPED_TRACE(c.what);
        std::string bad = good.substr(0, c.keep);
        if (c.flip_at != none) bad[c.flip_at] = static_cast<char>(bad[c.flip_at] ^ 1);
        write_file(keys.file("bad.enc"), bad);
        EXPECT_EQ(failure_message<utils::ValueError>([&] {
                      utils::decrypt_file_with_private_key(keys.file("bad.enc"), keys.file("bad.out"), keys.private_key);
                  }),
                  TAMPERED);
        EXPECT_FALSE(fs::exists(keys.file("bad.out")));
    }
}

TEST(HybridCrypto, SessionKeyFailureComesBeforeTheOutputIsCreated) {
    KeyFolder keys(2048);
    KeyFolder other(2048);
    write_file(keys.file("plain"), "payload");
    utils::encrypt_file_with_public_key(keys.file("plain"), keys.file("plain.enc"), keys.public_key);
    std::string altered = read_file(keys.file("plain.enc"));
    altered[0] = static_cast<char>(altered[0] ^ 0x80);
    write_file(keys.file("altered.enc"), altered);

    // The output lies in a missing folder: creating it first would raise an
    // OSError instead of the key failure.
    const fs::path output = keys.file("missing") / "plain.out";
    for (const auto& [input, key] : {std::pair{keys.file("plain.enc"), other.private_key},
                                     std::pair{keys.file("altered.enc"), keys.private_key}}) {
        SCOPED_TRACE(input.string() + " with " + key.string());
        std::string message = failure_message<utils::ValueError>(
            [&] { utils::decrypt_file_with_private_key(input, output, key); });
        EXPECT_NE(message.find("session key"), std::string::npos) << message;
    }
}

TEST(HybridCrypto, KeyFileWithoutKeyFailsNamingItAndWritesNothing) {
    KeyFolder keys(2048);
    write_file(keys.file("plain"), "payload");
    write_file(keys.file("junk.pem"), "-----BEGIN PUBLIC KEY-----\nnot base64\n-----END PUBLIC KEY-----");
    const fs::path junk = keys.file("junk.pem");
    for (const std::string& message :
         {failure_message<utils::ValueError>(
              [&] { utils::encrypt_file_with_public_key(keys.file("plain"), keys.file("out"), junk); }),
          failure_message<utils::ValueError>(
              [&] { utils::decrypt_file_with_private_key(keys.file("plain"), keys.file("out"), junk); })})
        EXPECT_NE(message.find(junk.string()), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(keys.file("out")));
}

TEST(HybridCrypto, SavedPrivateKeyIsOwnerOnlyEvenOverABroaderFile) {
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing a 0644 file" : "new file");
        utils::TempDir dir;
        const fs::path private_key = dir.path() / "private_key.pem";
        const fs::path public_key = dir.path() / "public_key.pem";
        if (existed) {
            write_file(private_key, "an older, longer key text that must vanish entirely");
            ::chmod(private_key.c_str(), 0644);
        }
        testing::internal::CaptureStdout();
        utils::save_keys(private_key, public_key, "PRIVATE", "PUBLIC");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[INFO] Private key saved to: " + private_key.string() +
                                                              "\n[INFO] Public key saved to: " + public_key.string() +
                                                              "\n");
        struct stat info {};
        ASSERT_EQ(::stat(private_key.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(read_file(private_key), "PRIVATE");
        EXPECT_EQ(read_file(public_key), "PUBLIC");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    }
}

}  // namespace
