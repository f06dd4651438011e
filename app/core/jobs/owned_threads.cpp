/*
 * Runs bodies on named threads and keeps each one until it can be joined: a start first joins and
 * drops the threads whose body has set its `ended` flag, and join_all waits for the rest.
 */
#include "app/core/jobs/owned_threads.hpp"

#include <system_error>
#include <utility>

#include "platform/thread.hpp"

namespace kzo::app {

std::expected<void, std::string> OwnedThreads::start(std::string_view name, std::function<void()> body) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard hold(mutex_);
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (!it->ended->load()) {
            ++it;
            continue;
        }
        it->thread.join();  // its body is done: only the thread's exit is waited for
        it = threads_.erase(it);
    }
    try {
        threads_.push_back({std::thread([name = std::string(name), body = std::move(body), ended] {
                                platform::set_thread_name(name);
                                body();
                                // Set after the body returns, so a start that joins under the
                                // mutex does not wait for a running body.
                                ended->store(true);
                            }),
                            ended});
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
    return {};
}

void OwnedThreads::join_all() {
    std::vector<Kept> all;
    {
        std::lock_guard hold(mutex_);
        // Taken out under the lock and joined outside it, so a body that itself calls start or
        // kept cannot deadlock with this wait.
        all = std::exchange(threads_, {});
    }
    for (Kept& kept : all)
        if (kept.thread.joinable()) kept.thread.join();
}

std::size_t OwnedThreads::kept() const {
    std::lock_guard hold(mutex_);
    return threads_.size();
}

}  // namespace kzo::app
