/*
 * Spawns small coroutines on a runtime and has them report what they saw, mostly through promises
 * that the test thread reads with a time limit. The tests follow a task's path from runtime thread
 * to blocking pool and back, the ways its exception can travel, and how cancel tokens, signals and
 * stop() end a wait. Shared state is declared before the runtime or kept until its result is in,
 * since other threads write to it. Where a test depends on timing, it polls or accepts either
 * order.
 */
#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/runtime/thread.hpp"

using namespace std::chrono_literals;
using kzo::platform::CancelToken;
using kzo::platform::current_thread_name;
using kzo::platform::Runtime;
using kzo::platform::RuntimeOptions;

namespace {

// Not default-constructible, to show results need not be.
struct Answer {
    explicit Answer(int v) : value(v) {}
    int value;
};

template <class T>
T get_within(std::future<T>& f, std::chrono::seconds limit = 10s) {
    // A plain get() would block for good if the task got lost. Here the wait turns into an
    // exception after the limit, which GoogleTest records as a failure of the running test. get()
    // also empties the future, so each future can be read once.
    if (f.wait_for(limit) != std::future_status::ready) throw std::runtime_error("timed out");
    return f.get();
}

// Sets the error hook alone and leaves the other options at their defaults. The hook is called
// from the runtime's side, so whatever it touches needs its own lock.
RuntimeOptions options_with_errors(std::function<void(std::exception_ptr)> hook) {
    RuntimeOptions o;
    o.on_task_error = std::move(hook);
    return o;
}

}  // namespace

TEST(Runtime, TasksRunOnNamedRuntimeThreads) {
    // The name is 16 characters long, already one over what Linux keeps for a thread, so the
    // thread's number is cut off as well and all three threads read the same.
    Runtime rt("kzo-test-runtime", 3);
    std::promise<std::string> name;
    // The closure is a temporary that is gone after this statement, while the coroutine may still
    // be running. The promise is therefore a parameter, which the coroutine frame keeps, and not a
    // capture, which would dangle.
    rt.spawn([](std::promise<std::string>& p) -> asio::awaitable<void> {
        p.set_value(current_thread_name());
        co_return;
    }(name));
    auto f = name.get_future();
    // "kzo-test-runtime-N" is cut to 15 bytes.
    EXPECT_EQ(get_within(f), std::string("kzo-test-runtim"));

    std::promise<std::string> posted;
    // A posted function is no coroutine: its captures live in the function object itself, so
    // capturing by reference is fine as long as the promise outlives the call, which the wait
    // below ensures.
    rt.post([&] { posted.set_value(current_thread_name()); });
    auto g = posted.get_future();
    EXPECT_TRUE(get_within(g).starts_with("kzo-test-run"));
}

TEST(Runtime, BlockingWorkRunsOnItsPoolAndResumesTheTask) {
    struct Seen {
        std::string work_thread;
        std::string resumed_thread;
        int value = 0;
    };
    Runtime rt;
    std::promise<Seen> out;
    rt.spawn([](Runtime& r, std::promise<Seen>& p) -> asio::awaitable<void> {
        Seen seen;
        // The task is suspended while the pool thread writes to `seen`, and it resumes only after
        // the work has returned, so the two threads need no lock.
        Answer a = co_await r.spawn_blocking([&] {
            seen.work_thread = current_thread_name();
            return Answer(42);
        });
        co_await r.blocking([] {});  // work without a result
        // Read after two trips to the pool, this shows that the task went back to a runtime thread
        // and did not carry on where the work ended.
        seen.resumed_thread = current_thread_name();
        seen.value = a.value;
        p.set_value(seen);
    }(rt, out));
    auto f = out.get_future();
    Seen seen = get_within(f);
    EXPECT_TRUE(seen.work_thread.starts_with("kzo-blocking-")) << seen.work_thread;
    EXPECT_TRUE(seen.resumed_thread.starts_with("kzo-rt-")) << seen.resumed_thread;
    EXPECT_EQ(seen.value, 42);
}

