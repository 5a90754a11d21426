#pragma once
// Copies stored API definition files from a location (or a local folder) to
// a destination location on a fixed pool of worker threads, fed through a
// bounded first-in first-out queue. Each worker owns its own storage
// clients; all share one progress tracker. The clients are built before any
// worker starts, so an invalid location fails the construction; should every
// worker end early all the same, adding tasks and finishing fail instead of
// waiting for ever.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apihub/models.h"
#include "apihub/spec_copy_progress.h"
#include "utils/log.h"

namespace blob {
class S3Copier;
}

namespace apihub {

// "{tenant_id}/{api_target_id}/{fileReference}.def"; absent without a tenant.
std::optional<std::string> definition_key(const ApihubApiDefinitionStorage& record);

class ApiSpecCopier {
public:
    ApiSpecCopier(std::int64_t total_items, utils::Logger logger, const std::string& src_apihub_storage,
                  const std::string& dst_apihub_storage, int pool_size = 10, bool is_src_folder = false);
    ApiSpecCopier(const ApiSpecCopier&) = delete;
    ApiSpecCopier& operator=(const ApiSpecCopier&) = delete;
    // Finishes a copier that was not finished (errors are dropped).
    ~ApiSpecCopier();

    // Queues the copy of the record's file; blocks while the queue is full.
    // Fails with "0 items were set to be copied" on a copier for no items,
    // and when the copier is finished or no worker is running any more.
    void add_task(const ApihubApiDefinitionStorage& record);
    // Queues one end marker per worker, waits until every queued element is
    // processed and every worker has ended.
    void finish();

    bool no_items() const { return no_items_; }
    int pool_size() const { return static_cast<int>(workers_.size()); }
    std::size_t queue_capacity() const { return capacity_; }

private:
    using Task = std::optional<std::pair<std::string, std::string>>;  // absent: end marker
    void put(Task task);
    void work(blob::S3Copier& copier);
    void join_workers();

    bool no_items_ = false;
    bool finished_ = false;
    utils::Logger logger_;
    std::size_t capacity_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> queue_;
    std::size_t unfinished_ = 0;  // queued or in work
    int running_ = 0;             // workers that have not ended
    std::string worker_failure_;
    std::shared_ptr<ProgressTracker> tracker_;
    std::vector<std::unique_ptr<blob::S3Copier>> copiers_;
    std::vector<std::thread> workers_;
};

}  // namespace apihub
