#pragma once
// Running the outside programs that tests check against.
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// Runs `argv[0]` (searched on PATH) with its arguments, without a shell, and
// returns what it wrote on standard output. Throws std::runtime_error when it
// cannot be started or exits with a status other than 0.
std::string run_program(const std::vector<std::string>& argv);

// The Python interpreter used as reference ($QRV_PYTHON, else /usr/bin/python3).
std::string python();

// The source tree ($QRV_SOURCE_DIR, else the current directory).
std::filesystem::path source_dir();

}  // namespace test_support