TEST(Runtime, BlockingWorkReleasesItsCapturesOnce) {
    Runtime rt;
    auto marker = std::make_shared<std::string>("payload");
    // Observes the string without keeping it alive. The test gives its own pointer away below, so
    // from then on only the task and its work can hold it.
    std::weak_ptr<std::string> watch = marker;
    std::promise<std::string> got;
    rt.spawn([](Runtime& r, std::shared_ptr<std::string> m,
                std::promise<std::string>& p) -> asio::awaitable<void> {
        // Moving the parameter into the closure leaves the coroutine frame without a pointer of
        // its own, and the closure is then moved into blocking().
        auto work = [m = std::move(m)] { return *m + "!"; };
        std::string v = co_await r.blocking(std::move(work));
        p.set_value(std::move(v));
    }(rt, std::move(marker), got));
    auto f = got.get_future();
    // The result arrives before the coroutine frame is destroyed, so the release may lag a little
    // behind it. That is why the expiry is polled and not checked at once.
    EXPECT_EQ(get_within(f), "payload!");
    // Every copy of the work is gone once its result is in.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!watch.expired() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_TRUE(watch.expired());
}

TEST(Runtime, BlockingWorkExceptionReachesTheAwaitingTask) {
    Runtime rt;
    std::promise<std::string> caught;
    rt.spawn([](Runtime& r, std::promise<std::string>& p) -> asio::awaitable<void> {
        try {
            // The int return type makes this work that owes a result, so the exception has to
            // arrive in place of a value.
            co_await r.spawn_blocking([]() -> int { throw std::runtime_error("disk gone"); });
            // Reached only if the exception got lost; the test then fails on a wrong string at
            // once and not on a timeout.
            p.set_value("no exception");
        } catch (const std::runtime_error& e) {
            p.set_value(e.what());
        }
    }(rt, caught));
    auto f = caught.get_future();
    EXPECT_EQ(get_within(f), "disk gone");
}

TEST(Runtime, TaskAndPostedExceptionsAreReportedAndThreadsKeepServing) {
    std::mutex mutex;
    std::vector<std::string> reported;
    std::promise<void> two_reports;
    // The hook uses the mutex, the list and the promise, so these are declared before the runtime
    // and outlive its threads.
    Runtime rt(options_with_errors([&](std::exception_ptr e) {
        std::lock_guard lock(mutex);
        reported.push_back(kzo::platform::describe_exception(e));
        // Tested for exactly two, because a promise can be set once and a second set_value would
        // throw inside the hook.
        if (reported.size() == 2) two_reports.set_value();
    }));
    rt.spawn([]() -> asio::awaitable<void> {
        throw std::runtime_error("task failed");
        // Not reached, but needed: a co_ keyword in the body is what makes the lambda a coroutine.
        // Without it the throw would happen in the call itself, on the test thread, before spawn
        // had a task.
        co_return;
    }());
    rt.post([] { throw std::logic_error("post failed"); });
    auto f = two_reports.get_future();
    get_within(f);
    {
        std::lock_guard lock(mutex);
        // Compared as sets because the task and the posted function may fail in either order.
        EXPECT_EQ(std::set<std::string>(reported.begin(), reported.end()),
                  (std::set<std::string>{"task failed", "post failed"}));
    }

    // Own completion callback: gets the exception, the hook does not.
    std::promise<std::string> done;
    rt.spawn(
        []() -> asio::awaitable<void> {
            throw std::runtime_error("mine");
            co_return;
        }(),
        [&](std::exception_ptr e) { done.set_value(kzo::platform::describe_exception(e)); });
    auto d = done.get_future();
    EXPECT_EQ(get_within(d), "mine");

    std::promise<bool> ok;
    // A task that ends well calls its completion callback too, with a null exception pointer.
    rt.spawn([]() -> asio::awaitable<void> { co_return; }(),
             [&](std::exception_ptr e) { ok.set_value(e == nullptr); });
    auto o = ok.get_future();
    EXPECT_TRUE(get_within(o));
    std::lock_guard lock(mutex);
    // Still the two from the start: neither task with its own callback added a report.
    EXPECT_EQ(reported.size(), 2u);
}

