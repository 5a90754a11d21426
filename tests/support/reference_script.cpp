/*
 * Runs a reference Python script through the shell and returns its standard output. The command
 * line is built from single-quoted words. The output is read to its end before the exit status is
 * checked. Only standard output is read, and it appears in the error message on failure.
 */
#include "support/reference_script.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

std::string env_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// One word for the shell: single-quoted, with embedded quotes escaped.
std::string shell_word(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

std::string run_reference_script(const std::string& script, const std::vector<std::string>& args) {
    // Without QRV_SOURCE_DIR the scripts are found beside this source file.
    const fs::path source_dir = env_or("QRV_SOURCE_DIR", fs::path(__FILE__).parent_path().parent_path().parent_path());
    std::string command = shell_word(env_or("QRV_PYTHON", "/usr/bin/python3")) + " " +
                          shell_word((source_dir / "tests/reference" / script).string());
    for (const auto& arg : args) command += " " + shell_word(arg);
    // popen runs the command through /bin/sh, so the quoting above keeps spaces and special
    // characters inside each argument.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = ::pclose(pipe);
    // A status of -1, death by a signal or a non-zero exit all throw.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command + " failed:\n" + output);
    return output;
}

}  // namespace testsupport
