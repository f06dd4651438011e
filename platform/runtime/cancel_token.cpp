#include "platform/runtime/cancel_token.hpp"

#include <asio/awaitable.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kzo::platform {

namespace detail {

struct CancelState {
    std::mutex mutex;
    std::condition_variable callback_done;
    std::atomic<bool> cancelled{false};
    std::map<std::uint64_t, std::function<void()>> callbacks;  // ordered by id = registration order
    std::uint64_t next_id = 1;
    // The callback cancel() is running right now (0: none) and the thread running it.
    std::uint64_t running_id = 0;
    std::thread::id running_thread;
    // A child's hook on its parent; dropping the child drops the hook.
    CancelRegistration parent_link;
};

}  // namespace detail

namespace {

void cancel_state(detail::CancelState& s) noexcept {
    std::unique_lock lock(s.mutex);
    if (s.cancelled.load(std::memory_order_relaxed)) return;
    s.cancelled.store(true, std::memory_order_release);
    s.running_thread = std::this_thread::get_id();
    while (!s.callbacks.empty()) {
        auto first = s.callbacks.begin();
        s.running_id = first->first;
        auto callback = std::move(first->second);
        s.callbacks.erase(first);
        lock.unlock();
        // Run and destroy it unlocked: its captures may unregister other callbacks of this very token.
        callback();
        callback = nullptr;
        lock.lock();
        s.running_id = 0;
        s.callback_done.notify_all();
    }
}

// Waits on a timer that a cancel from any thread may stop. Asio objects are not safe for concurrent use,
// so starting the wait and cancelling it are serialised by one mutex.
struct CancellableTimer {
    CancellableTimer(const asio::any_io_executor& ex, std::chrono::steady_clock::time_point deadline)
        : timer(ex, deadline) {}
    std::mutex mutex;
    bool fired = false;
    asio::steady_timer timer;
};

// GCC 12 destroys an aggregate temporary (a lambda, say) made inside a co_await expression twice, so the
// executor and the initiation are named locals.
asio::awaitable<bool> wait_on(CancelToken token, std::chrono::steady_clock::time_point deadline) {
    if (token.is_cancelled()) co_return false;
    asio::any_io_executor ex = co_await asio::this_coro::executor;
    auto shared = std::make_shared<CancellableTimer>(ex, deadline);
    // The registration is declared after `shared`, so it is gone (and its callback finished) before the
    // timer is destroyed.
    CancelRegistration registration = token.on_cancel([weak = std::weak_ptr(shared)] {
        if (auto s = weak.lock()) {
            std::lock_guard lock(s->mutex);
            s->fired = true;
            s->timer.cancel();
        }
    });
    auto start = [raw = shared.get()](auto handler) {
        std::lock_guard lock(raw->mutex);
        // Cancelled between registering and starting: complete at once instead of waiting forever.
        if (raw->fired) raw->timer.expires_at(std::chrono::steady_clock::time_point::min());
        raw->timer.async_wait(std::move(handler));
    };
    std::error_code ec;
    auto completion = asio::redirect_error(asio::use_awaitable, ec);
    co_await asio::async_initiate<decltype(completion), void(std::error_code)>(start, completion);
    std::lock_guard lock(shared->mutex);
    co_return !shared->fired && !ec;
}

asio::awaitable<void> wait_forever(CancelToken token) {
    co_await wait_on(std::move(token), std::chrono::steady_clock::time_point::max());
}

}  // namespace

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_) {}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = other.id_;
    }
    return *this;
}

void CancelRegistration::reset() noexcept {
    if (!state_) return;
    auto state = std::move(state_);
    std::function<void()> dropped;  // destroyed after the lock is released
    {
        std::unique_lock lock(state->mutex);
        auto it = state->callbacks.find(id_);
        if (it != state->callbacks.end()) {
            dropped = std::move(it->second);
            state->callbacks.erase(it);
        } else if (state->running_id == id_ && state->running_thread != std::this_thread::get_id()) {
            state->callback_done.wait(lock, [&] { return state->running_id != id_; });
        }
    }
}

CancelToken::CancelToken() : state_(std::make_shared<detail::CancelState>()) {}

void CancelToken::cancel() const noexcept {
    cancel_state(*state_);
}

bool CancelToken::is_cancelled() const noexcept {
    return state_->cancelled.load(std::memory_order_acquire);
}

CancelRegistration CancelToken::on_cancel(std::function<void()> callback) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled.load(std::memory_order_relaxed)) {
            std::uint64_t id = state_->next_id++;
            state_->callbacks.emplace(id, std::move(callback));
            return CancelRegistration(state_, id);
        }
    }
    callback();
    return {};
}

CancelToken CancelToken::child() const {
    CancelToken c;
    // Weak: the parent must not keep a finished child alive, or a long queue would collect them all.
    auto link = on_cancel([weak = std::weak_ptr(c.state_)] {
        if (auto s = weak.lock()) cancel_state(*s);
    });
    c.state_->parent_link = std::move(link);
    return c;
}

asio::awaitable<void> CancelToken::wait() const {
    return wait_forever(*this);
}

asio::awaitable<bool> CancelToken::wait_until(std::chrono::steady_clock::time_point deadline) const {
    return wait_on(*this, deadline);
}

}  // namespace kzo::platform
