/*
 * Decrypts values and files in OpenSSL's salted AES-256-CBC format, and the scanner's encrypted
 * settings built on it. decrypt checks the header and length of one value, runs CbcDecryption over
 * the whole ciphertext and strips the padding that padding_length checks. decrypt_file does the
 * same piece by piece into a file. The settings helpers hash ids with an installation salt to get
 * a password and choose which members are encrypted. They replace each such member with its
 * decrypted text once as_text confirms it is UTF-8.
 */
#include "export/decrypt.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "utils/base64.h"
#include "utils/crypto.h"
#include "utils/dict_util.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/utf8.h"

namespace export_ {
namespace {

using Json = nlohmann::ordered_json;
using utils::ValueError;

constexpr std::string_view MAGIC = "Salted__";
constexpr std::size_t HEADER_SIZE = 16;
constexpr std::size_t BLOCK_SIZE = 16;

// Owns one running AES-256-CBC decryption whose key and IV are derived from a
// password and a salt; hands out the blocks as decrypted, padding included.
class CbcDecryption {
public:
    CbcDecryption(std::string_view secret, std::string_view salt) {
        // The 48 derived bytes split into a 32-byte key and the 16-byte IV that follows it.
        utils::SecretBytes key_iv = utils::openssl_kdf(48, secret, salt);
        if (EVP_DecryptInit_ex(ctx_.get(), utils::aes_256_cbc_algorithm(), nullptr, key_iv.data(), key_iv.data() + 32) != 1 ||
            EVP_CIPHER_CTX_set_padding(ctx_.get(), 0) != 1) {
            throw utils::Error("cannot start AES-256-CBC decryption");
        }
    }

