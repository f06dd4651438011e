/*
 * Holds back side file rewrites until their save path is free. The owner replaces the set of busy
 * paths under the mutex, and a job handed to the deleter sleeps on the condition variable until
 * its path has left the set or closing is flagged.
 */
#include "app/core/jobs/side_file_writes.hpp"

#include <utility>

#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

std::filesystem::path normal(const std::filesystem::path& path) {
    return path.lexically_normal();
}

}  // namespace

void SideFileWrites::set_written(const std::set<std::filesystem::path>& paths) {
    std::set<std::filesystem::path> normalised;
    for (const auto& path : paths) normalised.insert(normal(path));
    {
        std::lock_guard hold(mutex_);
        written_ = std::move(normalised);
    }
    changed_.notify_all();
}

bool SideFileWrites::written(const std::filesystem::path& save_path) const {
    // Takes no lock itself; callers hold mutex_. Paths are normalised on both sides, so "/dl/./a"
    // matches "/dl/a".
    return written_.contains(normal(save_path));
}

void SideFileWrites::submit(Deleter& deleter, const std::filesystem::path& save_path,
                            std::function<void()> write) {
    auto job = [this, save_path, write] {
        {
            std::unique_lock hold(mutex_);
            changed_.wait(hold, [&] { return closing_ || !written(save_path); });
        }
        // The lock is already released here, so set_written and close never wait for the file
        // work.
        write();
    };
    // Without the thread the owner cannot wait here for its own runs to end.
    auto at_once = [this, save_path, write] {
        bool busy = false;
        {
            std::lock_guard hold(mutex_);
            busy = written(save_path);
        }
        if (!busy) return write();
        log::warn("kzo_app::deleter", "rewrite: " + save_path.string() +
                                          "'s side file left as it is: a run writes it, no thread waits");
    };
    deleter.rewrite(std::move(job), std::move(at_once));
}

void SideFileWrites::close() {
    {
        std::lock_guard hold(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
}

}  // namespace kzo::app
