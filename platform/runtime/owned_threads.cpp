/*
 * Keeps a list of named threads, each with a flag its wrapper sets once the body has returned. The
 * flag is set under the same mutex that guards the list, and a condition variable then wakes
 * join_within. Joins of threads that may still be running happen with the mutex released, because
 * a thread needs it to finish.
 */
#include "platform/runtime/owned_threads.hpp"

#include <system_error>
#include <utility>

#include "platform/runtime/thread.hpp"

namespace kzo::platform {

std::expected<void, ThreadStartFailure> OwnedThreads::start(std::string_view name,
                                                            std::function<void()> body) {
    // Shared with the thread, since the Kept entry may move within the vector or out of it while
    // the body still runs.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard hold(mutex_);
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (!it->ended->load()) {
            ++it;
            continue;
        }
        // Joining under the lock cannot deadlock: a set flag seen here means the thread has
        // already given the mutex back.
        it->thread.join();  // its body is done: only the thread's exit is waited for
        it = threads_.erase(it);
    }
    try {
        // The mutex is still held, so even a body that returns at once cannot set its flag before
        // its entry is in the list.
        threads_.push_back({std::thread([this, name = std::string(name), body = std::move(body), ended] {
                                set_thread_name(name);
                                body();
                                std::lock_guard done(mutex_);
                                ended->store(true);
                                ended_.notify_all();
                            }),
                            ended, std::string(name)});
    } catch (const std::system_error& error) {
        return std::unexpected(ThreadStartFailure{error.code()});
    }
    return {};
}

void OwnedThreads::join_all() {
    // A thread may start another on this owner while it is joined: those are waited for too.
    for (;;) {
        std::vector<Kept> all;
        {
            std::lock_guard hold(mutex_);
            // The list is taken out whole; entries added during the joins are found by the next
            // round, and an empty round ends the loop.
            all = std::exchange(threads_, {});
        }
        if (all.empty()) return;
        for (Kept& kept : all)
            if (kept.thread.joinable()) kept.thread.join();
    }
}

std::vector<std::string> OwnedThreads::join_within(std::chrono::steady_clock::duration limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::vector<Kept> ended;
    std::vector<std::string> running;
    {
        std::unique_lock hold(mutex_);
        // With no threads the condition holds at once and nothing is waited for.
        ended_.wait_until(hold, until, [&] {
            for (const Kept& kept : threads_)
                if (!kept.ended->load()) return false;
            return true;
        });
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->ended->load()) {
                ended.push_back(std::move(*it));
                it = threads_.erase(it);
            } else {
                running.push_back(it->name);
                ++it;
            }
        }
    }
    for (Kept& kept : ended) kept.thread.join();
    return running;
}

std::size_t OwnedThreads::kept() const {
    std::lock_guard hold(mutex_);
    return threads_.size();
}

std::size_t OwnedThreads::running() const {
    std::lock_guard hold(mutex_);
    std::size_t n = 0;
    for (const Kept& kept : threads_) n += kept.ended->load() ? 0 : 1;
    return n;
}

}  // namespace kzo::platform
