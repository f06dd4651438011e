// The owner of short threads: an ended thread is joined by the next start, join_all waits for one still
// working, and the destructor leaves none behind.
#include "app/core/view/jobs/owned_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "testing/eventually.hpp"

namespace kzo::app {
namespace {

TEST(OwnedThreads, AStartJoinsTheEndedOnesAndJoinAllWaitsForTheRest) {
    std::atomic<int> done{0};
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    OwnedThreads threads;
    ASSERT_TRUE(threads.start("kzo-test-a", [&] { done.fetch_add(1); }));
    ASSERT_TRUE(kzo::testing::eventually([&] { return done.load() == 1; }));
    ASSERT_TRUE(threads.start("kzo-test-b", [&, go] {
        go.wait();
        done.fetch_add(1);
    }));
    // The first has ended: this start joins it; the second still works.
    ASSERT_TRUE(kzo::testing::eventually([&] {
        (void)threads.start("kzo-test-c", [] {});
        return threads.kept() <= 2;
    }));
    std::thread later([&] { release.set_value(); });
    threads.join_all();
    EXPECT_EQ(done.load(), 2) << "join_all came back before the working thread ended";
    EXPECT_EQ(threads.kept(), 0u);
    later.join();
}

TEST(OwnedThreads, TheDestructorJoinsWhatIsStillRunning) {
    std::atomic<bool> ended{false};
    {
        OwnedThreads threads;
        ASSERT_TRUE(threads.start("kzo-test-d", [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ended.store(true);
        }));
    }
    EXPECT_TRUE(ended.load());
}

TEST(OwnedThreads, JoinAllAlsoWaitsForAThreadStartedByOneOfItsOwn) {
    std::atomic<bool> inner_done{false};
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    OwnedThreads threads;
    ASSERT_TRUE(threads.start("kzo-test-outer", [&, go] {
        go.wait();
        (void)threads.start("kzo-test-inner", [&] { inner_done.store(true); });
    }));
    EXPECT_EQ(threads.running(), 1u);
    std::thread later([&] { release.set_value(); });
    threads.join_all();
    EXPECT_TRUE(inner_done.load()) << "join_all came back with the inner thread still to run";
    EXPECT_EQ(threads.running(), 0u);
    EXPECT_EQ(threads.kept(), 0u);
    later.join();
}

// The bounded wait at exit: what ended is joined, what still runs is named and stays kept.
TEST(OwnedThreads, JoinWithinNamesTheThreadsStillRunningAndJoinsTheEndedOnes) {
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    OwnedThreads threads;
    ASSERT_TRUE(threads.start("kzo-test-quick", [] {}));
    ASSERT_TRUE(threads.start("kzo-test-stuck", [go] { go.wait(); }));
    ASSERT_TRUE(kzo::testing::eventually([&] { return threads.running() == 1; }));
    EXPECT_EQ(threads.join_within(std::chrono::milliseconds(20)), std::vector<std::string>{"kzo-test-stuck"});
    EXPECT_EQ(threads.kept(), 1u);
    std::thread later([&] { release.set_value(); });
    EXPECT_TRUE(threads.join_within(std::chrono::seconds(60)).empty());
    EXPECT_EQ(threads.kept(), 0u);
    later.join();
}

}  // namespace
}  // namespace kzo::app
