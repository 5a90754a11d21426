/*
 * Turns the current errno into an OSError; call it before anything else can change errno.
 */
#include "utils/error.h"

#include <cerrno>
#include <cstring>

namespace utils {

void throw_errno(const std::string& what) {
    throw OSError(what + ": " + std::strerror(errno));
}

}  // namespace utils
