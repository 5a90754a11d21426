#pragma once
// Digests, the key derivation of OpenSSL's salted encryption, the secure
// random source, and owners of OpenSSL contexts and key material.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

[[noreturn]] void throw_openssl_alloc_failure();

// Owns one OpenSSL object made by `New` and frees it with `Free` on
// destruction; fails with Error when it cannot be made.
template <class T, T* (*New)(), void (*Free)(T*)>
class OpenSslOwner {
public:
    OpenSslOwner() : ptr_(New()) {
        if (ptr_ == nullptr) throw_openssl_alloc_failure();
    }
    OpenSslOwner(const OpenSslOwner&) = delete;
    OpenSslOwner& operator=(const OpenSslOwner&) = delete;
    ~OpenSslOwner() { Free(ptr_); }
    T* get() const { return ptr_; }

private:
    T* ptr_;
};

// A digest context.
using DigestContext = OpenSslOwner<EVP_MD_CTX, EVP_MD_CTX_new, EVP_MD_CTX_free>;
// A cipher context; freeing it clears its key schedule.
using CipherContext = OpenSslOwner<EVP_CIPHER_CTX, EVP_CIPHER_CTX_new, EVP_CIPHER_CTX_free>;

// Owns secret bytes (keys, initialisation vectors) and overwrites them with
// zeros on destruction.
class SecretBytes {
public:
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    SecretBytes(SecretBytes&&) noexcept = default;
    SecretBytes& operator=(SecretBytes&&) = delete;
    ~SecretBytes();
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Algorithms fetched from the default provider once for the life of the
// process: passing OpenSSL's built-in names (EVP_sha1() and the like) makes
// it fetch the algorithm again on every use, which costs more than a short
// digest itself. Never freed; safe from any thread.
const EVP_MD* md5_algorithm();
const EVP_MD* sha1_algorithm();
const EVP_MD* sha256_algorithm();
const EVP_CIPHER* aes_256_cbc_algorithm();

// The digest with algorithm `md` (e.g. sha256_algorithm()) of the parts one after
// the other.
std::vector<std::uint8_t> digest(const EVP_MD* md, std::initializer_list<std::string_view> parts);

// Key material of OpenSSL's salted encryption (EVP_BytesToKey with MD5 and one
// iteration): 16-byte blocks D(i) = MD5(D(i-1), secret, salt), D(0) empty,
// until `req` bytes are covered. Returns the blocks one after the other.
SecretBytes openssl_kdf(std::size_t req, std::string_view secret, std::string_view salt);

// Lower-case hex SHA-256 of the salt followed by the value; of the value alone
// when the salt is absent or empty.
std::string sha256(std::string_view value, std::optional<std::string_view> salt = std::nullopt);

// Owns one SHA-256 implementation fetched once and one digest context reused
// for every digest, so that a digest allocates nothing: for hot loops of
// many short digests. Not shared between threads.
class Sha256Hasher {
public:
    static constexpr std::size_t HEX_SIZE = 64;
    Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;
    ~Sha256Hasher();
    // Writes the lower-case hex digest of `first` followed by `second` to
    // `out` (HEX_SIZE characters, no terminator).
    void hex_digest(std::string_view first, std::string_view second, char* out);

private:
    EVP_MD* md_;
    DigestContext ctx_;
};

// Fills `out` from the secure random source.
void random_bytes(void* out, std::size_t size);

}  // namespace utils
