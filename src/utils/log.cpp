#include "utils/log.h"

#include <iostream>

namespace utils {

void Logger::warning(std::string_view message) const {
    observe(message);
    std::cout.flush();
    std::cerr << message << std::endl;
}

}  // namespace utils