    // Decrypts whole blocks from `in` into `out`, which has room for `size` bytes.
    void update(const void* in, std::size_t size, void* out) {
        // EVP_DecryptUpdate takes an int length, so large inputs go in 1 MiB steps; each step
        // stays a multiple of 16 when size is.
        constexpr std::size_t step = 1 << 20;
        for (std::size_t at = 0; at < size; at += step) {
            int n = static_cast<int>(std::min(step, size - at));
            int written = 0;
            if (EVP_DecryptUpdate(ctx_.get(), static_cast<unsigned char*>(out) + at, &written,
                                  static_cast<const unsigned char*>(in) + at, n) != 1 ||
                written != n) {
                throw utils::Error("AES-256-CBC decryption failed");
            }
        }
    }

private:
    utils::CipherContext ctx_;
};

// Length of the PKCS #7 padding that ends `plain`, or 0 when it is malformed.
std::size_t padding_length(std::string_view plain) {
    if (plain.empty()) return 0;
    auto n = static_cast<unsigned char>(plain.back());
    // For example, a plaintext ending in three 0x03 bytes gives 3. A last byte of 0, or one larger
    // than the text, gives 0, which both callers treat as a failed decryption.
    if (n == 0 || n > plain.size()) return 0;
    bool ok = std::all_of(plain.end() - n, plain.end(), [n](char c) { return static_cast<unsigned char>(c) == n; });
    return ok ? n : 0;
}

// The decrypted bytes as text; the text itself stays out of the message.
std::string as_text(std::string plain) {
    if (!utils::utf8_decode(plain)) throw ValueError("decrypted value is not valid UTF-8 text");
    return plain;
}

const std::array<std::string_view, 3> STRING_ENCRYPTED = {"oauth", "sensor_secret", "client_certificate_password"};
constexpr std::string_view PLACEHOLDER = "-----";

}  // namespace

std::string decrypt(std::optional<std::string_view> data, std::string_view secret, bool b64) {
    if (!data) throw ValueError("null data");
    std::string raw;
    if (b64) {
        auto decoded = utils::b64decode(*data);
        if (!decoded) throw ValueError("b64decode error");
        raw = std::move(*decoded);
    } else {
        raw = *data;
    }
    // The magic is checked first, so input shorter than 8 bytes fails as "prefix not found" and
    // input of 8 to 15 bytes fails as an invalid header.
    if (!std::string_view(raw).starts_with(MAGIC)) throw ValueError("prefix not found");
    if (raw.size() < HEADER_SIZE) throw ValueError("invalid header length");
    std::size_t size = raw.size() - HEADER_SIZE;
    if (size == 0) throw ValueError("no ciphertext");
    if (size % BLOCK_SIZE != 0) throw ValueError("ciphertext length is not a multiple of 16");
    // The salt is the 8 bytes between the magic and the ciphertext.
    CbcDecryption cbc(secret, std::string_view(raw).substr(MAGIC.size(), HEADER_SIZE - MAGIC.size()));
    std::string plain(size, '\0');
    cbc.update(raw.data() + HEADER_SIZE, size, plain.data());
    std::size_t pad = padding_length(plain);
    if (pad == 0) throw ValueError("could not decrypt data");
    // For example, 32 decrypted bytes ending in five 0x05 bytes leave 27.
    plain.resize(size - pad);
    return plain;
}

void decrypt_sso_settings(Json& sso_settings, std::string_view name, const utils::Uuid& owner_id,
                          std::string_view salt) {
    if (!sso_settings.is_object()) throw utils::TypeError("single-sign-on settings are no object");
    // The password is the hash of salt, owner id and name joined by colons; both members use the
    // same password.
    std::string password = utils::sha256(std::string(salt) + ":" + owner_id.str() + ":" + std::string(name));
    for (const char* member : {"x509_certificate", "private_key_password"}) {
        auto it = sso_settings.find(member);
        if (it == sso_settings.end() || it->is_null()) continue;
        if (!it->is_string()) throw utils::TypeError("Value is not a string");
        const auto& value = it->get_ref<const std::string&>();
        // Empty strings are kept as they are, as are missing and null members.
        if (!value.empty()) *it = as_text(decrypt(value, password));
    }
}

Json decrypt_target_config_data(std::string_view key_name, Json data, std::string_view password) {
    static const utils::PathConfig encrypted_paths = utils::make_path_config({
        {"login", {"credentials.password"}},
        {"ssh_credentials", {"password", "ssh_key", "key_password"}},
        {"authentication", {"password"}},
        {"proxy", {"password"}},
        {"oauth", {"settings.password"}},
        {"otp", {"secret_key"}},
    });
    if (data.is_object()) {
        auto paths = encrypted_paths.find(std::string(key_name));
        // A key name with no listed paths keeps its object unchanged, and only the paths present
        // in the object are decrypted.
        if (paths == encrypted_paths.end()) return data;
        for (const auto& path : paths->second) {
            if (auto value = utils::get_value_from_path(data, path)) {
                utils::set_value_in_path(data, path, as_text(decrypt(*value, password)));
            }
        }
    } else if (data.is_string() &&
               std::find(STRING_ENCRYPTED.begin(), STRING_ENCRYPTED.end(), key_name) != STRING_ENCRYPTED.end() &&
               data.get_ref<const std::string&>() != PLACEHOLDER) {
        return as_text(decrypt(data.get_ref<const std::string&>(), password));
    }
    return data;
}

std::string target_config_password(const utils::Uuid& target_id, std::string_view target_secret_salt) {
    return utils::sha256(target_id.str(), target_secret_salt);
}

void decrypt_file(const std::filesystem::path& in_filename, const std::filesystem::path& out_filename,
                  std::string_view secret, std::size_t chunk_size) {
    if (chunk_size == 0 || chunk_size % BLOCK_SIZE != 0) {
        throw ValueError("chunk size must be a positive multiple of 16");
    }
    utils::File in = utils::File::open_read(in_filename);
    char header[HEADER_SIZE];
    // A file shorter than the 16-byte header fails before any output file is created.
    if (in.read_up_to(header, HEADER_SIZE) < HEADER_SIZE) throw ValueError("Invalid prefix length");
    if (std::string_view(header, MAGIC.size()) != MAGIC) throw ValueError("Invalid prefix");
    CbcDecryption cbc(secret, std::string_view(header + MAGIC.size(), HEADER_SIZE - MAGIC.size()));

    // Plain text may be secret: the file is for its owner alone.
    utils::File out = utils::File::create(out_filename, 0600);
    std::vector<char> piece(chunk_size);
    std::vector<char> plain(chunk_size);
    std::uint64_t written = 0;
    std::size_t last = 0;
    // After the loop, plain still holds the last piece's plaintext, because the final zero-length
    // read writes nothing into it.
    while (std::size_t n = in.read_up_to(piece.data(), chunk_size)) {
        if (n % BLOCK_SIZE != 0) throw ValueError("Invalid chunk length");
        cbc.update(piece.data(), n, plain.data());
        out.write(plain.data(), n);
        written += n;
        last = n;
    }
    // Catches a file with no ciphertext after its header, where last stays 0.
    if (last < BLOCK_SIZE) throw ValueError("Invalid chunk length");
    std::size_t pad = padding_length(std::string_view(plain.data(), last));
    if (pad == 0) throw ValueError("Invalid padding length");
    // The padding was already written with the last piece, so the file is cut back. For example,
    // 8208 bytes of ciphertext read as 8192 and 16 with a pad of 5 leave 8203 bytes.
    if (::ftruncate(out.fd(), static_cast<off_t>(written - pad)) != 0) {
        utils::throw_errno("Cannot truncate '" + out_filename.string() + "'");
    }
    out.close();
}

void decrypt_upload(const std::filesystem::path& file_path, const utils::Uuid& organization_id,
                    const utils::Uuid& upload_id, const std::filesystem::path& decrypted_file, std::string_view salt) {
    // The two ids are concatenated before they are hashed with the uploads salt.
    std::string password = utils::sha256(organization_id.str() + upload_id.str(), salt);
    decrypt_file(file_path, decrypted_file, password);
}

}  // namespace export_
