// quorvel-package-inspect PACKAGE PRIVATE_KEY: checks that a migration
// package decrypts and that every file of its data tree reads back.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "inspector/inspector.h"
#include "utils/fs.h"

namespace {

std::mutex plaintext_mutex;
std::filesystem::path plaintext_folder;  // removed when a signal ends the program

// Ctrl-C, SIGTERM and SIGHUP end the program through a watcher thread that
// first removes the folder holding the decrypted data.
void remove_plaintext_on_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) return;
        std::lock_guard lock(plaintext_mutex);
        // The main thread may still be writing below the folder; it cannot
        // create the folder itself again, so a few passes empty it for good.
        std::error_code ec;
        for (int pass = 0; pass < 100 && !plaintext_folder.empty() && std::filesystem::exists(plaintext_folder, ec);
             ++pass) {
            std::filesystem::remove_all(plaintext_folder, ec);
        }
        std::cerr << "\nInterrupted: the decrypted data was removed." << std::endl;
        _exit(128 + signal);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: quorvel-package-inspect dravona_platform.zip PRIVATE_KEY.pem" << std::endl;
        return 2;
    }
    remove_plaintext_on_signals();
    inspector::Report report;
    std::optional<utils::TempDir> work;
    {
        // Made and registered under the lock, so a signal never finds the
        // folder made but unknown.
        std::lock_guard lock(plaintext_mutex);
        try {
            work.emplace("qrv-inspect-");
        } catch (const std::exception& e) {
            std::cout << "First problem: " << e.what() << std::endl;
            return 1;
        }
        plaintext_folder = work->path();
    }
    report = inspector::inspect_package(argv[1], argv[2], work->path());
    {
        std::lock_guard lock(plaintext_mutex);
        work.reset();
        plaintext_folder.clear();
    }
    inspector::print_report(std::cout, report);
    return report.problem ? 1 : 0;
}
