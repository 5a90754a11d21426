/*
 * Digests, MD5-based key derivation, hex SHA-256 and secure random filling, built on OpenSSL's EVP
 * interface. Each algorithm getter fetches once into a function-local static, which C++
 * initialises once even when callers race. digest and openssl_kdf reuse those handles with a fresh
 * DigestContext per call. Sha256Hasher instead keeps its own fetched implementation and one
 * context reused across calls. Failures reported by the OpenSSL calls here are thrown as Error.
 */
#include "utils/crypto.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

#include "utils/bytes.h"
#include "utils/error.h"

namespace utils {

void throw_openssl_alloc_failure() { throw Error("cannot allocate an OpenSSL context"); }

// OPENSSL_cleanse is used because a plain fill just before the vector frees its memory may be
// dropped as a dead store.
SecretBytes::~SecretBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

namespace {

const EVP_MD* fetch_digest(const char* name) {
    const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (md == nullptr) throw Error(std::string(name) + " is not available");
    return md;
}

}  // namespace

const EVP_MD* md5_algorithm() {
    // If initialising the static throws, it stays uninitialised, so the next call tries the fetch
    // again.
    static const EVP_MD* md = fetch_digest("MD5");
    return md;
}

const EVP_MD* sha1_algorithm() {
    static const EVP_MD* md = fetch_digest("SHA1");
    return md;
}

const EVP_MD* sha256_algorithm() {
    static const EVP_MD* md = fetch_digest("SHA256");
    return md;
}

const EVP_CIPHER* aes_256_cbc_algorithm() {
    static const EVP_CIPHER* cipher = [] {
        const EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
        if (c == nullptr) throw Error("AES-256-CBC is not available");
        return c;
    }();
    return cipher;
}

std::vector<std::uint8_t> digest(const EVP_MD* md, std::initializer_list<std::string_view> parts) {
    DigestContext ctx;
    // The output is sized from the algorithm: 16 bytes for MD5, 20 for SHA-1, 32 for SHA-256.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    bool ok = EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1;
    // Once a step fails, ok stays false and && skips the remaining updates.
    for (std::string_view part : parts) ok = ok && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) == 1;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), out.data(), nullptr) != 1) throw Error("digest failed");
    return out;
}

SecretBytes openssl_kdf(std::size_t req, std::string_view secret, std::string_view salt) {
    constexpr std::size_t block = 16;
    // Rounded up to whole MD5 blocks: req 40 and req 48 both give 48 bytes, and req 0 gives an
    // empty result with no rounds.
    SecretBytes out((req + block - 1) / block * block);
    DigestContext ctx;
    for (std::size_t at = 0; at < out.size(); at += block) {
        // EVP_DigestInit_ex resets the reused context each round. Every block after the first
        // hashes the previous block first: with at = 16, bytes 0..15 feed the hash written to
        // bytes 16..31.
        bool ok = EVP_DigestInit_ex(ctx.get(), md5_algorithm(), nullptr) == 1 &&
                  (at == 0 || EVP_DigestUpdate(ctx.get(), out.data() + at - block, block) == 1) &&
                  EVP_DigestUpdate(ctx.get(), secret.data(), secret.size()) == 1 &&
                  EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx.get(), out.data() + at, nullptr) == 1;
        if (!ok) throw Error("key derivation failed");
    }
    return out;
}

std::string sha256(std::string_view value, std::optional<std::string_view> salt) {
    // An absent salt becomes an empty view, which adds nothing to the hash, so absent and empty
    // salts give the same digest.
    auto d = digest(sha256_algorithm(), {salt.value_or(std::string_view()), value});
    return to_hex(d.data(), d.size());
}

Sha256Hasher::Sha256Hasher() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)) {
    if (md_ == nullptr) throw Error("SHA-256 is not available");
}

Sha256Hasher::~Sha256Hasher() { EVP_MD_free(md_); }

void Sha256Hasher::hex_digest(std::string_view first, std::string_view second, char* out) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    // 32 bytes is the SHA-256 digest size, so exactly 64 hex characters (HEX_SIZE) are written.
    unsigned char d[32];
    // EVP_DigestInit_ex2 resets the reused context before each digest, so nothing from the
    // previous call carries over.
    if (EVP_DigestInit_ex2(ctx_.get(), md_, nullptr) != 1 ||
        EVP_DigestUpdate(ctx_.get(), first.data(), first.size()) != 1 ||
        EVP_DigestUpdate(ctx_.get(), second.data(), second.size()) != 1 ||
        EVP_DigestFinal_ex(ctx_.get(), d, nullptr) != 1) {
        throw Error("digest failed");
    }
    for (std::size_t i = 0; i < sizeof d; ++i) {
        out[2 * i] = DIGITS[d[i] >> 4];
        out[2 * i + 1] = DIGITS[d[i] & 15];
    }
}

void random_bytes(void* out, std::size_t size) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        // RAND_bytes takes an int count, so large requests are filled in chunks of at most 1 << 20
        // bytes.
        int n = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
        if (RAND_bytes(p, n) != 1) throw Error("the secure random source failed");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace utils
