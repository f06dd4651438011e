#pragma once
// Cooperative cancellation shared by a piece of work and everyone who may stop it. A token is a cheap handle:
// copies share one state. Work polls is_cancelled(), registers a callback, or awaits wait() in a coroutine.
// A child token is cancelled with its parent but can also be cancelled alone (one download in a queue).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// Only declared: the coroutines that await a token include Asio themselves, and the many files that only
// hold or poll one need not read it (Asio's coroutine header is some 100,000 lines).
namespace asio {
class any_io_executor;
template <typename T, typename Executor>
class awaitable;
}  // namespace asio

namespace kzo::platform {

namespace detail {
struct CancelState;
}

// Keeps a callback registered on a token; destroying it (or reset()) unregisters. When reset() returns, the
// callback is not running on another thread and never will, so what it captured may go away. A callback may
// reset its own registration while it runs. Do not reset while holding a lock the callback itself takes.
class CancelRegistration {
  public:
    CancelRegistration() = default;
    CancelRegistration(CancelRegistration&& other) noexcept;
    CancelRegistration& operator=(CancelRegistration&& other) noexcept;
    CancelRegistration(const CancelRegistration&) = delete;
    CancelRegistration& operator=(const CancelRegistration&) = delete;
    ~CancelRegistration() { reset(); }

    void reset() noexcept;
    // True until reset; an empty registration (its callback ran at once) is false.
    explicit operator bool() const noexcept { return state_ != nullptr; }

  private:
    friend class CancelToken;
    CancelRegistration(std::shared_ptr<detail::CancelState> state, std::uint64_t id) noexcept
        : state_(std::move(state)), id_(id) {}

    std::shared_ptr<detail::CancelState> state_;
    std::uint64_t id_ = 0;
};

class CancelToken {
  public:
    // A fresh token, not cancelled.
    CancelToken();

    // Runs every registered callback once, in registration order, on the calling thread, then cancels the
    // children. Later calls do nothing. Callbacks must not throw.
    void cancel() const noexcept;
    bool is_cancelled() const noexcept;

    // Runs `callback` when the token is cancelled; at once, on this thread, when it already is (the result is
    // then an empty registration).
    [[nodiscard]] CancelRegistration on_cancel(std::function<void()> callback) const;

    // A new token cancelled whenever this one is (at once if this one already is). It does not keep this one
    // cancelled or alive beyond its own life, and cancelling it leaves this one alone.
    CancelToken child() const;

    // Completes on the awaiting coroutine's executor once the token is cancelled.
    asio::awaitable<void, asio::any_io_executor> wait() const;
    // Completes at the deadline or on cancel, whichever comes first: true when the deadline passed, false
    // when the token was cancelled (or the wait itself was cancelled through Asio).
    asio::awaitable<bool, asio::any_io_executor> wait_until(
        std::chrono::steady_clock::time_point deadline) const;

    bool same_as(const CancelToken& other) const noexcept { return state_ == other.state_; }

  private:
    std::shared_ptr<detail::CancelState> state_;
};

}  // namespace kzo::platform
