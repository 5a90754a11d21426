#pragma once
// Runs the outside reference scripts of tests/reference with the reference
// Python interpreter (env QRV_PYTHON, sources under QRV_SOURCE_DIR; without
// them /usr/bin/python3 and the source tree this file was compiled from).
#include <string>
#include <vector>

namespace testsupport {

// Runs `tests/reference/{script}` with `args` and returns its standard output;
// raises std::runtime_error when the script exits with a non-zero status.
std::string run_reference_script(const std::string& script, const std::vector<std::string>& args);

}  // namespace testsupport
