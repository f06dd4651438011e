#pragma once
// Threads with an owner that joins them: each start keeps its thread, a start joins those that already ended,
// and `join_all` (also the destructor) waits for the rest, so no worker outlives what it works on at exit.
// Every worker of the program starts on one: a component keeps one as its last member (joined first as it
// goes), or is handed its caller's.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/runtime/thread_start_failure.hpp"

namespace kzo::platform {

class OwnedThreads {
  public:
    OwnedThreads() = default;
    OwnedThreads(const OwnedThreads&) = delete;
    OwnedThreads& operator=(const OwnedThreads&) = delete;
    ~OwnedThreads() { join_all(); }

    // Runs `body` on a new thread of that name; the error is the system's when none could start.
    std::expected<void, ThreadStartFailure> start(std::string_view name, std::function<void()> body);
    // Waits for every thread started here. Must not run on one of them.
    void join_all();
    // Waits at most `limit` for every thread started here and joins the ended ones; gives the names of those
    // still running, which stay kept (joining them later waits again).
    std::vector<std::string> join_within(std::chrono::steady_clock::duration limit);
    // Threads started and not yet joined, the ended ones included until the next start joins them.
    std::size_t kept() const;
    // Started and not yet ended.
    std::size_t running() const;

  private:
    struct Kept {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
        std::string name;
    };
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::vector<Kept> threads_;
};

}  // namespace kzo::platform
