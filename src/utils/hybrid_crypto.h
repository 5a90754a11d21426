#pragma once
// Hybrid file encryption for one RSA key holder: a fresh AES-256-GCM session
// key per file, wrapped with RSA-OAEP (SHA-1, MGF1-SHA-1). Encrypted layout:
//   [k bytes wrapped session key][16-byte nonce][ciphertext][16-byte tag]
// where k is the byte length of the RSA modulus. Files are streamed in
// 65,536-byte pieces, so memory use does not grow with the file.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace utils {

// A fresh RSA key pair (exponent 65537) as PEM texts without a line end after
// the closing marker: (PKCS #1 private key, SubjectPublicKeyInfo public key).
std::pair<std::string, std::string> generate_key_pair(int key_size = 4096);

// Writes both PEM texts, each file created or replaced and holding exactly the
// given bytes; the private key file has owner-only rights from its first byte,
// the public key file 0644 whatever the umask. Prints where each key was saved.
void save_keys(const std::filesystem::path& private_key_path, const std::filesystem::path& public_key_path,
               std::string_view private_key, std::string_view public_key);

// Encrypts `input_file` into `output_file` (created or replaced) for the RSA
// public key in the PEM file `public_key_path`.
void encrypt_file_with_public_key(const std::filesystem::path& input_file, const std::filesystem::path& output_file,
                                  const std::filesystem::path& public_key_path);

// Decrypts and authenticates a file made by `encrypt_file_with_public_key`,
// with an RSA private key in PEM (PKCS #1 or PKCS #8). A wrong key fails before
// `output_file` is created; a failed authentication deletes it and raises
// "Decryption failed: Key incorrect or data tampered with.".
void decrypt_file_with_private_key(const std::filesystem::path& input_file, const std::filesystem::path& output_file,
                                   const std::filesystem::path& private_key_path);

}  // namespace utils
