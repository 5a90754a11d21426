/*
 * Counts finished copies under a mutex. Each time the percentage enters a new band of
 * log_interval_percent points, it logs a progress line.
 */
#include "apihub/spec_copy_progress.h"

#include <string>

#include "utils/error.h"

namespace apihub {

ProgressTracker::ProgressTracker(std::int64_t total_items, int log_interval_percent, std::optional<utils::Logger> logger)
    : total_(total_items),
      log_interval_percent_(log_interval_percent),
      logger_(logger ? std::move(*logger) : utils::Logger("apihub.spec_copy_progress")) {
    if (log_interval_percent < 1) throw utils::ValueError("The progress interval must be at least 1 percent");
}

void ProgressTracker::increment() {
    std::lock_guard guard(lock_);
    ++completed_;
    if (total_ <= 0) return;
    std::int64_t percentage = completed_ * 100 / total_;
    // Example: with total 200 and interval 5, the 10th item gives 5% and logs (band 1 after band
    // 0); the 11th still gives 5% and does not log; the 20th gives 10% and logs.
    if (percentage / log_interval_percent_ > last_reported_percentage_ / log_interval_percent_) {
        logger_.info("Progress: " + std::to_string(percentage) + "% complete (" + std::to_string(completed_) + "/" +
                     std::to_string(total_) + ")");
        last_reported_percentage_ = percentage;
    }
}

void ProgressTracker::complete() {
    logger_.info("Process complete. Processed " + std::to_string(completed()) + " items.");
}

std::int64_t ProgressTracker::completed() const {
    std::lock_guard guard(lock_);
    return completed_;
}

}  // namespace apihub
