/*
 * Keeps the run's phase, and in the finished phase the package path, in globals guarded by one
 * mutex that the signal watcher and the three phase calls share. Because the watcher holds that
 * mutex while it acts, a signal never sees a phase half changed.
 */
#include "exporter/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "utils/fs.h"
#include "utils/stop.h"

namespace exporter {
namespace {

enum class Phase { quiet, working, finished };

std::mutex phase_mutex;
Phase phase = Phase::quiet;
std::filesystem::path finished_package;

sigset_t watched_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Flushes standard output first so pending output comes before the message, then ends at once with
// _exit, skipping destructors; SIGINT (2) gives status 130.
[[noreturn]] void leave(const std::string& line, int signal) {
    std::cout.flush();
    std::cerr << "\n" << line << std::endl;
    _exit(128 + signal);
}

}  // namespace

void install_interrupt_cleanup() {
    sigset_t set = watched_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) return;
            std::lock_guard lock(phase_mutex);
            switch (phase) {
                case Phase::quiet: leave("Interrupted.", signal);
                case Phase::finished:
                    leave("Interrupted: the export had finished; the package is kept: " +
                              utils::quoted(finished_package),
                          signal);
                // No exit here: the stop is only recorded, and the loop goes back to wait for the
                // next signal.
                case Phase::working: utils::request_stop(signal); break;
            }
        }
    }).detach();
}

void begin_work() {
    std::lock_guard lock(phase_mutex);
    phase = Phase::working;
}

void finish_work(const std::filesystem::path& package) {
    std::lock_guard lock(phase_mutex);
    // The check runs under the lock, so a signal that arrives after it is treated as finished and
    // the package is kept.
    utils::throw_if_stopped();
    phase = Phase::finished;
    finished_package = std::filesystem::absolute(package);
}

int end_work() {
    std::lock_guard lock(phase_mutex);
    phase = Phase::quiet;
    return utils::stop_signal();
}

std::string interruption_report(const std::filesystem::path& folder, bool removed) {
    if (folder.empty()) return "Interrupted: the export was stopped before its temporary folder was made.";
    if (removed) return "Interrupted: the export was stopped and its temporary folder removed.";
    return "Interrupted: the export was stopped, but its temporary folder could not be removed: " +
           utils::quoted(folder);
}

}  // namespace exporter
