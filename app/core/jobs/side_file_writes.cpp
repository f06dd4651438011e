#include "app/core/jobs/side_file_writes.hpp"

#include <utility>

#include "app/core/jobs/worker_start.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kThreadName = "resume file";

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
    return written_.contains(normal(save_path));
}

void SideFileWrites::submit(const std::filesystem::path& save_path, std::function<void()> write) {
    auto body = [this, save_path, write] {
        {
            std::unique_lock hold(mutex_);
            changed_.wait(hold, [&] { return closing_ || !written(save_path); });
        }
        write();
    };
    auto started = threads_.start(kThreadName, body);
    if (started) return;
    log_no_thread(kThreadName, started.error());
    bool busy = false;
    {
        std::lock_guard hold(mutex_);
        busy = written(save_path);
    }
    if (!busy) write();
}

void SideFileWrites::close() {
    {
        std::lock_guard hold(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    threads_.join_all();
}

}  // namespace kzo::app
