#include "app/core/jobs/disk_jobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "app/core/tests/refused_thread.hpp"
#include "i18n/active_language.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

// A starter whose threads can be switched off, as on a system out of threads.
struct SwitchableStart {
    std::shared_ptr<std::atomic<bool>> allow = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<OwnedThreads> owner = std::make_shared<OwnedThreads>();
    WorkerStart start() const {
        return [allow = allow, owner = owner](std::string_view name,
                                              std::function<void()> body) -> ThreadStarted {
            if (!*allow) return std::unexpected(no_thread_left());
            return start_named_thread(*owner, name, std::move(body));
        };
    }
};

TEST(DiskJobs, SlowJobNeverHoldsTheOwner) {
    // The job blocks until the test lets it go: submit and tick must come back while it is stuck.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    auto [wtx, wrx] = platform::make_channel<int>();
    DiskJobs jobs(WorkerStart{}, [wtx] { wtx.send(1); });
    jobs.submit(1, "delete", [&]() -> std::optional<JobFailure> {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        return std::nullopt;
    });
    EXPECT_EQ(jobs.running(), 1u);
    DiskJobsTick t = jobs.tick();
    EXPECT_TRUE(t.done.empty());
    EXPECT_FALSE(jobs.idle());
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_EQ(wrx.recv_for(30s).first, platform::RecvStatus::Value);
    t = jobs.tick();
    EXPECT_EQ(t.done, (std::vector<DiskJobReport>{{1, "delete", std::nullopt}}));
    EXPECT_TRUE(jobs.idle());
}

TEST(DiskJobs, JobWithoutAThreadWaitsIsReportedOnceAndRunsLater) {
    log::Capture capture;
    SwitchableStart starter;
    auto [wtx, wrx] = platform::make_channel<int>();
    DiskJobs jobs(starter.start(), [wtx] { wtx.send(1); });
    *starter.allow = false;
    std::atomic<int> ran = 0;
    jobs.submit(7, "delete", [&]() -> std::optional<JobFailure> {
        ++ran;
        return std::nullopt;
    });
    jobs.submit(8, "delete", [&]() -> std::optional<JobFailure> {
        ++ran;
        return PlainText{"busy"};
    });
    EXPECT_EQ(jobs.waiting(), 2u);
    DiskJobsTick first = jobs.tick();
    EXPECT_EQ(first.waiting, (std::vector<DiskJobReport>{{7, "delete", no_thread_left()}}));
    EXPECT_TRUE(jobs.tick().waiting.empty());  // said once
    int warnings = 0;
    for (const auto& r : capture.records())
        warnings += r.message == "delete: no thread to run it on: Resource temporarily unavailable";
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(ran, 0);

    *starter.allow = true;
    jobs.tick();  // both start now, in order
    EXPECT_EQ(jobs.waiting(), 0u);
    std::vector<DiskJobReport> done;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(wrx.recv_for(30s).first, platform::RecvStatus::Value);
        for (auto& r : jobs.tick().done) done.push_back(r);
    }
    for (auto& r : jobs.tick().done) done.push_back(r);
    std::ranges::sort(done, {}, &DiskJobReport::id);
    EXPECT_EQ(done,
              (std::vector<DiskJobReport>{{7, "delete", std::nullopt}, {8, "delete", PlainText{"busy"}}}));
    EXPECT_TRUE(jobs.idle());
}

TEST(DiskJobs, AWorkerThatEndsWithoutAnAnswerIsReportedAndLeaves) {
    auto [wtx, wrx] = platform::make_channel<int>();
    DiskJobs jobs(WorkerStart{}, [wtx] { wtx.send(1); });
    jobs.submit(3, "look", []() -> std::optional<JobFailure> { throw std::runtime_error("worker broke"); });
    ASSERT_EQ(wrx.recv_for(30s).first, platform::RecvStatus::Value);
    DiskJobsTick t = jobs.tick();
    EXPECT_EQ(t.done, (std::vector<DiskJobReport>{{3, "look", CatalogueText{kNoDiskAnswer}, true}}));
    // Worded as it is read: in the language of that moment, the log in English.
    i18n::apply_language_choice("de");
    const std::string shown = t.done.size() == 1 && t.done[0].error ? job_failure_text(*t.done[0].error) : "";
    const std::string logged =
        t.done.size() == 1 && t.done[0].error ? job_failure_log_text(*t.done[0].error) : "";
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(shown, "die Prüfung der Festplatte endete ohne Antwort");
    EXPECT_EQ(logged, "the look at the disk ended without an answer");
    EXPECT_TRUE(jobs.idle());
    EXPECT_TRUE(jobs.tick().done.empty());
}

TEST(DiskJobs, AFailureIsWordedInTheLanguageOfTheMomentItIsShown) {
    // Made on the worker while English is active, read after the interface went German.
    auto [wtx, wrx] = platform::make_channel<int>();
    DiskJobs jobs(WorkerStart{}, [wtx] { wtx.send(1); });
    jobs.submit(4, "delete", []() -> std::optional<JobFailure> {
        return engine::RunError(
            engine::RunError::Message{"{file} could not be deleted from the disk: {error}",
                                      {{"file", "a.bin"}, {"error", "Permission denied"}}});
    });
    ASSERT_EQ(wrx.recv_for(30s).first, platform::RecvStatus::Value);
    i18n::apply_language_choice("de");
    std::vector<DiskJobReport> done = jobs.tick().done;
    const std::string shown = done.size() == 1 && done[0].error ? job_failure_text(*done[0].error) : "";
    const std::string logged = done.size() == 1 && done[0].error ? job_failure_log_text(*done[0].error) : "";
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(shown, "a.bin konnte nicht von der Festplatte gelöscht werden: Permission denied");
    EXPECT_EQ(logged, "a.bin could not be deleted from the disk: Permission denied");
}

TEST(DiskJobs, TakingAnAnswerNeverWaitsAndTellsTheThreeCases) {
    std::vector<DiskJobReport> answers;
    auto [tx, rx] = platform::make_channel<std::optional<JobFailure>>();
    PendingDiskJob job{5, "look", std::move(rx)};
    EXPECT_TRUE(take_disk_answer(answers, job));  // nothing yet, the sender lives
    EXPECT_TRUE(answers.empty());
    tx.send(JobFailure(PlainText{"no room"}));
    EXPECT_FALSE(take_disk_answer(answers, job));
    EXPECT_EQ(answers, (std::vector<DiskJobReport>{{5, "look", PlainText{"no room"}}}));

    auto [gone_tx, gone_rx] = platform::make_channel<std::optional<JobFailure>>();
    PendingDiskJob gone{6, "look", std::move(gone_rx)};
    { auto dropped = std::move(gone_tx); }
    EXPECT_FALSE(take_disk_answer(answers, gone));
    EXPECT_EQ(answers.back(), (DiskJobReport{6, "look", CatalogueText{kNoDiskAnswer}, true}));
}

}  // namespace
}  // namespace kzo::app
