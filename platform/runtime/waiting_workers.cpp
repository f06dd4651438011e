/*
 * Runs queued jobs on a bounded number of threads: post() queues a job and counts a new worker
 * under one lock, and work() takes jobs in order until none is left.
 */
#include "platform/runtime/waiting_workers.hpp"

namespace kzo::platform {

void WaitingWorkers::post(std::function<void()> job) {
    {
        std::lock_guard hold(mutex_);
        queue_.push_back(std::move(job));
        if (running_ >= limit_) return;
        ++running_;
    }
    if (threads_.start(name_, [this] { work(); })) return;
    // No thread now: one that runs takes the job; without any, the job runs here rather than never.
    std::unique_lock hold(mutex_);
    --running_;
    if (running_ > 0 || queue_.empty()) return;
    std::function<void()> here = std::move(queue_.front());
    queue_.pop_front();
    hold.unlock();
    here();
}

void WaitingWorkers::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard hold(mutex_);
            if (queue_.empty()) {
                // Counted out under the lock that found the queue empty, so a later post() sees
                // the free place and starts a thread for its job.
                --running_;
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

std::size_t WaitingWorkers::pending() const {
    std::lock_guard hold(mutex_);
    return queue_.size() + running_;
}

}  // namespace kzo::platform
