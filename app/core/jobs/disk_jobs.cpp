#include "app/core/jobs/disk_jobs.hpp"

namespace kzo::app {

DiskJobs::DiskJobs(WorkerStart start, Wake wake) : start_(std::move(start)), wake_(std::move(wake)) {
    auto [tx, rx] = platform::make_channel<DiskJobReport>();
    tx_ = std::move(tx);
    rx_ = std::move(rx);
}

void DiskJobs::submit(std::uint64_t id, std::string name, DiskWork work) {
    queue_.push_back({id, std::move(name), std::move(work), false});
    start_waiting(pending_);
}

void DiskJobs::start_waiting(DiskJobsTick& out) {
    while (!queue_.empty()) {
        Job& job = queue_.front();
        auto started = start_(job.name, [id = job.id, name = job.name, work = job.work, tx = tx_, wake = wake_] {
            tx.send(DiskJobReport{id, name, work()});
            if (wake) wake();
        });
        if (!started) {
            // Kept in order: later jobs wait behind it rather than overtake.
            if (!job.reported) {
                log_no_thread(job.name, started.error());
                out.waiting.push_back({job.id, job.name, started.error()});
                job.reported = true;
            }
            return;
        }
        ++running_;
        queue_.pop_front();
    }
}

DiskJobsTick DiskJobs::tick() {
    DiskJobsTick out = std::move(pending_);
    pending_ = {};
    for (auto& report : rx_.drain()) {
        --running_;
        out.done.push_back(std::move(report));
    }
    start_waiting(out);
    return out;
}

}  // namespace kzo::app
