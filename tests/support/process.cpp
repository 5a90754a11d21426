/*
 * Runs child processes for the tests and finds the Python interpreter and the source tree.
 * run_process forks and connects three pipes to the child. One poll loop then writes the input and
 * reads standard output and standard error together, so a child that fills one pipe cannot stall
 * the other. The other runners wrap run_process and throw when the exit status is not zero.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test {

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset, so the fallback is returned.
    return v && *v ? v : fallback;
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                          const std::filesystem::path& cwd, const std::vector<std::string>& env,
                          const std::function<void(pid_t)>& on_start) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program; dup2 below makes descriptors 0 to
    // 2 without that flag, so those three stay open.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        // putenv changes only the child's environment, and the strings of `env` stay alive until
        // exec.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent closes the child's ends; otherwise reads would never see end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    std::thread watcher;
    if (on_start) watcher = std::thread(on_start, pid);
    // With SIGPIPE ignored, writing to a child that quit returns an error instead of killing the
    // test process.
    signal(SIGPIPE, SIG_IGN);
    ProcessResult result;
    std::size_t written = 0;
    int in_fd = in[1];
    // Empty input closes standard input at once, so the child sees end of file immediately.
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        // poll skips entries whose descriptor is -1, which is how closed streams drop out.
        pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}, {in_fd, POLLOUT, 0}};
        poll(fds, 3, -1);
        char buf[65536];
        for (int i = 0; i < 2; ++i) {
            // A hang-up or an error still triggers a read, which returns 0 or -1 and marks that
            // stream closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? out_open : err_open) = false;
            }
        }
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // Writes may be partial; `written` records how far the input has gone.
            ssize_t n = write(in_fd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    // The loop ends when both outputs close, which can happen before all input was written.
    if (in_fd >= 0) close(in_fd);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (watcher.joinable()) watcher.join();
    // A child killed by a signal reports 128 plus the signal number, e.g. 137 for SIGKILL (9).
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string python() { return env_or("QRV_PYTHON", "/usr/bin/python3"); }

std::filesystem::path source_dir() {
    // Three parents up from tests/support/process.cpp is the root of the source tree.
    return env_or("QRV_SOURCE_DIR", std::filesystem::path(__FILE__).parent_path().parent_path().parent_path());
}

std::string run_program(const std::vector<std::string>& argv) {
    auto result = run_process(argv);
    if (result.status != 0) throw std::runtime_error(argv[0] + " failed: " + result.err);
    return result.out;
}

std::string run_reference_script(const std::string& script, const std::vector<std::string>& args) {
    auto result = run_python(script, args);
    if (result.status != 0) throw std::runtime_error(script + " failed: " + result.err);
    return result.out;
}

ProcessResult run_python(const std::string& script, const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv{python(), (source_dir() / "tests" / "reference" / script).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, input);
}

}  // namespace test
