#pragma once
// Threads for work that mostly waits (a magnet's file list comes from peers within minutes, or never): it
// runs apart from the runtime's blocking pool, so the blocking work of everything else never queues behind
// it. At most `limit` threads run at once; more jobs wait in order for one of them. The owner joins them.

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/runtime/owned_threads.hpp"

namespace kzo::platform {

class WaitingWorkers {
  public:
    WaitingWorkers(std::string name, std::size_t limit) : name_(std::move(name)), limit_(limit) {}
    WaitingWorkers(const WaitingWorkers&) = delete;
    WaitingWorkers& operator=(const WaitingWorkers&) = delete;
    ~WaitingWorkers() { join(); }

    // Runs `job` on one of the threads. When no thread can start and none runs, it runs here.
    void post(std::function<void()> job);
    // The same for a task: it resumes on its own executor with the result (or what the work threw).
    template <class F>
    auto run(F fn) -> asio::awaitable<std::invoke_result_t<F&>>;
    // Waits until every job posted so far (and any they post) has run. Must not run on one of the threads.
    void join() { threads_.join_all(); }
    // Jobs running or waiting for a thread.
    std::size_t pending() const;

  private:
    void work();

    std::string name_;
    std::size_t limit_;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    OwnedThreads threads_;  // last: joined first
};

template <class F>
auto WaitingWorkers::run(F fn) -> asio::awaitable<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    struct Out {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr thrown;
    };
    auto out = std::make_shared<Out>();
    auto start = [this, out, fn = std::move(fn)](auto handler) mutable {
        auto resume = std::make_shared<decltype(handler)>(std::move(handler));
        post([out, resume, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    out->value = true;
                } else {
                    out->value.emplace(fn());
                }
            } catch (...) {
                out->thrown = std::current_exception();
            }
            auto executor = asio::get_associated_executor(*resume);
            asio::post(executor, [resume] { (*resume)(); });
        });
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(start),
                                                                         asio::use_awaitable);
    if (out->thrown) std::rethrow_exception(out->thrown);
    if constexpr (!std::is_void_v<R>) co_return std::move(*out->value);
}

}  // namespace kzo::platform
