#pragma once
// Runs a program to its end, feeding standard input and collecting output.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs argv[0] (searched on PATH) with the arguments, in `cwd` when given,
// with `input` on standard input (closed afterwards) and extra environment
// entries "NAME=value".
// `on_start` runs on another thread with the child's process id while the
// child runs.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = {},
                          const std::filesystem::path& cwd = {}, const std::vector<std::string>& env = {},
                          const std::function<void(pid_t)>& on_start = {});

// Path from an environment variable set by CTest, with a fallback.
std::string env_or(const char* name, const std::string& fallback);

// Runs a Python reference script from tests/reference with the arguments.
ProcessResult run_python(const std::string& script, const std::vector<std::string>& args,
                         const std::string& input = {});

// Runs `argv[0]` (searched on PATH) and returns what it wrote on standard
// output; throws std::runtime_error unless it exits with status 0.
std::string run_program(const std::vector<std::string>& argv);

// Runs tests/reference/{script} and returns its standard output; throws
// std::runtime_error unless it exits with status 0.
std::string run_reference_script(const std::string& script, const std::vector<std::string>& args);

// The Python interpreter used as reference ($QRV_PYTHON, else /usr/bin/python3).
std::string python();

// The source tree ($QRV_SOURCE_DIR, else the tree this file was compiled from).
std::filesystem::path source_dir();

}  // namespace test
