#pragma once
// Clean-up on interruption. Ctrl-C, SIGTERM and SIGHUP are taken by a watcher
// thread, which removes the registered folder (it holds decrypted secrets) and
// ends the program with status 128 + signal.
#include <filesystem>

namespace exporter {

// Blocks the three signals in every thread and starts the watcher; call once,
// before any other thread exists.
void install_interrupt_cleanup();
// The folder to remove on interruption; an empty path removes nothing.
void set_cleanup_folder(const std::filesystem::path& folder);

}  // namespace exporter
