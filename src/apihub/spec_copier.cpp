/*
 * Runs a producer-consumer copy. The constructor builds one S3 copier per worker and starts the
 * threads, add_task queues a key on the bounded queue, and each worker pops tasks until it meets
 * an end marker. One mutex guards the queue and the counters, and one condition variable wakes
 * every waiter when they change. finish must follow the last add_task.
 */
#include "apihub/spec_copier.h"

#include <algorithm>

#include "blob/s3.h"
#include "utils/error.h"

namespace apihub {

std::optional<std::string> definition_key(const ApihubApiDefinitionStorage& record) {
    if (!record.tenant_id) return std::nullopt;
    return record.tenant_id->str() + "/" + record.api_target_id.str() + "/" + record.fileReference + ".def";
}

ApiSpecCopier::ApiSpecCopier(std::int64_t total_items, utils::Logger logger, const std::string& src_apihub_storage,
                             const std::string& dst_apihub_storage, int pool_size, bool is_src_folder)
    : logger_(std::move(logger)) {
    if (total_items <= 0) {
        no_items_ = true;
        return;
    }
    if (pool_size < 1) throw utils::ValueError("The copier needs at least one worker");
    // Example: pool_size 10 and total_items 3 give a queue of 100 slots but only 3 workers, since
    // the worker count is capped at the item count.
    capacity_ = static_cast<std::size_t>(pool_size) * 10;
    auto workers = static_cast<int>(std::min<std::int64_t>(pool_size, total_items));
    tracker_ = std::make_shared<ProgressTracker>(total_items, 5, logger_);
    // Every worker's clients are built here, on the caller's thread, so that
    // a location that cannot be used fails at once instead of leaving the
    // queue without workers.
    for (int i = 0; i < workers; ++i) {
        copiers_.push_back(std::make_unique<blob::S3Copier>(src_apihub_storage, dst_apihub_storage, is_src_folder));
    }
    // Set before any thread starts, so put never sees zero running workers during start-up.
    running_ = workers;
    for (auto& copier : copiers_) workers_.emplace_back([this, &copier] { work(*copier); });
}

ApiSpecCopier::~ApiSpecCopier() {
    try {
        finish();
    } catch (...) {
        // If finish throws, the threads still have to be joined before the members they use are
        // destroyed.
        join_workers();
    }
}

void ApiSpecCopier::add_task(const ApihubApiDefinitionStorage& record) {
    if (no_items_) throw utils::Error("0 items were set to be copied");
    auto key = definition_key(record);
    if (!key) {
        logger_.error("Failed to copy stored definition " + record.id.str() + ": it has no tenant id");
        return;
    }
    // The same key serves as source and destination, so the file keeps its path in the
    // destination.
    put(std::make_pair(*key, *key));
}

void ApiSpecCopier::put(Task task) {
    std::unique_lock lock(mutex_);
    if (finished_) throw utils::Error("The copier is finished");
    // Waits for a free slot, but stops waiting once every worker has ended, since then nothing
    // would ever free one.
    changed_.wait(lock, [&] { return queue_.size() < capacity_ || running_ == 0; });
    if (running_ == 0) throw utils::Error("No copy worker is running: " + worker_failure_);
    queue_.push_back(std::move(task));
    ++unfinished_;
    changed_.notify_all();
}

void ApiSpecCopier::finish() {
    if (no_items_) return;
    {
        std::unique_lock lock(mutex_);
        if (finished_) return;
        for (std::size_t i = 0; i < workers_.size(); ++i) {
            changed_.wait(lock, [&] { return queue_.size() < capacity_ || running_ == 0; });
            // Once every worker has ended, no more markers are needed, and waiting for space would
            // never end.
            if (running_ == 0) break;
            queue_.push_back(std::nullopt);
            ++unfinished_;
            changed_.notify_all();
        }
        // Without running workers, queued tasks stay unfinished; the check after joining reports
        // that as a failure.
        changed_.wait(lock, [&] { return unfinished_ == 0 || running_ == 0; });
        finished_ = true;
    }
    join_workers();
    std::lock_guard lock(mutex_);
    if (unfinished_ != 0) throw utils::Error("No copy worker is running: " + worker_failure_);
}

void ApiSpecCopier::join_workers() {
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

void ApiSpecCopier::work(blob::S3Copier& copier) {
    try {
        logger_.info("Starting copy worker");
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
                // Wakes producers and finish, which may be waiting for a free slot.
                changed_.notify_all();
            }
            if (task) {
                try {
                    copier.copy(task->first, task->second);
                    tracker_->increment();
                } catch (const std::exception& e) {
                    logger_.error("Failed to copy " + task->first + " to " + task->second + ": " + e.what());
                }
            }
            std::lock_guard lock(mutex_);
            --unfinished_;
            changed_.notify_all();
            if (!task) break;
        }
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        worker_failure_ = e.what();
    } catch (...) {
        std::lock_guard lock(mutex_);
        worker_failure_ = "unknown failure";
    }
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
}

}  // namespace apihub
