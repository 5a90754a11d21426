/*
 * Tests the export decryption routines against ciphertext made by the OpenSSL command line and
 * passwords hashed by Python, so each expected value comes from a tool other than the code under
 * test. The Decrypt fixture writes the plaintext and the password into a temporary folder and runs
 * openssl enc. When a fixed salt is given, it puts back the salt header. python_sha256 derives the
 * passwords that each recipe expects. Each test seals data, passes it to a decrypt function and
 * compares the result. expect_failure checks that every failure message is exact and contains none
 * of the listed secrets.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "export/decrypt.h"
#include "support/process.h"
#include "utils/error.h"
#include "utils/fs.h"

using nlohmann::ordered_json;

namespace {

// These fixed identifiers feed the password recipes below: the owner for single sign-on, the
// target for target configuration, and owner plus upload for uploads.
const utils::Uuid kOwner = *utils::Uuid::parse_canonical("3f2a1c44-8d0e-4b6a-9c1f-5e7d2b8a6c30");
const utils::Uuid kTarget = *utils::Uuid::parse_canonical("a1b2c3d4-e5f6-4789-8abc-def012345678");
const utils::Uuid kUpload = *utils::Uuid::parse_canonical("99887766-5544-4332-8110-ffeeddccbbaa");
// Installation-wide salt that is mixed into the single sign-on and target configuration passwords.
const std::string kSalt = "installation-salt-7f3e";

// Encrypts with the OpenSSL command line as the scanner stores its secrets.
class Decrypt : public ::testing::Test {
protected:
    // All helper files live in the fixture's one scratch folder, so names such as plain and pass
    // are overwritten on each call.
    std::filesystem::path path(const char* name) const { return dir_.path() / name; }

    // Base64 text (wrapped at 64 columns) or raw bytes. With a fixed salt the
    // output is repeatable; the tool then leaves out the header, which is put
    // back here.
    std::string openssl_enc(const std::string& plain, const std::string& password, bool base64,
                            const std::string& salt_hex = "") {
        // Each call rewrites the input, so earlier plaintext never leaks into a later seal.
        utils::write_file(path("plain"), plain);
        // The password goes through a file with mode 0600 rather than argv. openssl's file: source
        // reads only its first line, so the trailing newline is not part of the key.
        utils::write_file(path("pass"), password + "\n", 0600);
        // MD5 as the key-derivation digest together with -salt gives the Salted__ plus eight salt
        // bytes layout that the decrypt functions parse.
        std::vector<std::string> argv = {"openssl", "enc",  "-aes-256-cbc", "-md", "md5",
                                         "-salt",   "-pass", "file:" + path("pass").string(),
                                         "-in",     path("plain").string()};
        // -S fixes the salt so that failure tests get repeatable bytes. The hex must have an even
        // length, because the loop below reads two characters at a time.
        if (!salt_hex.empty()) argv.insert(argv.end(), {"-S", salt_hex});
        std::string sealed = test::run_program(argv);
        if (!salt_hex.empty()) {
            std::string salt;
            // Turns each hex pair into one byte; for example 0102030405060708 becomes the eight
            // bytes 0x01 to 0x08, the salt length the header needs.
            for (std::size_t i = 0; i < salt_hex.size(); i += 2) {
                salt.push_back(static_cast<char>(std::stoi(salt_hex.substr(i, 2), nullptr, 16)));
            }
            // Restores the 16-byte header (eight magic bytes, eight salt bytes), so the result has
            // the same layout as a run with a random salt.
            sealed = "Salted__" + salt + sealed;
        }
        return base64 ? to_base64(sealed) : sealed;
    }

    // openssl base64 wraps at 64 columns and ends with a newline, so the decrypt functions must
    // accept wrapped, newline-terminated text.
    std::string to_base64(const std::string& raw) {
        utils::write_file(path("raw"), raw);
        return test::run_program({"openssl", "base64", "-in", path("raw").string()});
    }

    // SHA-256 hex of the salt and the value, by Python's hashlib.
    static std::string python_sha256(const std::string& value, const std::string& salt = "") {
        // Python joins the salt before the value, so python_sha256(v, s) hashes s followed by v.
        // An empty salt hashes the value alone.
        auto out = test::run_program(
            {test::python(), "-c",
             "import hashlib, sys; print(hashlib.sha256((sys.argv[2] + sys.argv[1]).encode()).hexdigest())", value,
             salt});
        // hexdigest is always 64 characters; substr drops the newline that print adds.
        return out.substr(0, 64);
    }

    utils::TempDir dir_;
};

// Runs `action`, which must fail with `message`, and checks that no secret
// leaks into the message.
template <class F>
void expect_failure(F action, const std::string& message, const std::vector<std::string>& secrets) {
    // Only utils::Error is caught, so any other exception escapes and ends the test as an uncaught
    // error rather than as a message mismatch.
    try {
        action();
        ADD_FAILURE() << "no failure, expected " << message;
    } catch (const utils::Error& e) {
        EXPECT_EQ(e.what(), message);
        // Each secret is searched for whole in the message, so a message that contained any listed
        // secret fails here.
        for (const auto& s : secrets) EXPECT_EQ(std::string(e.what()).find(s), std::string::npos);
    }
}

TEST_F(Decrypt, SingleSignOnRecipe) {
    const std::string cert = "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUYQ==\n-----END CERTIFICATE-----\n";
    // The single sign-on password hashes salt, owner id and the field group name joined by colons,
    // with no separate salt argument.
    auto password = python_sha256(kSalt + ":" + kOwner.str() + ":sso_settings");
    ordered_json settings = {{"x509_certificate", openssl_enc(cert, password, true)},
                             {"private_key_password", ""},
                             {"entity_id", "https://idp.example.test"}};
    // Decrypts in place. Only x509_certificate was sealed, so the empty private_key_password and
    // the plain entity_id must come out unchanged.
    export_::decrypt_sso_settings(settings, "sso_settings", kOwner, kSalt);
    EXPECT_EQ(settings, (ordered_json{{"x509_certificate", cert},
                                      {"private_key_password", ""},
                                      {"entity_id", "https://idp.example.test"}}));
}

TEST_F(Decrypt, TargetConfigurationRecipe) {
    // The target password hashes the salt followed by the target id. The ASSERT ties the library's
    // own recipe to Python's result before any case relies on it.
    auto password = python_sha256(kTarget.str(), kSalt);
    ASSERT_EQ(export_::target_config_password(kTarget, kSalt), password);
    auto enc = [&](const std::string& plain) { return openssl_enc(plain, password, true); };
    struct Case {
        const char* name;
        ordered_json stored;
        ordered_json expected;
    };
    // One sealed value is reused. Under keys the recipe opens it is decrypted; under proxy and
    // headers it must pass through still sealed.
    const std::string pw = enc("s3cr\xc3\xa9t pass");
    // The cases cover nested credentials, several fields of one object, whole values sealed as
    // strings, a string without the sealed prefix that stays as it is, and a non-string value.
    const Case cases[] = {
        {"login", {{"url", "https://a.example.test"}}, {{"url", "https://a.example.test"}}},
        {"login",
         {{"credentials", {{"username", "u"}, {"password", pw}}}, {"url", "x"}},
         {{"credentials", {{"username", "u"}, {"password", "s3cr\xc3\xa9t pass"}}}, {"url", "x"}}},
        {"ssh_credentials",
         {{"password", enc("p1")}, {"ssh_key", enc("-----BEGIN KEY-----")}, {"user", "root"}},
         {{"password", "p1"}, {"ssh_key", "-----BEGIN KEY-----"}, {"user", "root"}}},
        {"oauth", {{"settings", {{"password", enc("o1")}}}}, {{"settings", {{"password", "o1"}}}}},
        {"oauth", enc("o2"), "o2"},
        {"sensor_secret", enc("sensor"), "sensor"},
        {"client_certificate_password", enc("ccp"), "ccp"},
        {"sensor_secret", "-----", "-----"},
        {"proxy", pw, pw},
        {"headers", {{"password", pw}}, {{"password", pw}}},
        {"otp", 42, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ordered_json before = c.stored;
        EXPECT_EQ(export_::decrypt_target_config_data(c.name, c.stored, password), c.expected);
        // The copy taken before the call shows that the stored document is not changed.
        EXPECT_EQ(c.stored, before);
    }
    // A null secret_key under otp is rejected as not a string, and the message does not show the
    // password.
    expect_failure([&] { export_::decrypt_target_config_data("otp", {{"secret_key", nullptr}}, password); },
                   "Value is not a string", {password});
    // A wrong password gives one generic message that shows neither key.
    expect_failure([&] { export_::decrypt_target_config_data("otp", {{"secret_key", pw}}, "wrong"); },
                   "could not decrypt data", {password});
    // Plain bytes that are no UTF-8 text fail without showing them.
    expect_failure([&] { export_::decrypt_target_config_data("otp", {{"secret_key", enc("\xff TOPSECRET")}}, password); },
                   "decrypted value is not valid UTF-8 text", {password, "TOPSECRET"});
}

TEST_F(Decrypt, UploadRecipeAndFileSizes) {
    // The upload password hashes the uploads salt followed by the owner id and the upload id.
    auto password = python_sha256(kOwner.str() + kUpload.str(), "uploads-salt-19a");
    // Empty, one block (a whole padding block follows), short, one piece,
    // several pieces; with pieces of 8192 bytes and of one block.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 8192},    {16, 8192},     {1000, 8192},
                                                         {8192, 8192}, {20000, 8192}, {20000, 16}};
    for (const auto& [size, chunk] : cases) {
        SCOPED_TRACE(std::to_string(size) + "/" + std::to_string(chunk));
        std::string plain;
        // The pattern i*7 + i/251 shifts by one every 251 bytes, so it does not repeat with period
        // 256, and a piece written at the wrong offset would not compare equal.
        for (std::size_t i = 0; i < size; ++i) plain.push_back(static_cast<char>(i * 7 + i / 251));
        utils::write_file(path("upload.enc"), openssl_enc(plain, password, false));
        // The 8192 cases go through decrypt_upload, which derives the password from owner, upload
        // and salt. The 16-byte case calls decrypt_file with an explicit piece size.
        if (chunk == 8192) {
            export_::decrypt_upload(path("upload.enc"), kOwner, kUpload, path("upload.out"), "uploads-salt-19a");
        } else {
            export_::decrypt_file(path("upload.enc"), path("upload.out"), password, chunk);
        }
        EXPECT_EQ(utils::read_file(path("upload.out")), plain);
    }
    // 16 header bytes plus 16 data bytes plus a whole padding block give 48, so block-aligned
    // input gains a full block.
    EXPECT_EQ(openssl_enc(std::string(16, 'x'), password, false).size(), 48u);
}

TEST_F(Decrypt, StoredValueFailures) {
    const std::string password = "correct horse";
    const std::string plain = "the plain secret";
    // The fixed salt makes sealed repeatable. The first assertion proves it opens before the
    // failures are tried.
    const std::string sealed = openssl_enc(plain, password, true, "0102030405060708");
    ASSERT_EQ(export_::decrypt(sealed, password), plain);
    // Each case names the first check it fails: no data, bad base64, missing magic, short header,
    // header with nothing after it, then ciphertext of 10 bytes.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "null data"},
        {"U2FsdGVkX1", "b64decode error"},  // a group of four left open
        {"", "prefix not found"},
        {to_base64("NotSalted_0123456789abcdef"), "prefix not found"},
        {to_base64("Salted__abc"), "invalid header length"},
        {to_base64("Salted__01234567"), "no ciphertext"},
        {to_base64("Salted__01234567" "0123456789"), "ciphertext length is not a multiple of 16"},
    };
    for (const auto& [data, message] : cases) {
        expect_failure([&] { export_::decrypt(data, password); }, message, {password});
    }
    expect_failure([&] { export_::decrypt(sealed, "wrong horse"); }, "could not decrypt data", {password, plain});
    // With the third argument false, the same sealed text no longer yields its prefix, so that
    // flag changes how the input is read.
    expect_failure([&] { export_::decrypt(sealed, password, false); }, "prefix not found", {password});
}

TEST_F(Decrypt, FileFailures) {
    const std::string password = "file pass";
    const std::string sealed = openssl_enc("some file content", password, false, "0102030405060708");
    // Raw file cases: a header shorter than 16 bytes, wrong magic with a valid remainder, a header
    // with no data, and 8 bytes beyond the block size.
    const std::pair<std::string, std::string> cases[] = {
        {"Salted__1234", "Invalid prefix length"},
        {"NotSalt_12345678" + sealed.substr(16), "Invalid prefix"},
        {sealed.substr(0, 16), "Invalid chunk length"},
        {sealed + "12345678", "Invalid chunk length"},
    };
    for (const auto& [content, message] : cases) {
        utils::write_file(path("bad.enc"), content);
        expect_failure([&] { export_::decrypt_file(path("bad.enc"), path("bad.out"), password); }, message,
                       {password});
    }
    utils::write_file(path("bad.enc"), sealed);
    // A wrong password still yields whole blocks, so the failure only appears as a bad padding
    // length after decryption.
    expect_failure([&] { export_::decrypt_file(path("bad.enc"), path("bad.out"), "wrong pass"); },
                   "Invalid padding length", {password, "some file content"});
}

}  // namespace
