#include "platform/runtime/log.hpp"

#include <gtest/gtest.h>

#include <thread>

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
    EXPECT_EQ(capture.records().size(), 4000u);
}
