// The stored-secret containers: base64 and raw values, target configuration
// values holding them, and container files. The first byte picks the form.
#include <unistd.h>

#include <filesystem>

#include "export/decrypt.h"
#include "fuzz/fuzz.h"
#include "utils/error.h"
#include "utils/fs.h"
#include "utils/json.h"

namespace {

constexpr std::string_view secret = "fuzz-secret";
const char* const config_keys[] = {"login", "ssh_credentials", "authentication", "proxy", "oauth", "otp",
                                   "sensor_secret", "client_certificate_password", "other"};

// One scratch folder for the container files of this process.
const utils::TempDir& scratch() {
    static utils::TempDir dir("qrv-fuzz-");
    return dir;
}

void run(std::uint8_t form, std::string_view input) {
    switch (form % 4) {
        case 0: export_::decrypt(input, secret, true); break;
        case 1: export_::decrypt(input, secret, false); break;
        case 2: {
            const char* key = config_keys[input.empty() ? 0 : static_cast<unsigned char>(input[0]) % 9];
            if (!input.empty()) input.remove_prefix(1);
            export_::decrypt_target_config_data(key, utils::parse_json(input), secret);
            break;
        }
        default: {
            const auto in = scratch().path() / "in", out = scratch().path() / "out";
            utils::write_file(in, input);
            export_::decrypt_file(in, out, secret, 32);
            fuzz::expect(std::filesystem::file_size(out) + 16 < std::filesystem::file_size(in),
                         "the plain file is shorter than the ciphertext after the header");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    try {
        run(data[0], fuzz::text(data + 1, size - 1));
    } catch (const utils::Error&) {
    }
    return 0;
}
