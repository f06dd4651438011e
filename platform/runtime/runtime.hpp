#pragma once
// The one async runtime every task shares: an Asio io_context run by a few named threads, coroutine tasks,
// a separate pool for blocking work, timers and signals. The command line runs without the thread pool and
// drives the runtime from its own thread with run_on_this_thread.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/cancel_token.hpp"

namespace kzo::platform {

// A few task threads: enough to keep I/O and coroutine steps moving, not one per core.
std::size_t default_runtime_threads();

struct RuntimeOptions {
    // Thread names are "<name>-<n>", cut to 15 bytes.
    std::string name = "kzo-rt";
    // Threads that run tasks. 0: none; the owner runs the runtime with run_on_this_thread.
    std::size_t threads = default_runtime_threads();
    std::string blocking_name = "kzo-blocking";
    std::size_t blocking_threads = 4;
    // Receives what a task without its own completion callback (or a posted function) threw.
    // Unset: the message goes to standard error.
    std::function<void(std::exception_ptr)> on_task_error;
};

// The message of an exception, or a fixed text for one that is not a std::exception.
std::string describe_exception(const std::exception_ptr& error);

class Runtime {
  public:
    explicit Runtime(RuntimeOptions options = {});
    Runtime(std::string name, std::size_t threads);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Stops and joins. Must not run on one of the runtime's own threads.
    ~Runtime();

    // Stops running tasks and joins the threads (except the calling one, when a task calls it). Unfinished
    // tasks are dropped with the runtime. Safe to call more than once.
    void stop();
    bool stopped() const;
    // Cancelled when stop() begins, so long tasks can end cleanly.
    const CancelToken& stop_token() const { return stop_token_; }

    asio::io_context& context() { return io_; }
    asio::any_io_executor executor() { return io_.get_executor(); }

    // Runs a plain function on a runtime thread.
    template <class F>
    void post(F&& fn) {
        asio::post(io_, std::forward<F>(fn));
    }

    // Starts a task. What it throws goes to the error hook. Each task (here and in run_on_this_thread) runs
    // on a strand of its own: what it makes from its executor (a client, a timer) is never entered by two
    // threads at once.
    void spawn(asio::awaitable<void> task);
    // Starts a task; `on_done` runs on a runtime thread when it ends, with what it threw (null when nothing).
    void spawn(asio::awaitable<void> task, std::function<void(std::exception_ptr)> on_done);

    // Runs blocking work on the blocking pool. The awaiting task resumes on its own executor with the result;
    // what the work throws is rethrown there. The work starts when the result is awaited.
    // GCC 12 destroys an aggregate temporary (a lambda, `Struct{}`) twice when it is created inside a
    // co_await expression: a lambda that captures anything with a destructor must be a named local first,
    // `auto work = [s = std::move(s)] {...}; co_await rt.blocking(std::move(work));`.
    template <class F>
    auto spawn_blocking(F fn) -> asio::awaitable<std::invoke_result_t<F&>>;
    // The same, read as `co_await rt.blocking(f)`.
    template <class F>
    auto blocking(F fn) -> asio::awaitable<std::invoke_result_t<F&>> {
        return spawn_blocking(std::move(fn));
    }

    // Runs `task` to its end on the calling thread (with no task threads) or waits for it on the threads.
    // The error is what the task threw, or a runtime_error when the runtime stopped first.
    template <class T>
    std::expected<T, std::exception_ptr> run_on_this_thread(asio::awaitable<T> task);

  private:
    template <class T>
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<std::expected<T, std::exception_ptr>> value;
        void set(std::expected<T, std::exception_ptr> v) {
            {
                std::lock_guard lock(mutex);
                value.emplace(std::move(v));
            }
            ready.notify_all();
        }
    };

    template <class T>
    static asio::awaitable<void> run_into(asio::awaitable<T> task, std::shared_ptr<Outcome<T>> out);
    // Runs the io_context on the calling thread until `done` says so; false when it ran out of work first.
    bool drive_until(const std::function<bool()>& done);
    void run_thread(std::size_t index);
    void report(std::exception_ptr error);

    RuntimeOptions options_;
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
    asio::thread_pool blocking_pool_{0};  // no threads of its own: ours attach, so they carry our names
    std::vector<std::thread> threads_;
    std::vector<std::thread> blocking_threads_;
    mutable std::mutex stop_mutex_;
    bool stopped_ = false;
    CancelToken stop_token_;
};

// Suspends the calling task for `duration` on its own executor.
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration);
// The same, ending early when the token is cancelled: true when the full time passed.
asio::awaitable<bool> sleep_for(std::chrono::steady_clock::duration duration, CancelToken token);
asio::awaitable<bool> sleep_until(std::chrono::steady_clock::time_point deadline, CancelToken token);

// Waits for one of `signals` and returns its number; nullopt when the token is cancelled first. The
// signals are caught only while this waits.
asio::awaitable<std::optional<int>> wait_for_signal(CancelToken token, std::vector<int> signals);
// The same for the three that ask the program to stop: SIGINT, SIGTERM and SIGHUP (the terminal went).
asio::awaitable<std::optional<int>> wait_for_stop_signal(CancelToken token);

// --- templates ---

namespace detail {

// The lambdas are named locals, never temporaries inside the co_await (see spawn_blocking).
template <class R, class F>
asio::awaitable<R> run_on_pool(asio::thread_pool::executor_type pool, F fn) {
    if constexpr (std::is_void_v<R>) {
        auto work = [fn = std::move(fn)]() mutable -> asio::awaitable<void> {
            fn();
            co_return;
        };
        co_await asio::co_spawn(pool, std::move(work), asio::use_awaitable);
    } else {
        // Carried in an optional: Asio needs a default-constructible value on its failure path.
        auto work = [fn = std::move(fn)]() mutable -> asio::awaitable<std::optional<R>> {
            co_return std::optional<R>(fn());
        };
        std::optional<R> out = co_await asio::co_spawn(pool, std::move(work), asio::use_awaitable);
        co_return std::move(*out);
    }
}

}  // namespace detail

template <class F>
auto Runtime::spawn_blocking(F fn) -> asio::awaitable<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    static_assert(!std::is_reference_v<R>, "blocking work returns a value, not a reference");
    return detail::run_on_pool<R>(blocking_pool_.get_executor(), std::move(fn));
}

template <class T>
asio::awaitable<void> Runtime::run_into(asio::awaitable<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->set({});
        } else {
            T value = co_await std::move(task);
            out->set(std::move(value));
        }
    } catch (...) {
        out->set(std::unexpected(std::current_exception()));
    }
}

template <class T>
std::expected<T, std::exception_ptr> Runtime::run_on_this_thread(asio::awaitable<T> task) {
    auto stopped_error = [] {
        return std::unexpected(
            std::make_exception_ptr(std::runtime_error("the runtime stopped before the task ended")));
    };
    if (stopped()) return stopped_error();
    auto out = std::make_shared<Outcome<T>>();
    asio::co_spawn(asio::make_strand(io_), run_into<T>(std::move(task), out), asio::detached);
    if (options_.threads == 0) {
        drive_until([&] {
            std::lock_guard lock(out->mutex);
            return out->value.has_value();
        });
    } else {
        auto wake = stop_token_.on_cancel([&] {
            std::lock_guard lock(out->mutex);
            out->ready.notify_all();
        });
        std::unique_lock lock(out->mutex);
        out->ready.wait(lock, [&] { return out->value.has_value() || stop_token_.is_cancelled(); });
    }
    std::lock_guard lock(out->mutex);
    if (!out->value) return stopped_error();
    return std::move(*out->value);
}

}  // namespace kzo::platform
