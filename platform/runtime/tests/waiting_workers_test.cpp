/*
 * Runs jobs that block on a closed door on a WaitingWorkers' own threads and checks what goes on
 * around them meanwhile. Jobs go in through run, which hands a result or an exception back to the
 * awaiting task, or through post, which returns nothing. The door must be opened before join, as
 * join waits for jobs that cannot end while it is shut.
 */
#include "platform/runtime/waiting_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/runtime/runtime.hpp"
#include "platform/runtime/thread.hpp"

using namespace std::chrono_literals;
using kzo::platform::Runtime;
using kzo::platform::RuntimeOptions;
using kzo::platform::WaitingWorkers;

namespace {

// Jobs held until it opens.
struct Door {
    std::mutex mutex;
    std::condition_variable opened_cv;
    bool opened = false;
    int inside = 0;
    int most_inside = 0;
    // Counts the caller in, blocks until the door is open and counts it out. The peak is taken
    // under the same lock, so it is exact. Once open, the door stays open and later callers pass
    // straight through.
    void pass() {
        std::unique_lock hold(mutex);
        most_inside = std::max(most_inside, ++inside);
        opened_cv.wait(hold, [&] { return opened; });
        --inside;
    }
    void open() {
        {
            std::lock_guard hold(mutex);
            // Set under the lock, so a job cannot check the flag, miss the change and then sleep
            // through the notification.
            opened = true;
        }
        opened_cv.notify_all();
    }
};

// More waiting jobs than the runtime has blocking threads: the blocking work of others still runs, and each
// task gets its job's answer on its own executor once the jobs may end.
TEST(WaitingWorkers, JobsThatWaitLeaveTheBlockingPoolFree) {
    RuntimeOptions options;
    options.threads = 2;
    // With a single blocking thread, one job waiting at the door there would be enough to hold up
    // all other blocking work.
    options.blocking_threads = 1;
    Runtime runtime(options);
    auto workers = std::make_shared<WaitingWorkers>("waiting test", 16);
    auto door = std::make_shared<Door>();
    std::atomic<int> answered = 0;
    std::atomic<int> total = 0;
    for (int job_number = 1; job_number <= 6; ++job_number)
        runtime.spawn([](std::shared_ptr<WaitingWorkers> w, std::shared_ptr<Door> d, int n,
                         std::atomic<int>& a, std::atomic<int>& t) -> asio::awaitable<void> {
            auto job = [d, n] {
                d->pass();
                return n;
            };
            auto waiting = w->run(std::move(job));
            // The sum is added before the task is counted, so six answers mean the total is
            // complete: 1+2+3+4+5+6 = 21.
            t += co_await std::move(waiting);
            ++a;
        }(workers, door, job_number, answered, total));
    auto other = [] { return std::string("done"); };
    // Runs while the door is still shut, so it can finish only if the six jobs are not holding the
    // blocking thread.
    auto beside = runtime.run_on_this_thread(runtime.blocking(std::move(other)));
    ASSERT_TRUE(beside);
    EXPECT_EQ(*beside, "done");
    EXPECT_EQ(answered.load(), 0);
    door->open();
    for (int i = 0; i < 200 && answered.load() < 6; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(answered.load(), 6);
    EXPECT_EQ(total.load(), 21);
    workers->join();
}

// Beyond the limit, jobs wait for a thread in order; all run, and join waits for them.
TEST(WaitingWorkers, AtMostTheLimitRunAtOnceAndTheRestFollow) {
    WaitingWorkers workers("waiting test", 2);
    Door door;
    std::atomic<int> ran = 0;
    for (int n = 0; n < 5; ++n)
        workers.post([&] {
            door.pass();
            ++ran;
        });
    for (int i = 0; i < 100 && workers.pending() < 5; ++i) std::this_thread::sleep_for(10ms);
    // Gives jobs time to reach the door, and a third one time to show up if the limit did not
    // hold.
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard hold(door.mutex);
        EXPECT_EQ(door.inside, 2);
    }
    door.open();
    // Returns after the queued jobs too, so the counts below are final and need no polling.
    workers.join();
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(door.most_inside, 2);
    EXPECT_EQ(workers.pending(), 0u);
}

TEST(WaitingWorkers, WhatAJobThrowsReachesItsTask) {
    Runtime runtime("waiting test", 1);
    WaitingWorkers workers("waiting test", 1);
    auto task = [](WaitingWorkers& w) -> asio::awaitable<std::string> {
        auto job = []() -> int { throw std::runtime_error("no peers"); };
        try {
            auto waiting = w.run(std::move(job));
            // The job throws on a worker's thread, yet the exception has to surface in this task
            // for the catch below to see it.
            co_await std::move(waiting);
        } catch (const std::runtime_error& e) {
            co_return std::string(e.what());
        }
        co_return std::string("nothing thrown");
    };
    auto got = runtime.run_on_this_thread(task(workers));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "no peers");
}

}  // namespace
