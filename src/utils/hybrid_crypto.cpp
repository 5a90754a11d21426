/*
 * Encrypts a file for an RSA public key, decrypts it with the matching private key, and makes and
 * stores RSA key pairs. Encryption draws a random session key and nonce, wraps the session key
 * with RSA-OAEP, writes the wrapped key and the nonce, streams the input through AES-256-GCM and
 * appends the tag. Decryption reads these fields back in the same order, unwraps the key, streams
 * the ciphertext into the output, and keeps the output only when the final tag check passes.
 * OpenSSL objects are owned by unique_ptr aliases. OpenSSL failures become ValueError with
 * OpenSSL's latest reason, which also empties its error queue.
 */
#include "utils/hybrid_crypto.h"

#include <openssl/bio.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "utils/crypto.h"
#include "utils/error.h"
#include "utils/fs.h"

namespace utils {
namespace {

// Bytes read per cipher update. A 200,000-byte input goes in as 65536, 65536, 65536 and 3392
// bytes, and each piece fits the int that EVP_CipherUpdate takes.
constexpr std::size_t PIECE_SIZE = 65536;
// OpenSSL's default GCM nonce length is 12 bytes, so start_gcm sets this length explicitly before
// it supplies the nonce.
constexpr std::size_t NONCE_SIZE = 16;
constexpr std::size_t TAG_SIZE = 16;
// A file too short to hold the fixed fields and a failed tag check give the same message, so the
// caller cannot tell them apart.
constexpr const char* TAMPERED = "Decryption failed: Key incorrect or data tampered with.";

// Turns an OpenSSL free function, given as a template argument, into a deleter type, so each alias
// below names its own free function without storing a pointer to it.
template <auto Free>
struct Freer {
    template <class T>
    void operator()(T* p) const noexcept { Free(p); }
};
// Each owns one OpenSSL object and frees it on destruction.
using Pkey = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO_free_all>>;
using DecoderCtx = std::unique_ptr<OSSL_DECODER_CTX, Freer<OSSL_DECODER_CTX_free>>;

// The AES-256 key length; unwrap_session_key refuses any unwrapped key of another length.
constexpr std::size_t SESSION_KEY_SIZE = 32;

// Owns the removal of one file: deletes it on destruction unless `keep()` was
// called, so a file that was not finished properly does not stay behind.
class RemoveUnlessKept {
public:
    explicit RemoveUnlessKept(std::filesystem::path path) : path_(std::move(path)) {}
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    // Uses the error_code overload, so a failed removal cannot throw out of the destructor, where
    // a throw would terminate the program.
    ~RemoveUnlessKept() {
        std::error_code ec;
        if (!kept_) std::filesystem::remove(path_, ec);
    }
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

// The reason of the latest OpenSSL failure; empties OpenSSL's error queue.
std::string openssl_reason() {
    // Peeks at the newest queued error, then clears the whole queue so that stale entries are not
    // reported with a later, unrelated failure.
    unsigned long code = ERR_peek_last_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    ERR_clear_error();
    return reason != nullptr ? reason : "unknown error";
}

[[noreturn]] void throw_openssl(const std::string& what) { throw ValueError(what + ": " + openssl_reason()); }


// A growable in-memory BIO that receives the PEM text written by generate_key_pair.
Bio memory_bio() {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) throw_openssl("Cannot allocate a memory buffer");
    return bio;
}

// The PEM text written to `bio`, without the line end after the closing marker.
std::string pem_text(BIO* bio) {
    char* data = nullptr;
    // The pointer points into the BIO's own buffer, which is not NUL-terminated, so the text is
    // copied with the explicit size.
    long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(size));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Refuses pass-phrase protected keys instead of asking on the terminal.
int no_passphrase(char*, std::size_t, std::size_t*, const OSSL_PARAM[], void*) { return 0; }

// Reads an RSA key in PEM form; `selection` picks public or private keys.
Pkey load_rsa_key(const std::filesystem::path& path, int selection, const char* what) {
    std::string pem = read_file(path);
    EVP_PKEY* raw = nullptr;
    DecoderCtx decoder(OSSL_DECODER_CTX_new_for_pkey(&raw, "PEM", nullptr, "RSA", selection, nullptr, nullptr));
    // A pass-phrase callback that returns 0 makes an encrypted key fail to decode instead of
    // prompting.
    bool ok = decoder && OSSL_DECODER_CTX_set_passphrase_cb(decoder.get(), no_passphrase, nullptr) == 1;
    const auto* data = reinterpret_cast<const unsigned char*>(pem.data());
    std::size_t size = pem.size();
    // The decoder advances data and size, so local copies are passed rather than the string
    // itself.
    ok = ok && OSSL_DECODER_from_data(decoder.get(), &data, &size) == 1;
    // Ownership is taken before the check, so a key that was decoded is still freed when the throw
    // below happens.
    Pkey key(raw);
    OPENSSL_cleanse(pem.data(), pem.size());
    if (!ok || !key) throw_openssl(quoted(path) + " holds no RSA " + what + " in PEM form");
    return key;
}

// SHA-1 is used for both the OAEP digest and MGF1. Wrapping and unwrapping must agree, so changing
// either one makes files that already exist undecryptable.
PkeyCtx oaep_context(EVP_PKEY* key, bool encrypt) {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || (encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) <= 0)
        throw_openssl("Cannot set up RSA-OAEP");
    return ctx;
}

std::vector<unsigned char> wrap_session_key(EVP_PKEY* key, const SecretBytes& session_key,
                                            const std::filesystem::path& key_path) {
    PkeyCtx ctx = oaep_context(key, true);
    std::size_t size = 0;
    std::vector<unsigned char> wrapped;
    // The first call, with no output buffer, reports the needed size (the modulus length, 512
    // bytes for a 4096-bit key); the second call writes the result, and its actual length is kept.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, session_key.data(), session_key.size()) == 1) {
        wrapped.resize(size);
        if (EVP_PKEY_encrypt(ctx.get(), wrapped.data(), &size, session_key.data(), session_key.size()) == 1) {
            wrapped.resize(size);
            return wrapped;
        }
    }
    throw_openssl("Cannot encrypt the session key for the public key " + quoted(key_path));
}

