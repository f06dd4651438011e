/*
 * A wait from the sleeper computes its deadline, starts a thread that blocks in the clock, and
 * suspends the coroutine. The bool that the clock returns is posted back to the coroutine's
 * executor and becomes the result of the wait. Threads are joined only on destruction, so this
 * object must outlive the client using its sleeper, and a wait still pending then must be
 * cancelled or reach its deadline for the join to end.
 */
#pragma once
// Waits of the debrid code on a FakeClock: each sleep parks a thread on the clock (so a test sees it with
// wait_for_waiters and advances), then resumes the coroutine on its own executor.

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "debrid/lib/frame.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::debrid::test {

class FakeSleeps {
  public:
    explicit FakeSleeps(platform::FakeClock& clock) : clock_(clock) {}
    ~FakeSleeps() {
        // The wait threads don't take this mutex, so joining them under it can't deadlock.
        std::lock_guard lock(mutex_);
        for (auto& t : threads_) t.join();
    }

    Sleeper sleeper() {
        return [this](std::chrono::steady_clock::duration wait, platform::CancelToken cancel) {
            return sleep(wait, std::move(cancel));
        };
    }

  private:
    asio::awaitable<bool> sleep(std::chrono::steady_clock::duration wait, platform::CancelToken cancel) {
        const auto deadline = clock_.steady_now() + wait;
        auto initiate = [this, deadline, cancel](auto handler) {
            auto executor = asio::get_associated_executor(handler);
            // The guard keeps the executor from running out of work while only the plain thread
            // holds the handler.
            auto work = asio::make_work_guard(executor);
            auto held = std::make_shared<decltype(handler)>(std::move(handler));
            std::lock_guard lock(mutex_);
            threads_.emplace_back([this, deadline, cancel, held, work = std::move(work)]() mutable {
                const bool reached = clock_.wait_until(deadline, cancel);
                asio::post(work.get_executor(), [held, reached]() { std::move (*held)(reached); });
                work.reset();
            });
        };
        co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
            std::move(initiate), asio::use_awaitable);
    }

    platform::FakeClock& clock_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace kzo::debrid::test
