#include "utils/email.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "utils/error.h"
#include "utils/utf8.h"

namespace utils {
namespace {

// Lower-cases every letter, not only the ASCII ones, by the Unicode tables of
// the C.UTF-8 locale. Text that is not UTF-8 is lower-cased in ASCII only.
std::string to_lower(std::string_view text) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    auto code_points = utf8_decode(text);
    if (!unicode || !code_points) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return out;
    }
    for (char32_t& cp : *code_points) cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), unicode));
    return utf8_encode(*code_points);
}

}  // namespace

std::string transform_email(std::string_view email, bool use_migrated_email_descriptor) {
    std::string lower = to_lower(email);
    if (!use_migrated_email_descriptor) return lower;
    auto at = lower.find('@');
    if (at == std::string::npos) throw ValueError("Invalid email format: " + lower);
    std::string_view local = std::string_view(lower).substr(0, at);
    std::string_view domain = std::string_view(lower).substr(at + 1);
    const char* descriptor = local.find('+') != std::string_view::npos ? "-migrated@" : "+migrated@";
    return std::string(local) + descriptor + std::string(domain);
}

}  // namespace utils