void unwrap_session_key(EVP_PKEY* key, const std::vector<unsigned char>& wrapped, SecretBytes& session_key,
                        const std::filesystem::path& input_file) {
    PkeyCtx ctx = oaep_context(key, false);
    // The unwrapped OAEP output is always shorter than the wrapped input, so a buffer of
    // wrapped.size() is enough.
    std::vector<unsigned char> plain(wrapped.size());
    std::size_t size = plain.size();
    bool ok = EVP_PKEY_decrypt(ctx.get(), plain.data(), &size, wrapped.data(), wrapped.size()) == 1 &&
              size == session_key.size();
    if (ok) std::copy_n(plain.begin(), size, session_key.data());
    // The temporary plaintext is wiped on both success and failure.
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!ok) throw_openssl("Cannot decrypt the session key of " + quoted(input_file) + " with this private key");
}

void start_gcm(CipherContext& ctx, const SecretBytes& session_key, const unsigned char* nonce, bool encrypt) {
    int enc = encrypt ? 1 : 0;
    // The first init picks the cipher and the direction, the nonce length is set next, and only
    // then are the key and the nonce supplied; the nonce length must be known before the nonce is
    // given.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NONCE_SIZE), nullptr) != 1 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, session_key.data(), nonce, enc) != 1)
        throw_openssl("Cannot start AES-256-GCM");
}