TEST(Runtime, SleepEndsEarlyOnCancelAndRunsFullTimeOtherwise) {
    Runtime rt;
    CancelToken token;
    std::promise<bool> long_sleep;
    std::promise<void> waiting;
    rt.spawn([](CancelToken t, std::promise<bool>& p, std::promise<void>& w) -> asio::awaitable<void> {
        // Signalled just before the sleep begins, so the cancel may come during the sleep or
        // shortly before it. Both must end the hour early with false.
        w.set_value();
        p.set_value(co_await kzo::platform::sleep_for(1h, t));
    }(token, long_sleep, waiting));
    auto w = waiting.get_future();
    get_within(w);
    token.cancel();
    auto f = long_sleep.get_future();
    EXPECT_FALSE(get_within(f));

    std::promise<std::pair<bool, bool>> short_sleep;
    rt.spawn([](std::promise<std::pair<bool, bool>>& p) -> asio::awaitable<void> {
        CancelToken untouched;
        auto start = std::chrono::steady_clock::now();
        // True means the sleep ran its full time. The second sleep takes no token, and the two
        // together must last at least the 10 ms of the first.
        bool full = co_await kzo::platform::sleep_for(10ms, untouched);
        co_await kzo::platform::sleep_for(1ms);
        p.set_value({full, std::chrono::steady_clock::now() - start >= 10ms});
    }(short_sleep));
    auto g = short_sleep.get_future();
    EXPECT_EQ(get_within(g), std::pair(true, true));
}

TEST(Runtime, TokenWaitCompletesWhenCancelledEvenIfAlreadyCancelled) {
    Runtime rt;
    // The parent is a temporary that is gone after this line, so the child has to work without it.
    CancelToken token = CancelToken().child();
    std::promise<void> resumed;
    rt.spawn([](CancelToken t, std::promise<void>& p) -> asio::awaitable<void> {
        co_await t.wait();
        p.set_value();
    }(token, resumed));
    auto f = resumed.get_future();
    // The timeout is the expected outcome: it shows that the wait really holds the task until the
    // cancel.
    EXPECT_EQ(f.wait_for(20ms), std::future_status::timeout);
    token.cancel();
    get_within(f);

    // The second wait begins on a token already cancelled. No further cancel will come to wake it,
    // so it must look at the state and not only at the event.
    std::promise<void> again;
    rt.spawn([](CancelToken t, std::promise<void>& p) -> asio::awaitable<void> {
        co_await t.wait();
        p.set_value();
    }(token, again));
    auto g = again.get_future();
    get_within(g);
}

TEST(Runtime, TokenWaitGivesWayWhenRacedAgainstAnotherOperation) {
    Runtime rt;
    CancelToken never;
    std::promise<std::size_t> winner;
    rt.spawn([](CancelToken t, std::promise<std::size_t>& p) -> asio::awaitable<void> {
        using namespace asio::experimental::awaitable_operators;
        // The losing wait must end when Asio cancels it, or this would never complete.
        auto first = co_await (t.wait() || kzo::platform::sleep_for(5ms));
        // The index names the operand that finished first: 0 would be the token's wait, 1 is the
        // sleep. As the token is not cancelled, the test expects 1.
        p.set_value(first.index());
    }(never, winner));
    auto f = winner.get_future();
    EXPECT_EQ(get_within(f), 1u);
}

