/*
 * Runs changes to kept files in the order they were queued, on one thread that the first change
 * starts. queue() counts a change under its key and gives it to work_loop(), or calls run() itself
 * when there is no thread or the worker is closing. run() takes the count down again, and wait()
 * sleeps until its key is gone. One mutex guards the counts, the queue and the flags, and one
 * condition variable serves both the thread and the waiters.
 */
#include "app/core/torrents/kept_file_worker.hpp"

#include <chrono>
#include <utility>

#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::torrents";
constexpr auto kSlowChange = std::chrono::seconds(1);

}  // namespace

KeptFileWorker::KeptFileWorker(WorkerStart start, const platform::Clock& clock)
    : start_(start ? std::move(start) : thread_starter(owned_)), clock_(clock) {}

void KeptFileWorker::close() {
    {
        std::lock_guard hold(mutex_);
        // With this set, started() makes no thread after closing and just reports running_.
        tried_ = true;
        closing_ = true;
    }
    changed_.notify_all();
    owned_.join_all();
    std::lock_guard hold(mutex_);
    running_ = false;
}

bool KeptFileWorker::started() {
    ThreadStarted thread;
    {
        std::lock_guard hold(mutex_);
        if (std::exchange(tried_, true)) return running_;
        // Under the lock: a second change waits for the first one's start.
        thread = start_(kKeptFilesThread, [this] { work_loop(); });
        running_ = thread.has_value();
    }
    if (!thread)
        log::warn(kLogTarget, "torrents: no thread for the kept files (" +
                                  platform::thread_start_failure_text(thread.error()) + "); changed at once");
    return thread.has_value();
}

void KeptFileWorker::queue(std::string_view key, std::function<void()> work) {
    Job job{platform::to_ascii_lower(key), std::move(work)};
    bool beside = started();
    {
        std::lock_guard hold(mutex_);
        // Checked under the queue's lock: a job pushed after the loop had left would never run,
        // and wait() on its key would block for good.
        beside = beside && !closing_;
        ++pending_[job.key];
        if (beside) queue_.push_back(std::move(job));
    }
    if (beside)
        changed_.notify_all();
    else
        run(job);
}

void KeptFileWorker::wait(std::string_view key) const {
    const std::string lower = platform::to_ascii_lower(key);
    std::unique_lock hold(mutex_);
    changed_.wait(hold, [&] { return !pending_.contains(lower); });
}

void KeptFileWorker::work_loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock hold(mutex_);
            changed_.wait(hold, [&] { return closing_ || !queue_.empty(); });
            // Reached only when closing with nothing queued, so jobs still waiting at close are
            // run first.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        run(job);
    }
}

void KeptFileWorker::run(Job& job) {
    const auto began = clock_.steady_now();
    job.work();
    const auto took = clock_.steady_now() - began;
    if (took >= kSlowChange)
        log::info(kLogTarget,
                  "torrents: a kept file's change took " +
                      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                      " ms, beside the window");
    {
        std::lock_guard hold(mutex_);
        auto found = pending_.find(job.key);
        // wait() looks only for the key, so an entry left at 0 would block it; with two changes
        // queued, the first takes 2 to 1 and the entry stays.
        if (found != pending_.end() && --found->second == 0) pending_.erase(found);
    }
    changed_.notify_all();
}

}  // namespace kzo::app