// Runs `in` through the cipher into `out`, one piece at a time: exactly
// `length` bytes, or everything up to the end of the file when absent.
void stream_pieces(EVP_CIPHER_CTX* ctx, File& in, File& out, std::optional<std::uint64_t> length) {
    std::vector<unsigned char> piece(PIECE_SIZE);
    std::vector<unsigned char> result(PIECE_SIZE + EVP_MAX_BLOCK_LENGTH);
    // With no length, the counter starts at UINT64_MAX, so only a read that returns 0 at the end
    // of the file stops the loop.
    std::uint64_t left = length.value_or(UINT64_MAX);
    while (left > 0) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE_SIZE, left));
        std::size_t got = want;
        // With a length, read_exact makes a file shorter than promised fail instead of being
        // processed in part.
        if (length)
            in.read_exact(piece.data(), want);
        else
            got = in.read(piece.data(), want);
        if (got == 0) break;
        int size = 0;
        // GCM is a stream mode, so each update outputs as many bytes as it takes in; the spare
        // EVP_MAX_BLOCK_LENGTH in result meets the EVP buffer rule.
        if (EVP_CipherUpdate(ctx, result.data(), &size, piece.data(), static_cast<int>(got)) != 1)
            throw_openssl("AES-256-GCM failed on " + quoted(in.path()));
        out.write(result.data(), static_cast<std::size_t>(size));
        left -= got;
    }
}

}  // namespace

std::pair<std::string, std::string> generate_key_pair(int key_size) {
    if (key_size <= 0) throw ValueError("Invalid RSA key size: " + std::to_string(key_size));
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(key_size)));
    if (!key) throw_openssl("Cannot generate a " + std::to_string(key_size) + "-bit RSA key pair");
    Bio private_bio = memory_bio();
    Bio public_bio = memory_bio();
    // The traditional writer, given no cipher, emits an unencrypted PKCS #1 key; PUBKEY emits
    // SubjectPublicKeyInfo.
    if (PEM_write_bio_PrivateKey_traditional(private_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(public_bio.get(), key.get()) != 1)
        throw_openssl("Cannot write the RSA key pair as PEM");
    return {pem_text(private_bio.get()), pem_text(public_bio.get())};
}

void save_keys(const std::filesystem::path& private_key_path, const std::filesystem::path& public_key_path,
               std::string_view private_key, std::string_view public_key) {
    // The private key goes to a fresh owner-only file that then replaces the
    // target, so it is never readable by others, whatever was there before.
    File temp = File::create_temp_beside(private_key_path);
    // If the write, the close or the rename throws, the guard deletes the temporary file.
    RemoveUnlessKept temp_guard(temp.path());
    temp.write(private_key);
    temp.close();
    if (std::rename(temp.path().c_str(), private_key_path.c_str()) != 0)
        throw_errno("Cannot write " + quoted(private_key_path));
    // After the rename, the temporary name no longer refers to the key, so the guard must not act
    // on it.
    temp_guard.keep();
    // Readable by all, writable by its owner only, whatever the umask: a key
    // that others may replace would let them read later packages.
    write_file_with_rights(public_key_path, public_key, 0644);
    std::cout << "[INFO] Private key saved to: " << private_key_path.string() << std::endl;
    std::cout << "[INFO] Public key saved to: " << public_key_path.string() << std::endl;
}

