#include "exporter/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <mutex>
#include <thread>

namespace exporter {
namespace {

std::mutex folder_mutex;
std::filesystem::path cleanup_folder;

sigset_t watched_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void install_interrupt_cleanup() {
    sigset_t set = watched_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) return;
        std::lock_guard lock(folder_mutex);
        if (!cleanup_folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(cleanup_folder, ec);
        }
        std::cout.flush();
        std::cerr << "\nInterrupted: the export was stopped and its temporary folder removed." << std::endl;
        _exit(128 + signal);
    }).detach();
}

void set_cleanup_folder(const std::filesystem::path& folder) {
    std::lock_guard lock(folder_mutex);
    cleanup_folder = folder;
}

}  // namespace exporter
