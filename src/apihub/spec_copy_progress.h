#pragma once
// Counts finished items of a long job and logs the progress each time it
// crosses another step of `log_interval_percent` percent. Safe for use by
// several threads at once.
#include <cstdint>
#include <mutex>
#include <optional>

#include "utils/log.h"

namespace apihub {

class ProgressTracker {
public:
    // Fails with ValueError for an interval below 1 percent.
    explicit ProgressTracker(std::int64_t total_items, int log_interval_percent = 10,
                             std::optional<utils::Logger> logger = std::nullopt);

    // One item done; logs "Progress: {percentage}% complete ({completed}/{total})"
    // when the percentage reaches a step above the last one logged.
    void increment();
    // Logs "Process complete. Processed {completed} items."
    void complete();

    std::int64_t completed() const;

private:
    std::int64_t total_;
    std::int64_t completed_ = 0;
    mutable std::mutex lock_;
    int log_interval_percent_;
    std::int64_t last_reported_percentage_ = 0;
    utils::Logger logger_;
};

}  // namespace apihub
