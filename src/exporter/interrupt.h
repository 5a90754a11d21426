#pragma once
// Interruption. Ctrl-C, SIGTERM and SIGHUP are taken by a watcher thread; what
// it does depends on the phase of the run:
//
// - quiet (no export under way: questions, the closing prompt after a
//   failure): it says so and ends the program with status 128 + signal;
// - working (from key preparation until the package is finished): it only
//   requests a stop (utils/stop.h), which cancels the running database
//   statement. The export raises Interrupted at its next check (every file
//   created or written, every statement, every piece read into an archive)
//   and unwinds; worker threads are owned by objects of the export and are
//   joined on the way out. Only then does the main thread remove the
//   temporary folder, so nothing creates a file once the removal has begun;
//   it then prints what really happened and ends with 128 + signal;
// - finished (the package is written): the package is kept, and the message
//   says so and where it is.
#include <filesystem>

namespace exporter {

// Blocks the three signals in every thread and starts the watcher; call once,
// before any other thread exists.
void install_interrupt_cleanup();

// Enters the working phase (also to clean up after a failure).
void begin_work();
// Enters the finished phase for the package at `package`; raises Interrupted
// when a stop was requested before, so the package is removed like any
// unfinished work.
void finish_work(const std::filesystem::path& package);
// Back to the quiet phase after the clean-up; returns the signal of a stop
// requested while working, 0 when none came.
int end_work();

// The line that tells what an interruption of the working phase left: the
// temporary folder `folder` (empty when none was made) and whether its
// removal left nothing behind.
std::string interruption_report(const std::filesystem::path& folder, bool removed);

}  // namespace exporter
