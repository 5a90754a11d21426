/*
 * Console output; a warning flushes standard output first, so earlier lines print before it.
 */
#include "utils/log.h"

#include <iostream>

namespace utils {

void say(std::string_view line) { std::cout << line << std::endl; }

void Logger::warning(std::string_view message) const {
    observe(message);
    std::cout.flush();
    std::cerr << message << std::endl;
}

}  // namespace utils
