/*
 * Runs coroutine tasks on an io_context and blocking work on a separate pool, both served by
 * threads this class creates and names. Each spawned task gets its own strand, and its exception
 * goes to its callback or to report(). With zero task threads nothing runs until drive_until()
 * steps the context on the caller's thread. stop() cancels the shared token first, then halts both
 * executors and joins. The waits at the end turn a cancelled token into an early, exception-free
 * return.
 */
#include "platform/runtime/runtime.hpp"

#include <asio/redirect_error.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "platform/runtime/thread.hpp"

namespace kzo::platform {

std::size_t default_runtime_threads() {
    // hardware_concurrency() may return 0 when the count is unknown. The clamp turns 0 or 1 into
    // 2, keeps 3, and turns 16 into 4.
    unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 2, 4);
}

std::string describe_exception(const std::exception_ptr& error) {
    if (!error) return "no error";
    try {
        // Rethrowing is how the type behind an exception_ptr is reached; the handlers then sort
        // it.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

namespace {

RuntimeOptions named(std::string name, std::size_t threads) {
    RuntimeOptions o;
    o.name = std::move(name);
    o.threads = threads;
    return o;
}

}  // namespace

Runtime::Runtime(std::string name, std::size_t threads) : Runtime(named(std::move(name), threads)) {}

Runtime::Runtime(RuntimeOptions options)
    : options_(std::move(options)), io_(options_.threads == 0 ? 1 : static_cast<int>(options_.threads)) {
    // The guard keeps run() from returning while no task is pending. Without task threads there is
    // none, so run_one() can return 0 and drive_until() can notice that the work ran out.
    if (options_.threads > 0) guard_.emplace(io_.get_executor());
    threads_.reserve(options_.threads);
    for (std::size_t i = 0; i < options_.threads; ++i) threads_.emplace_back([this, i] { run_thread(i); });
    // At least one blocking thread is made even when the options ask for 0; otherwise work sent to
    // the pool would never start.
    std::size_t blocking = std::max<std::size_t>(options_.blocking_threads, 1);
    blocking_threads_.reserve(blocking);
    for (std::size_t i = 0; i < blocking; ++i)
        blocking_threads_.emplace_back([this, i] {
            set_thread_name(options_.blocking_name + "-" + std::to_string(i));
            // Lends this thread to the pool, which has none of its own; the call returns once the
            // pool is stopped.
            blocking_pool_.attach();
        });
}

Runtime::~Runtime() {
    stop();
}

void Runtime::run_thread(std::size_t index) {
    set_thread_name(options_.name + "-" + std::to_string(index));
    for (;;) {
        try {
            io_.run();
            // A normal return means the context was stopped, so the thread ends. After an
            // exception the loop calls run() again, which needs no restart().
            return;
        } catch (...) {
            // A posted function threw; the thread keeps serving.
            report(std::current_exception());
        }
    }
}

void Runtime::report(std::exception_ptr error) {
    // The hook replaces the message on stderr; the two are never both used.
    if (options_.on_task_error) {
        options_.on_task_error(std::move(error));
        return;
    }
    std::string text = "runtime: task failed: " + describe_exception(error) + "\n";
    std::fputs(text.c_str(), stderr);
}

void Runtime::stop() {
    // Cancelled before the lock is taken: callbacks run inside cancel(), and one that asks
    // stopped() would otherwise block on stop_mutex_, which is not recursive.
    stop_token_.cancel();
    std::lock_guard lock(stop_mutex_);
    stopped_ = true;
    guard_.reset();
    io_.stop();
    blocking_pool_.stop();
    auto self = std::this_thread::get_id();
    // A thread cannot join itself, so a task that calls stop() leaves its own thread joinable. A
    // later call from outside, such as the destructor's, joins that one and skips those already
    // joined.
    for (auto* group : {&threads_, &blocking_threads_})
        for (auto& t : *group)
            if (t.joinable() && t.get_id() != self) t.join();
}

bool Runtime::stopped() const {
    std::lock_guard lock(stop_mutex_);
    return stopped_;
}

void Runtime::spawn(asio::awaitable<void> task) {
    asio::co_spawn(asio::make_strand(io_), std::move(task), [this](std::exception_ptr error) {
        if (error) report(std::move(error));
    });
}

void Runtime::spawn(asio::awaitable<void> task, std::function<void(std::exception_ptr)> on_done) {
    asio::co_spawn(asio::make_strand(io_), std::move(task),
                   [this, on_done = std::move(on_done)](std::exception_ptr error) {
                       // An empty on_done behaves like the other overload: an exception is
                       // reported and success is silent.
                       if (!on_done) {
                           if (error) report(std::move(error));
                           return;
                       }
                       on_done(std::move(error));
                   });
}

bool Runtime::drive_until(const std::function<bool()>& done) {
    // A context that ran out of work stays in the stopped state, where run_one() returns 0 at
    // once. restart() clears that, so one runtime can be driven several times in a row.
    io_.restart();
    while (!done()) {
        std::size_t ran = 0;
        try {
            ran = io_.run_one();
        } catch (...) {
            report(std::current_exception());
            // The handler that threw may still have met the condition, so done() is asked again
            // before another one runs.
            continue;
        }
        if (ran == 0) return done();
    }
    return true;
}

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration) {
    asio::any_io_executor ex = co_await asio::this_coro::executor;
    asio::steady_timer timer(ex, duration);
    // The wait's error lands in ec, so a cancelled timer ends the sleep instead of throwing into
    // the task.
    std::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<bool> sleep_until(std::chrono::steady_clock::time_point deadline, CancelToken token) {
    co_return co_await token.wait_until(deadline);
}

asio::awaitable<bool> sleep_for(std::chrono::steady_clock::duration duration, CancelToken token) {
    auto now = std::chrono::steady_clock::now();
    // Adding a huge duration to now would overflow. If now is 100 ticks, any duration of max - 100
    // or more becomes time_point::max(), and a shorter one is added as usual.
    auto deadline = duration >= std::chrono::steady_clock::time_point::max() - now
                        ? std::chrono::steady_clock::time_point::max()
                        : now + duration;
    co_return co_await token.wait_until(deadline);
}

namespace {

// A signal set that a cancel from any thread may stop; see the timer in cancel_token.cpp.
struct CancellableSignals {
    explicit CancellableSignals(const asio::any_io_executor& ex) : set(ex) {}
    // Guards fired and every use of set once the cancel callback is registered, since the callback
    // may run on another thread than the wait.
    std::mutex mutex;
    bool fired = false;
    asio::signal_set set;
};

}  // namespace

// Temporaries in co_await expressions are avoided as in cancel_token.cpp (GCC 12).
asio::awaitable<std::optional<int>> wait_for_signal(CancelToken token, std::vector<int> signals) {
    if (token.is_cancelled()) co_return std::nullopt;
    asio::any_io_executor ex = co_await asio::this_coro::executor;
    auto shared = std::make_shared<CancellableSignals>(ex);
    for (int s : signals) {
        std::error_code bad;
        shared->set.add(s, bad);
        assert(!bad && "not a signal that can be caught");
    }
    // The callback holds a weak pointer, so the registration does not extend the signal set's
    // life. If the token was cancelled after the check above, the callback runs right here and
    // sets fired before any wait exists.
    CancelRegistration registration = token.on_cancel([weak = std::weak_ptr(shared)] {
        if (auto s = weak.lock()) {
            std::lock_guard lock(s->mutex);
            s->fired = true;
            s->set.cancel();
        }
    });
    // Checking fired and starting the wait happen under one lock. A cancel therefore either comes
    // first and is seen here, or comes later and finds a wait to cancel; it cannot slip between
    // the two. The raw pointer stays valid because the suspended coroutine owns shared.
    auto start = [raw = shared.get()](auto handler) {
        std::lock_guard lock(raw->mutex);
        if (raw->fired) {
            // Cancelled before the wait began: end it at once.
            asio::post(raw->set.get_executor(), [h = std::move(handler)]() mutable {
                std::move(h)(std::error_code(asio::error::operation_aborted), 0);
            });
            return;
        }
        raw->set.async_wait(std::move(handler));
    };
    std::error_code ec;
    auto completion = asio::redirect_error(asio::use_awaitable, ec);
    int number =
        co_await asio::async_initiate<decltype(completion), void(std::error_code, int)>(start, completion);
    // An aborted wait, whether cancelled in progress or before it began, arrives as an error and
    // becomes nullopt.
    if (ec) co_return std::nullopt;
    co_return number;
}

asio::awaitable<std::optional<int>> wait_for_stop_signal(CancelToken token) {
    std::vector<int> stop_signals{SIGINT, SIGTERM, SIGHUP};
    return wait_for_signal(std::move(token), std::move(stop_signals));
}

}  // namespace kzo::platform
