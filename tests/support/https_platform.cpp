/*
 * Starts the Python HTTPS test server as a child process and stops it again. The child writes its
 * port into a file in the temporary folder. The constructor polls for that file, and the
 * destructor sends SIGTERM to the child and reaps it.
 */
#include "support/https_platform.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/process.h"

namespace test {

HttpsPlatform::HttpsPlatform(const std::string& host_name) {
    std::string py = python();
    std::string script = (source_dir() / "tests" / "reference" / "https_platform.py").string();
    std::string folder = dir_.path().string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        execl(py.c_str(), py.c_str(), script.c_str(), folder.c_str(), host_name.c_str(), static_cast<char*>(nullptr));
        // Status 127 marks that execl itself failed, so the poll below sees the child exit.
        _exit(127);
    }
    // The server writes its port once it listens; a server that ends before
    // that has failed.
    auto port_file = dir_.path() / "port";
    for (int i = 0; !std::filesystem::exists(port_file); ++i) {
        int status = 0;
        // The wait gives up when the child has already exited, or after about 1200 polls of 50 ms,
        // roughly 60 seconds.
        if (waitpid(pid_, &status, WNOHANG) == pid_ || i > 1200) {
            pid_ = -1;
            throw std::runtime_error("the HTTPS test server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    port_ = utils::read_file(port_file);
}

HttpsPlatform::~HttpsPlatform() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace test
