/*
 * Runs the reporting worker and the reporting reader on real named threads, and once with a
 * starter that refuses. Each test hands a channel's sender to the code under test and counts wakes
 * in an atomic, since they happen on the worker thread. Where a thread was started, the counters
 * are read only after its body has returned, so a surplus wake would still be counted.
 */
#include "app/core/jobs/worker_start.hpp"
#include "app/core/tests/refused_thread.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <atomic>
#include <future>
#include <memory>

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

// Real named threads, with a way to learn that the body has returned.
struct WatchedStart {
    // Shared with the thread's body, so the promise outlives whichever side finishes first. A
    // promise can be set once and give out its future once, so one WatchedStart serves one start
    // and one wait_ended().
    std::shared_ptr<std::promise<void>> ended = std::make_shared<std::promise<void>>();
    std::shared_ptr<OwnedThreads> owner = std::make_shared<OwnedThreads>();
    WorkerStart start() const {
        return [ended = ended, owner = owner](std::string_view name, std::function<void()> body) {
            return start_named_thread(*owner, name, [ended, body = std::move(body)] {
                body();
                ended->set_value();
            });
        };
    }
    // The time limit turns a body that never returns into a failed test instead of a hang.
    bool wait_ended() const { return ended->get_future().wait_for(30s) == std::future_status::ready; }
};

TEST(ReportingWorker, SendsItsResultOnANamedThreadThenWakesTheOwner) {
    WatchedStart watched;
    auto [tx, rx] = platform::make_channel<std::string>();
    std::atomic<int> wakes{0};
    auto started = start_reporting_worker<std::string>(
        watched.start(), "video place",
        [] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            return std::string(name);
        },
        tx, [&] { ++wakes; });
    ASSERT_TRUE(started);
    ASSERT_TRUE(watched.wait_ended());
    EXPECT_EQ(rx.drain(), std::vector<std::string>{"video place"});
    EXPECT_EQ(wakes.load(), 1);
}

TEST(ReportingWorker, ResultForAGoneReceiverIsDroppedWithoutAWake) {
    WatchedStart watched;
    auto [tx, rx] = platform::make_channel<int>();
    // Closed before the start, so the send is certain to fail however the threads are scheduled.
    rx.close();
    std::atomic<int> wakes{0};
    ASSERT_TRUE(start_reporting_worker<int>(
        watched.start(), "video place", [] { return 1; }, tx, [&] { ++wakes; }));
    ASSERT_TRUE(watched.wait_ended());
    EXPECT_EQ(wakes.load(), 0);
}

TEST(ReportingWorker, AStartThatFailsGivesTheSystemsTextAndRunsNothing) {
    auto [tx, rx] = platform::make_channel<int>();
    // A plain bool is enough here: the start is refused, so no second thread touches it.
    bool ran = false;
    auto started = start_reporting_worker<int>(refusing_start(), "video place",
                                               [&] {
                                                   ran = true;
                                                   return 1;
                                               },
                                               tx, {});
    ASSERT_FALSE(started);
    EXPECT_EQ(thread_start_failure_text(started.error()), "Resource temporarily unavailable");
    EXPECT_FALSE(ran);
}

TEST(ReportingReader, StopsReadingOnceTheReceiverIsGone) {
    WatchedStart watched;
    auto [tx, rx] = platform::make_channel<int>();
    std::atomic<int> reads{0};
    std::atomic<int> wakes{0};
    std::promise<void> second_started;
    std::promise<void> owner_gone;
    auto gone = owner_gone.get_future().share();
    std::function<int(const int&)> read = [&, gone](const int& n) {
        ++reads;
        if (n == 2) {
            second_started.set_value();
            gone.wait();  // the owner leaves while the second read runs
        }
        return n * 10;
    };
    ASSERT_TRUE((start_reporting_reader<int, int>(watched.start(), "resume states", {1, 2, 3, 4}, read, tx,
                                                  [&] { ++wakes; })));
    ASSERT_EQ(second_started.get_future().wait_for(30s), std::future_status::ready);
    // The second read is still held at the gate, so only the first result, 1 * 10, can have been
    // sent.
    EXPECT_EQ(rx.drain(), std::vector<int>{10});
    // Close before opening the gate: the other way round, the second send could still succeed and
    // a third read begin.
    rx.close();
    owner_gone.set_value();
    ASSERT_TRUE(watched.wait_ended());
    // Read 2 finishes, but sending its 20 fails, and the reader returns before the wake. Inputs 3
    // and 4 are never read, and the one wake belongs to input 1.
    EXPECT_EQ(reads.load(), 2);
    EXPECT_EQ(wakes.load(), 1);
}

}  // namespace
}  // namespace kzo::app