void encrypt_file_with_public_key(const std::filesystem::path& input_file, const std::filesystem::path& output_file,
                                  const std::filesystem::path& public_key_path) {
    Pkey key = load_rsa_key(public_key_path, EVP_PKEY_PUBLIC_KEY, "public key");
    SecretBytes session_key(SESSION_KEY_SIZE);
    std::array<unsigned char, NONCE_SIZE> nonce{};
    // The session key comes from OpenSSL's private random generator; the nonce is stored openly,
    // so the public generator is used for it.
    if (RAND_priv_bytes(session_key.data(), static_cast<int>(session_key.size())) != 1 ||
        RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1)
        throw_openssl("Cannot draw random bytes");
    // A key that cannot wrap fails here, before the output file is created.
    std::vector<unsigned char> wrapped = wrap_session_key(key.get(), session_key, public_key_path);
    CipherContext ctx;
    start_gcm(ctx, session_key, nonce.data(), true);

    File in = File::open_read(input_file);
    File out = File::create(output_file);
    // The header order (wrapped key, then nonce) is the order decrypt_file_with_private_key reads
    // it back.
    out.write(wrapped.data(), wrapped.size());
    out.write(nonce.data(), nonce.size());
    stream_pieces(ctx.get(), in, out, std::nullopt);

    std::array<unsigned char, EVP_MAX_BLOCK_LENGTH> rest{};
    std::array<unsigned char, TAG_SIZE> tag{};
    int size = 0;
    // The tag can be fetched only after the final call; for GCM the final call normally adds no
    // bytes, but any bytes it does return are written.
    if (EVP_EncryptFinal_ex(ctx.get(), rest.data(), &size) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_SIZE), tag.data()) != 1)
        throw_openssl("Cannot finish the encryption of " + quoted(input_file));
    out.write(rest.data(), static_cast<std::size_t>(size));
    out.write(tag.data(), tag.size());
    out.close();
}

void decrypt_file_with_private_key(const std::filesystem::path& input_file, const std::filesystem::path& output_file,
                                   const std::filesystem::path& private_key_path) {
    // The KEYPAIR selection makes a public-key-only PEM fail to load.
    Pkey key = load_rsa_key(private_key_path, EVP_PKEY_KEYPAIR, "private key");
    // k is the modulus length in bytes and thus the length of the wrapped key, for example 512 for
    // a 4096-bit key.
    const auto k = static_cast<std::size_t>(EVP_PKEY_get_size(key.get()));

    File in = File::open_read(input_file);
    const std::uint64_t size = in.size();
    // The smallest valid file is k + 32 bytes (544 for a 4096-bit key), which holds an empty
    // plaintext.
    if (size < k + NONCE_SIZE + TAG_SIZE) throw ValueError(TAMPERED);
    std::vector<unsigned char> wrapped(k);
    std::array<unsigned char, NONCE_SIZE> nonce{};
    in.read_exact(wrapped.data(), wrapped.size());
    in.read_exact(nonce.data(), nonce.size());
    SecretBytes session_key(SESSION_KEY_SIZE);
    // The key is unwrapped before the output is created, so a wrong private key leaves no output
    // file behind.
    unwrap_session_key(key.get(), wrapped, session_key, input_file);
    CipherContext ctx;
    start_gcm(ctx, session_key, nonce.data(), false);

    // Plain text is written before the tag is checked; it stays only when the
    // tag matches.
    RemoveUnlessKept output_guard(output_file);
    File out = File::create(output_file);
    // The ciphertext length leaves exactly the tag unread. For a 1000-byte file and k = 512, that
    // is 1000 − 512 − 16 − 16 = 456 bytes.
    stream_pieces(ctx.get(), in, out, size - k - NONCE_SIZE - TAG_SIZE);
    std::array<unsigned char, TAG_SIZE> tag{};
    in.read_exact(tag.data(), tag.size());
    std::array<unsigned char, EVP_MAX_BLOCK_LENGTH> rest{};
    int rest_size = 0;
    // The expected tag must be set before the final call, which is where GCM compares it.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_SIZE), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), rest.data(), &rest_size) != 1) {
        // The queue is cleared so that the generic message stands alone and no OpenSSL error is
        // left to surface in a later message.
        ERR_clear_error();
        throw ValueError(TAMPERED);
    }
    out.write(rest.data(), static_cast<std::size_t>(rest_size));
    out.close();
    // The output is kept only after its final bytes are written and the file is closed without
    // error.
    output_guard.keep();
    std::cout << "Decryption successful: File integrity verified." << std::endl;
}

}  // namespace utils
