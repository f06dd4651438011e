#pragma once
// Multi-producer channel: the way other threads hand work to the thread that owns the application state.
// Senders are cheap to copy; the single receiver drains without blocking (once per frame or loop pass) or
// waits with a time limit. A send fails once the receiver is gone; a waiting receiver learns when every
// sender is gone.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kzo::platform {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
  public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { detach(); }

    // False when the receiver no longer exists; the value is then dropped.
    bool send(T value) const {
        if (!state_) return false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return false;
            state_->queue.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }

    bool receiver_alive() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->receiver_alive;
    }

    explicit operator bool() const { return static_cast<bool>(state_); }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void detach() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            --state_->senders;
        }
        state_->ready.notify_all();
        state_.reset();
    }
    std::shared_ptr<detail::ChannelState<T>> state_;
};

enum class RecvStatus { Value, Timeout, Disconnected };

template <class T>
class Receiver {
  public:
    Receiver() = default;
    Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    std::optional<T> try_recv() {
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) return std::nullopt;
        T v = std::move(state_->queue.front());
        state_->queue.pop_front();
        return v;
    }

    // Everything queued now, oldest first.
    std::vector<T> drain() {
        std::deque<T> taken;
        {
            std::lock_guard lock(state_->mutex);
            taken.swap(state_->queue);
        }
        return std::vector<T>(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    }

    // Waits up to `limit` for one value. Disconnected when the queue is empty and no sender is left.
    template <class Rep, class Period>
    std::pair<RecvStatus, std::optional<T>> recv_for(std::chrono::duration<Rep, Period> limit) {
        std::unique_lock lock(state_->mutex);
        bool woke = state_->ready.wait_for(lock, limit,
                                           [&] { return !state_->queue.empty() || state_->senders == 0; });
        if (!state_->queue.empty()) {
            T v = std::move(state_->queue.front());
            state_->queue.pop_front();
            return {RecvStatus::Value, std::move(v)};
        }
        return {woke ? RecvStatus::Disconnected : RecvStatus::Timeout, std::nullopt};
    }

    std::size_t size() const {
        std::lock_guard lock(state_->mutex);
        return state_->queue.size();
    }

    // Closes, handing back the oldest value queued: a value sent until now is read, a later send fails. A
    // waiter that gives up learns so whether an answer came in the same moment, and its sender knows
    // whether it was heard.
    std::optional<T> close_taking_first() {
        if (!state_) return std::nullopt;
        std::deque<T> taken;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            taken.swap(state_->queue);
        }
        state_.reset();
        if (taken.empty()) return std::nullopt;
        return std::move(taken.front());
    }

    // The same; when nothing came, it also waits up to `limit` for every sender to be gone, so that a sender
    // whose send fails has done what it does then (withdrawn what it made for a waiter that gave up).
    template <class Rep, class Period>
    std::optional<T> close_taking_first(std::chrono::duration<Rep, Period> limit) {
        if (!state_) return std::nullopt;
        std::deque<T> taken;
        {
            std::unique_lock lock(state_->mutex);
            state_->receiver_alive = false;
            taken.swap(state_->queue);
            if (taken.empty()) state_->ready.wait_for(lock, limit, [&] { return state_->senders == 0; });
        }
        state_.reset();
        if (taken.empty()) return std::nullopt;
        return std::move(taken.front());
    }

    // Drops what is queued; later sends fail.
    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
        }
        state_.reset();
    }

    explicit operator bool() const { return static_cast<bool>(state_); }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace kzo::platform