TEST(Runtime, StopJoinsEveryThreadAndCanRepeat) {
    std::set<pid_t> tids;
    std::mutex mutex;
    {
        Runtime rt("kzo-rt", 3);
        std::atomic<int> seen{0};
        // Used on both kinds of thread: each task calls it once itself and once through the
        // blocking pool, so the set holds thread ids from both.
        auto record = [&] {
            std::lock_guard lock(mutex);
            tids.insert(::gettid());
        };
        for (int i = 0; i < 50; ++i)
            rt.spawn([](Runtime& r, auto record_tid, std::atomic<int>& count) -> asio::awaitable<void> {
                record_tid();
                co_await r.blocking(record_tid);
                // Counted last, so a count of 50 means that every task has recorded both of its
                // threads.
                ++count;
            }(rt, record, seen));
        // A task that would never end on its own does not hold stop() up.
        CancelToken never;
        rt.spawn([](CancelToken t) -> asio::awaitable<void> { co_await t.wait(); }(never));
        auto until = std::chrono::steady_clock::now() + 10s;
        while (seen.load() < 50 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_EQ(seen.load(), 50);
        EXPECT_FALSE(rt.stop_token().is_cancelled());
        rt.stop();
        EXPECT_TRUE(rt.stopped());
        EXPECT_TRUE(rt.stop_token().is_cancelled());
        std::lock_guard lock(mutex);
        // Linux lists each live thread of a process under /proc/self/task, so a missing entry
        // means the thread has ended and was not merely told to.
        for (pid_t tid : tids)
            EXPECT_FALSE(std::filesystem::exists("/proc/self/task/" + std::to_string(tid))) << tid;
        rt.stop();
    }
    // Without this, an empty set would let the loop above pass without checking a thread.
    EXPECT_FALSE(tids.empty());
}

TEST(Runtime, TaskMayStopItsOwnRuntime) {
    std::promise<void> stopping;
    {
        Runtime rt;
        rt.spawn([](Runtime& r, std::promise<void>& p) -> asio::awaitable<void> {
            // The caller is one of the runtime's own threads, which cannot join itself, so stop()
            // has to return here with that thread still running. The promise is set after it to
            // prove that it did.
            r.stop();
            p.set_value();
            co_return;
        }(rt, stopping));
        auto f = stopping.get_future();
        get_within(f);
    }  // the destructor joins the thread that called stop()
}

TEST(Runtime, CurrentThreadModeRunsTheTaskOnTheCaller) {
    RuntimeOptions o;
    // With no threads of its own, the runtime runs the task on the thread that calls
    // run_on_this_thread.
    o.threads = 0;
    Runtime rt(o);
    auto caller = std::this_thread::get_id();
    auto result = rt.run_on_this_thread([](Runtime& r, std::thread::id me) -> asio::awaitable<Answer> {
        bool here = std::this_thread::get_id() == me;
        // The blocking pool works in this mode too. 20 comes back from it and the task returns 20
        // + 1 = 21, or -1 if it was on another thread before or after the call.
        int v = co_await r.blocking([] { return 20; });
        here = here && std::this_thread::get_id() == me;
        co_await kzo::platform::sleep_for(1ms);
        co_return Answer(here ? v + 1 : -1);
    }(rt, caller));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value, 21);

    // It can be run again; a failing task comes back as an error value.
    auto failed = rt.run_on_this_thread([]() -> asio::awaitable<void> {
        throw std::runtime_error("command failed");
        co_return;
    }());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(kzo::platform::describe_exception(failed.error()), "command failed");

    // Stopped from inside: the call returns instead of waiting forever.
    CancelToken never;
    auto stopped = rt.run_on_this_thread([](Runtime& r, CancelToken t) -> asio::awaitable<int> {
        r.stop();
        co_await t.wait();
        co_return 1;
    }(rt, never));
    EXPECT_FALSE(stopped.has_value());
    // Once stopped, the runtime gives no value even for a task that would finish at once.
    EXPECT_FALSE(rt.run_on_this_thread([]() -> asio::awaitable<int> { co_return 1; }()).has_value());
}

TEST(Runtime, RunOnThisThreadWaitsForPoolTaskAndReturnsWhenStopped) {
    Runtime rt;
    // With the default options the task runs on a runtime thread while the caller only waits, as
    // the thread name shows.
    auto result = rt.run_on_this_thread([]() -> asio::awaitable<std::string> {
        co_await kzo::platform::sleep_for(1ms);
        co_return current_thread_name();
    }());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->starts_with("kzo-rt-"));

    CancelToken never;
    // The stop has to come from a second thread, since this one is blocked in the call below and
    // the token is not cancelled.
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        rt.stop();
    });
    auto stopped = rt.run_on_this_thread([](CancelToken t) -> asio::awaitable<int> {
        co_await t.wait();
        co_return 1;
    }(never));
    stopper.join();
    EXPECT_FALSE(stopped.has_value());
}

