#pragma once
// Disk work handed off by the owning thread (deleting a download's files, say): each job runs on its own
// short thread and reports once. The owner never waits for a job; when no thread can be had the job stays
// queued, is reported as waiting, and is tried again on the next tick.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/jobs/worker_start.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

// Runs on the worker; none when the work went well, else why not (worded where it is shown or logged).
using DiskWork = std::function<std::optional<JobFailure>()>;

// The answer of a worker that ended without giving one (its work threw, or it never ran): a catalogue text.
inline constexpr std::string_view kNoDiskAnswer = "the look at the disk ended without an answer";

struct DiskJobReport {
    std::uint64_t id = 0;
    std::string name;
    std::optional<JobFailure> error;
    bool unanswered = false;  // the worker ended without giving its answer (`error` says so)
    bool operator==(const DiskJobReport&) const = default;
};

// A started job: the receiving end of its one answer, and what it is about.
struct PendingDiskJob {
    std::uint64_t id = 0;
    std::string name;
    platform::Receiver<std::optional<JobFailure>> answer;
};

// Takes the job's answer without waiting. True while it is outstanding; false once its answer, or the
// kNoDiskAnswer error of a worker that is gone without one, was appended to `answers`.
bool take_disk_answer(std::vector<DiskJobReport>& answers, PendingDiskJob& job);

struct DiskJobsTick {
    std::vector<DiskJobReport> done;
    // Jobs that could not start on this tick, with the system's reason; each is said once until it runs.
    std::vector<DiskJobReport> waiting;
};

class DiskJobs {
  public:
    // Without a starter the jobs run on threads of its own, joined as it goes.
    explicit DiskJobs(WorkerStart start = {}, Wake wake = {});

    // Queues the job and tries to start it at once; nothing here waits for it.
    void submit(std::uint64_t id, std::string name, DiskWork work);
    // Starts what waits, takes what came back. Never waits.
    DiskJobsTick tick();

    std::size_t waiting() const { return queue_.size(); }
    std::size_t running() const { return running_.size(); }
    bool idle() const { return queue_.empty() && running_.empty(); }

  private:
    struct Job {
        std::uint64_t id = 0;
        std::string name;
        DiskWork work;
        bool reported = false;  // its wait was reported already
    };
    void start_waiting(DiskJobsTick& out);

    WorkerStart start_;
    Wake wake_;
    std::deque<Job> queue_;
    std::vector<PendingDiskJob> running_;  // in start order
    DiskJobsTick pending_;                 // waits found while submitting, handed out by the next tick
    OwnedThreads owned_;                   // last: joined before the rest goes
};

}  // namespace kzo::app
