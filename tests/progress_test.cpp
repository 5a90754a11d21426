#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "utils/progress.h"

namespace {

// Points standard error at `fd` for the object's life.
class StderrRedirect {
public:
    explicit StderrRedirect(int fd) : saved_(::dup(STDERR_FILENO)) { ::dup2(fd, STDERR_FILENO); }
    ~StderrRedirect() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

// Counts records under a meter until it has had time to draw at least once.
void count_under_meter() {
    utils::ProgressMeter meter("apihub");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(450);
    while (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 256; ++i) utils::count_record();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string drain(int fd) {
    std::string out;
    char buf[4096];
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

TEST(Progress, TerminalShowsCountAndRateAndClearsTheLine) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    {
        StderrRedirect redirect(slave);
        count_under_meter();
    }
    std::string out = drain(master);
    ::close(slave);
    ::close(master);
    EXPECT_EQ(out.rfind("\rapihub: ", 0), 0u) << out;
    EXPECT_NE(out.find(" records, "), std::string::npos) << out;
    EXPECT_NE(out.find(" records/s"), std::string::npos) << out;
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out.substr(out.size() - 4), "\r\033[K") << out;
}

TEST(Progress, NothingWhenStandardErrorIsNoTerminal) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    {
        StderrRedirect redirect(pipe_fds[1]);
        count_under_meter();
    }
    ::close(pipe_fds[1]);
    EXPECT_EQ(drain(pipe_fds[0]), "");
    ::close(pipe_fds[0]);
}

}  // namespace
