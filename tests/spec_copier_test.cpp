#include <gtest/gtest.h>

#include <mutex>

#include "apihub/spec_copier.h"
#include "blob/s3.h"
#include "support/failure.h"
#include "support/s3.h"
#include "utils/error.h"
#include "utils/fs.h"

namespace {

// Collects the notes of a logger, from any thread.
struct Notes {
    std::mutex mutex;
    std::vector<std::string> lines;
    utils::Logger logger() {
        return utils::Logger("copy", [this](std::string_view, std::string_view message) {
            std::lock_guard lock(mutex);
            lines.emplace_back(message);
        });
    }
    std::vector<std::string> starting_with(const std::string& start) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.starts_with(start)) out.push_back(line);
        }
        return out;
    }
};

std::vector<std::string> progress_lines(std::int64_t total, int interval, const std::vector<int>& steps) {
    Notes notes;
    apihub::ProgressTracker tracker(total, interval, notes.logger());
    for (int step : steps) {
        for (int i = 0; i < step; ++i) tracker.increment();
    }
    return notes.starting_with("Progress");
}

TEST(ProgressTracker, LogsOnceForEachStepReached) {
    EXPECT_EQ(progress_lines(3, 10, {1, 1, 1}),
              (std::vector<std::string>{"Progress: 33% complete (1/3)", "Progress: 66% complete (2/3)",
                                        "Progress: 100% complete (3/3)"}));
    // Past the total the steps go on.
    EXPECT_EQ(progress_lines(20, 5, {20, 1, 1}).back(), "Progress: 110% complete (22/20)");
    EXPECT_EQ(progress_lines(1000, 5, {1000}).size(), 20u);
    EXPECT_TRUE(progress_lines(0, 5, {3}).empty());
    Notes notes;
    apihub::ProgressTracker tracker(4, 10, notes.logger());
    tracker.increment();
    tracker.complete();
    EXPECT_EQ(notes.lines.back(), "Process complete. Processed 1 items.");
    EXPECT_THROW(apihub::ProgressTracker(4, 0), utils::ValueError);
}

apihub::ApihubApiDefinitionStorage record(int tenant, int target, int file) {
    apihub::ApihubApiDefinitionStorage r;
    auto id = [](int kind, int n) {
        char text[37];
        std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", kind, n);
        return *utils::Uuid::parse_canonical(text);
    };
    r.id = id(3, file);
    r.tenant_id = id(1, tenant);
    r.api_target_id = id(2, target);
    r.fileReference = "ref-" + std::to_string(file);
    return r;
}

TEST(ApiSpecCopier, CopierForNoItemsRefusesTasks) {
    Notes notes;
    apihub::ApiSpecCopier copier(0, notes.logger(), "s3://a", "s3://b");
    EXPECT_TRUE(copier.no_items());
    EXPECT_EQ(test::failure_message<utils::Error>([&] { copier.add_task(record(1, 1, 1)); }),
              "0 items were set to be copied");
    copier.finish();
}

TEST(ApiSpecCopier, UnusableLocationFailsBeforeAnyTaskIsAdded) {
    Notes notes;
    EXPECT_EQ(test::failure_message<utils::ValueError>(
                  [&] { apihub::ApiSpecCopier copier(5, notes.logger(), "/tmp", "https://k:secret@bucket", 10, true); }),
              "Invalid S3 URL: https://bucket");
}

TEST(ApiSpecCopier, WorkersThatEndEarlyMakeAddingTasksFailInsteadOfHanging) {
    // A logger that fails on the workers' first note ends every worker.
    utils::Logger broken("copy", [](std::string_view, std::string_view message) {
        if (message == "Starting copy worker") throw utils::Error("log handler broke");
    });
    utils::TempDir dir;
    apihub::ApiSpecCopier copier(1000, broken, dir.path().string(), "s3://bucket?endpoint=http://127.0.0.1:9", 4, true);
    EXPECT_EQ(copier.pool_size(), 4);
    std::string message = test::failure_message<utils::Error>([&] {
        for (int i = 0; i < 1000; ++i) copier.add_task(record(1, 1, i));
    });
    EXPECT_EQ(message, "No copy worker is running: log handler broke");
}