// What a task makes from its own executor (a client's timers and socket waits, as the transport does) runs
// one handler at a time, however many threads serve the runtime: a libcurl loop entered by two threads at
// once lost its timer and stalled a page read until its time limit.
TEST(Runtime, HandlersOnATasksExecutorNeverOverlap) {
    RuntimeOptions options;
    // Several threads are needed here, as one thread could not run two handlers at once.
    options.threads = 4;
    Runtime rt(options);
    auto work = [](bool through_spawn, Runtime& runtime) {
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        auto task = [&]() -> asio::awaitable<void> {
            auto executor = co_await asio::this_coro::executor;
            // The counter and the token live in the coroutine frame and the handlers refer to
            // them, so the task waits until the last handler has counted down.
            std::atomic<int> left{400};
            CancelToken all_done;
            for (int i = 0; i < 400; ++i) {
                asio::post(executor, [&] {
                    // fetch_add returns the count before the addition, so anything but 0 means
                    // another handler is inside at this moment. The short sleep widens the window
                    // in which an overlap would show.
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    std::this_thread::sleep_for(20us);
                    inside.fetch_sub(1);
                    // fetch_sub returns the old value: the first handler sees 400 and the last
                    // sees 1, which releases the waiting task.
                    if (left.fetch_sub(1) == 1) all_done.cancel();
                });
            }
            co_await all_done.wait();
        };
        if (through_spawn) {
            std::promise<void> ended;
            runtime.spawn(task(), [&](std::exception_ptr) { ended.set_value(); });
            ended.get_future().wait();
        } else {
            // Wraps the task so that it returns a value; what counts is that the call gives one
            // back at all.
            auto counted = [&]() -> asio::awaitable<int> {
                co_await task();
                co_return 0;
            };
            EXPECT_TRUE(runtime.run_on_this_thread(counted()).has_value());
        }
        return !overlapped.load();
    };
    EXPECT_TRUE(work(false, rt)) << "run_on_this_thread";
    EXPECT_TRUE(work(true, rt)) << "spawn";
}

namespace {

// True once something (Asio) catches `sig`, so a test can send it without killing itself.
bool wait_until_caught(int sig) {
    auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        // With a null new action, sigaction changes nothing and only reports the current one.
        struct sigaction current {};
        ::sigaction(sig, nullptr, &current);
        if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

}  // namespace

TEST(Runtime, WaitsForSignalOrCancel) {
    Runtime rt;
    CancelToken token;
    std::promise<std::optional<int>> got;
    std::vector<int> user_signals{SIGUSR1, SIGUSR2};
    rt.spawn([](CancelToken t, std::vector<int> signals, auto& p) -> asio::awaitable<void> {
        p.set_value(co_await kzo::platform::wait_for_signal(t, std::move(signals)));
    }(token, user_signals, got));
    // The default action of SIGUSR2 ends the process, so the signal is sent only once a handler is
    // in place.
    ASSERT_TRUE(wait_until_caught(SIGUSR2));
    ::kill(::getpid(), SIGUSR2);
    auto f = got.get_future();
    EXPECT_EQ(get_within(f), std::optional<int>(SIGUSR2));

    std::promise<std::optional<int>> cancelled;
    rt.spawn([](CancelToken t, auto& p) -> asio::awaitable<void> {
        p.set_value(co_await kzo::platform::wait_for_stop_signal(t));
    }(token, cancelled));
    // The task may not have begun to wait yet. That makes no difference, since a token stays
    // cancelled, and the answer is an empty optional either way.
    token.cancel();
    auto g = cancelled.get_future();
    EXPECT_EQ(get_within(g), std::nullopt);
}
