/*
 * Shows a progress line on standard error. count_record forwards each record to the one registered
 * meter, which redraws at most every 200 milliseconds. Meters register only when standard error is
 * a terminal and put back the meter they replaced when destroyed.
 */
#include "utils/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace utils {
namespace {

ProgressMeter* active = nullptr;

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(200);

// Writes to standard error directly: no buffer to mix with other output.
void write_stderr(const char* text, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, size);
        // Stops at the first failed or empty write, dropping the rest.
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Carriage return, then the escape that erases to the end of the line.
constexpr char CLEAR_LINE[] = "\r\033[K";

}  // namespace

void count_record() noexcept {
    if (active != nullptr) active->count();
}

ProgressMeter::ProgressMeter(std::string label)
    : label_(std::move(label)), start_(std::chrono::steady_clock::now()), last_draw_(start_), previous_(active) {
    if (::isatty(STDERR_FILENO) == 1) active = this;
}

ProgressMeter::~ProgressMeter() {
    if (active != this) return;
    active = previous_;
    if (drawn_) write_stderr(CLEAR_LINE, sizeof CLEAR_LINE - 1);
}

void ProgressMeter::count() noexcept {
    // The clock is read once every 256 records only.
    if ((++count_ & 0xFF) != 0) return;
    auto now = std::chrono::steady_clock::now();
    // At least 200 milliseconds apart: five redraws a second at most.
    if (now - last_draw_ < REDRAW_INTERVAL) return;
    last_draw_ = now;
    draw();
}

void ProgressMeter::draw() noexcept {
    // The rate uses this draw's time: 51200 records after 2 seconds show 25600 records/s.
    double seconds = std::chrono::duration<double>(last_draw_ - start_).count();
    char line[256];
    int size = std::snprintf(line, sizeof line, "\r%s: %llu records, %.0f records/s\033[K", label_.c_str(),
                             static_cast<unsigned long long>(count_),
                             seconds > 0 ? static_cast<double>(count_) / seconds : 0.0);
    if (size <= 0) return;
    // snprintf returns the untruncated length, so a long label is cut to the 255 characters the
    // buffer holds.
    write_stderr(line, std::min(static_cast<std::size_t>(size), sizeof line - 1));
    drawn_ = true;
}

}  // namespace utils
