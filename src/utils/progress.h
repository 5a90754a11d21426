#pragma once
// A running record count on one line of standard error while a service is
// being exported, for an operator watching a terminal. Nothing is shown when
// standard error is not a terminal; standard output is never touched.
#include <chrono>
#include <cstdint>
#include <string>

namespace utils {

// Counts one record written; every JSON Lines writer calls it.
void count_record() noexcept;

// Owns the progress line of one stretch of work: while it lives, the records
// counted are shown as "{label}: {count} records, {rate} records/s", redrawn
// at most five times a second; the line is cleared when it ends. One meter at
// a time, used on the thread that writes the records.
class ProgressMeter {
public:
    explicit ProgressMeter(std::string label);
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;
    ~ProgressMeter();

    void count() noexcept;

private:
    void draw() noexcept;
    std::string label_;
    std::uint64_t count_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    ProgressMeter* previous_;
};

}  // namespace utils