class SpecCopierOnS3 : public ::testing::Test {
protected:
    const test::S3Server& server = test::S3Server::get();
    std::string prefix = "copy-" + std::to_string(std::rand()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    utils::TempDir dir{"qrv-copy-test-"};
    Notes notes;

    std::string write_definition(const apihub::ApihubApiDefinitionStorage& r) {
        std::string key = *apihub::definition_key(r);
        std::filesystem::create_directories((dir.path() / key).parent_path());
        std::string content = "{\"openapi\": \"3.0.0\", \"file\": \"" + r.fileReference + "\"}";
        utils::write_file(dir.path() / key, content);
        return content;
    }
};

TEST_F(SpecCopierOnS3, CopiesFiveHundredDefinitionsFromAFolder) {
    const int total = 500;
    {
        apihub::ApiSpecCopier copier(total, notes.logger(), dir.path().string(), server.url("qrv-dest", prefix), 10,
                                     true);
        EXPECT_EQ(copier.pool_size(), 10);
        EXPECT_EQ(copier.queue_capacity(), 100u);
        for (int i = 0; i < total; ++i) {
            write_definition(record(i % 3, i % 17, i));
            copier.add_task(record(i % 3, i % 17, i));
        }
        copier.finish();
    }
    EXPECT_EQ(server.list("qrv-dest", prefix + "/").size(), static_cast<std::size_t>(total));
    auto sample = record(1, 7, 313);
    EXPECT_EQ(server.object_digest("qrv-dest", prefix + "/" + *apihub::definition_key(sample)),
              std::to_string(write_definition(sample).size()) + " " + test::sha256_hex(write_definition(sample)));
    auto progress = notes.starting_with("Progress");
    ASSERT_EQ(progress.size(), 20u);
    EXPECT_EQ(progress.front(), "Progress: 5% complete (25/500)");
    EXPECT_EQ(progress.back(), "Progress: 100% complete (500/500)");
    EXPECT_EQ(notes.starting_with("Starting copy worker").size(), 10u);
}

TEST_F(SpecCopierOnS3, FailedCopiesAreLoggedAndTheRestGoesOn) {
    std::string source = prefix + "-src";
    blob::S3Storage seed(server.url("qrv-test", source));
    for (int i = 0; i < 20; ++i) {
        auto r = record(1, 2, i);
        if (i != 7) seed.put_data(*apihub::definition_key(r), write_definition(r));
    }
    apihub::ApiSpecCopier copier(20, notes.logger(), server.url("qrv-test", source), server.url("qrv-dest", prefix));
    EXPECT_EQ(copier.pool_size(), 10);
    for (int i = 0; i < 20; ++i) copier.add_task(record(1, 2, i));
    auto no_tenant = record(1, 2, 99);
    no_tenant.tenant_id.reset();
    copier.add_task(no_tenant);
    copier.finish();
    EXPECT_EQ(server.list("qrv-dest", prefix + "/").size(), 19u);
    EXPECT_EQ(notes.starting_with("Progress").back(), "Progress: 95% complete (19/20)");
    auto failures = notes.starting_with("Failed to copy");
    ASSERT_EQ(failures.size(), 2u);
    std::string missing = *apihub::definition_key(record(1, 2, 7));
    EXPECT_NE(std::find_if(failures.begin(), failures.end(),
                           [&](const std::string& line) {
                               return line.starts_with("Failed to copy " + missing + " to " + missing + ": ") &&
                                      line.find("404") != std::string::npos && line.find(server.secret_key + "@") == std::string::npos;
                           }),
              failures.end());
    EXPECT_EQ(test::failure_message<utils::Error>([&] { copier.add_task(record(1, 2, 1)); }), "The copier is finished");
}

}  // namespace
