#include "app/core/jobs/disk_jobs.hpp"

#include <chrono>

namespace kzo::app {

bool take_disk_answer(std::vector<DiskJobReport>& answers, PendingDiskJob& job) {
    // A zero wait only looks: a value, nothing yet, or every sender gone.
    auto [status, value] = job.answer.recv_for(std::chrono::nanoseconds(0));
    if (status == platform::RecvStatus::Timeout) return true;
    if (status == platform::RecvStatus::Value)
        answers.push_back(DiskJobReport{job.id, job.name, std::move(*value)});
    else
        answers.push_back(DiskJobReport{job.id, job.name, CatalogueText{kNoDiskAnswer}, true});
    return false;
}

DiskJobs::DiskJobs(WorkerStart start, Wake wake)
    : start_(start ? std::move(start) : thread_starter(owned_)), wake_(std::move(wake)) {}

void DiskJobs::submit(std::uint64_t id, std::string name, DiskWork work) {
    queue_.push_back({id, std::move(name), std::move(work), false});
    start_waiting(pending_);
}

void DiskJobs::start_waiting(DiskJobsTick& out) {
    while (!queue_.empty()) {
        Job& job = queue_.front();
        auto [tx, rx] = platform::make_channel<std::optional<JobFailure>>();
        auto started = start_(job.name, [tx = std::move(tx), work = job.work, wake = wake_]() mutable {
            {
                // The sender goes before the wake, so the owner sees the job ended even without an answer.
                auto answer = std::move(tx);
                try {
                    answer.send(work());
                } catch (...) {
                }
            }
            if (wake) wake();
        });
        if (!started) {
            // Kept in order: later jobs wait behind it rather than overtake.
            if (!job.reported) {
                log_no_thread(job.name, started.error());
                out.waiting.push_back({job.id, job.name, JobFailure(started.error())});
                job.reported = true;
            }
            return;
        }
        running_.push_back(PendingDiskJob{job.id, job.name, std::move(rx)});
        queue_.pop_front();
    }
}

DiskJobsTick DiskJobs::tick() {
    DiskJobsTick out = std::move(pending_);
    pending_ = {};
    std::erase_if(running_, [&](PendingDiskJob& job) { return !take_disk_answer(out.done, job); });
    start_waiting(out);
    return out;
}

}  // namespace kzo::app
