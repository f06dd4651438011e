/*
 * Checks where log records go: into a Capture while it is in scope, into a holding buffer until a
 * sink is set, or to the sink itself. The destination is shared by the threads of the process, so
 * a test has to give it back, either by ending the scope of its Capture or by setting an empty
 * sink.
 */
#include "platform/runtime/log.hpp"

#include "platform/runtime/log_hold.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kzo;

TEST(Log, CaptureCollectsAndRestores) {
    {
        log::Capture outer;
        log::warn("kzo_app::secrets", "first");
        {
            log::Capture inner;
            log::info("kzo_ipc", "second");
            ASSERT_EQ(inner.records().size(), 1u);
            EXPECT_EQ(inner.records()[0].target, "kzo_ipc");
        }
        log::error("kzo_app", "third");
        // The inner capture took "second" for itself and handed the log back when its scope ended,
        // so the outer one holds just the records around it.
        auto records = outer.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].level, log::Level::Warn);
        EXPECT_EQ(records[0].message, "first");
        EXPECT_EQ(outer.text(), "first\nthird\n");
    }
}

TEST(Log, ManyThreadsWriteWithoutLoss) {
    log::Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) log::debug("kzo_test", "line");
        });
    for (auto& th : threads) th.join();
    // Eight threads with 500 lines make 4000. They are joined first, so nothing is still being
    // written when the records are counted.
    EXPECT_EQ(capture.records().size(), 4000u);
}

// What is said before the log opens reaches it once, first and in order; past the most held, the log is
// told how many records were not kept. A sink set after that gets only its own records.
TEST(Log, RecordsSaidBeforeTheSinkReachItOnceAndFirst) {
    // The first count fits in the buffer; the second is three over the limit, so three records are
    // dropped.
    for (const std::size_t said : {std::size_t{2}, log::kMostHeldRecords + 3}) {
        SCOPED_TRACE(said);
        log::hold_until_sink();
        log::warn("kzo_ipc::lock", "instance lock: replaced");
        // The warning above is record number one, so counting from 1 makes the total exactly
        // `said`.
        for (std::size_t n = 1; n < said; ++n) log::info("kzo_test", "early " + std::to_string(n));
        std::mutex mutex;
        std::vector<std::string> first, second;
        auto into = [&](std::vector<std::string>& lines) {
            return [&](log::Level, std::string_view target, std::string_view message) {
                std::lock_guard hold(mutex);
                lines.push_back(std::string(target) + ": " + std::string(message));
            };
        };
        log::set_sink(into(first));
        log::info("kzo_test", "after");
        log::set_sink(into(second));
        log::info("kzo_test", "later");
        // The sinks refer to the mutex and vectors of this round, so they have to be gone before
        // those are destroyed.
        log::set_sink({});
        const std::size_t kept = std::min(said, log::kMostHeldRecords);
        // With 2 records said, 2 arrive plus "after", making 3 lines. Past the limit, the notice
        // about dropped records adds one more, placed right behind the kept ones.
        ASSERT_EQ(first.size(), kept + (said > kept ? 2 : 1));
        EXPECT_EQ(first.front(), "kzo_ipc::lock: instance lock: replaced");
        EXPECT_EQ(first[1], "kzo_test: early 1");
        if (said > kept) {
            EXPECT_EQ(first[kept], "kzo_platform::log: 3 records said before the log opened were not kept");
        }
        EXPECT_EQ(first.back(), "kzo_test: after");
        EXPECT_EQ(second, std::vector<std::string>{"kzo_test: later"});
    }
}
