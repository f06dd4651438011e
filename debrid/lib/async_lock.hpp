#pragma once
// A lock a coroutine may hold while it waits for the network: one permit, handed to waiters in order.

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace kzo::debrid {

class AsyncLock {
  public:
    class Guard {
      public:
        explicit Guard(AsyncLock* lock) : lock_(lock) {}
        Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (lock_) lock_->release();
        }

      private:
        AsyncLock* lock_;
    };

    // Resumes on the awaiting coroutine's executor once the permit is its own.
    asio::awaitable<Guard> acquire() {
        auto initiate = [this](auto handler) {
            auto executor = asio::get_associated_executor(handler);
            // std::function wants a copy; the handler moves only.
            auto held = std::make_shared<decltype(handler)>(std::move(handler));
            auto wake = [held, executor]() { asio::post(executor, std::move(*held)); };
            std::unique_lock guard(mutex_);
            if (!held_) {
                held_ = true;
                guard.unlock();
                wake();
                return;
            }
            waiters_.emplace_back(std::move(wake));
        };
        co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(initiate),
                                                                             asio::use_awaitable);
        co_return Guard(this);
    }

  private:
    void release() {
        std::function<void()> next;
        {
            std::lock_guard guard(mutex_);
            if (waiters_.empty()) {
                held_ = false;
                return;
            }
            next = std::move(waiters_.front());
            waiters_.pop_front();
        }
        next();
    }

    std::mutex mutex_;
    bool held_ = false;
    std::deque<std::function<void()>> waiters_;
};

}  // namespace kzo::debrid
