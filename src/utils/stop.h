#pragma once
// Stopping a run from outside. A watcher (the signal thread) asks for a stop;
// the work notices it at its next check and unwinds, its owners cleaning up on
// the way. Asking also runs every registered stop hook, so that a database
// query in progress is cancelled instead of waited for.
#include <functional>
#include <memory>

#include "utils/error.h"

namespace utils {

// The work was stopped on request (an interrupting signal).
class Interrupted : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "KeyboardInterrupt"; }
};

// Records the request (the first signal number wins) and runs the hooks.
void request_stop(int signal) noexcept;
bool stop_requested() noexcept;
// The signal of the request, 0 when none came.
int stop_signal() noexcept;
// Raises Interrupted once a stop has been requested: called before every file
// is created or written and around every database statement.
void throw_if_stopped();

// Owns the registration of one action that a stop request runs (on the
// requesting thread). The action may run until the hook is destroyed, which
// waits for a running action to end.
class StopHook {
public:
    explicit StopHook(std::function<void()> action);
    StopHook(StopHook&&) noexcept = default;
    StopHook& operator=(StopHook&&) noexcept = default;
    ~StopHook() = default;

    struct Entry;  // the registered action

private:
    struct Unregister {
        void operator()(Entry* entry) const noexcept;
    };
    std::unique_ptr<Entry, Unregister> entry_;
};

}  // namespace utils
