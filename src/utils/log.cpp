#include "utils/log.h"

#include <iostream>

namespace utils {

void Logger::warning(std::string_view message) const {
    std::cout.flush();
    std::cerr << message << std::endl;
}

void Logger::error(std::string_view message) const { warning(message); }

}  // namespace utils
