/*
 * A stop request lives in one atomic that any thread reads without a lock, while hooks are raw
 * entry pointers in one list guarded by one mutex. Running, adding and removing hooks all take
 * that mutex, so removing a hook waits for a running action.
 */
#include "utils/stop.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace utils {

struct StopHook::Entry {
    std::function<void()> action;
};

namespace {

std::atomic<int> requested_signal{0};
std::mutex hooks_mutex;
std::vector<StopHook::Entry*>& hooks() {
    static std::vector<StopHook::Entry*> list;
    return list;
}

}  // namespace

void request_stop(int signal) noexcept {
    int none = 0;
    // Only the first request is kept; signal 0 is stored as -1 so it still counts as a request,
    // and stop_signal reports it as 0.
    requested_signal.compare_exchange_strong(none, signal == 0 ? -1 : signal);
    std::lock_guard lock(hooks_mutex);
    for (auto* entry : hooks()) {
        try {
            entry->action();
        } catch (...) {
            // A hook that fails leaves the work to notice the request itself.
        }
    }
}

bool stop_requested() noexcept { return requested_signal.load() != 0; }

int stop_signal() noexcept { return std::max(requested_signal.load(), 0); }

void throw_if_stopped() {
    if (stop_requested()) throw Interrupted("the export was interrupted");
}

StopHook::StopHook(std::function<void()> action) : entry_(new Entry{std::move(action)}) {
    std::lock_guard lock(hooks_mutex);
    hooks().push_back(entry_.get());
}

void StopHook::Unregister::operator()(Entry* entry) const noexcept {
    {
        std::lock_guard lock(hooks_mutex);
        std::erase(hooks(), entry);
    }
    delete entry;
}

}  // namespace utils
