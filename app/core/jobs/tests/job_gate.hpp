#pragma once
// Holding a real extraction or archive test at its start, so a test can act on the queue while the job
// runs. The held job goes on with the real work once the gate opens; a stop request reaches it at the gate
// at once, and `stop_delay` keeps it there that much longer, as a job busy with a large entry would.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"

namespace kzo::app::fixtures {

class JobGate {
  public:
    explicit JobGate(std::chrono::milliseconds stop_delay = std::chrono::milliseconds(0),
                     bool heeds_stop = true)
        : stop_delay_(stop_delay), heeds_stop_(heeds_stop) {}

    void open();
    bool wait_started(std::chrono::seconds limit = std::chrono::seconds(30));
    bool wait_finished(std::chrono::seconds limit = std::chrono::seconds(30));
    bool stop_seen() const { return stop_seen_.load(); }
    bool finished() const { return finished_.load(); }

    // On the job's thread: waits at the gate, then the real work runs.
    void hold(const std::atomic<bool>& cancel);
    void done();

  private:
    std::chrono::milliseconds stop_delay_;
    bool heeds_stop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool open_ = false;
    std::atomic<bool> stop_seen_{false};
    std::atomic<bool> finished_{false};
};

ExtractRunner gated(ExtractRunner real, std::shared_ptr<JobGate> gate);
ArchiveTester gated(ArchiveTester real, std::shared_ptr<JobGate> gate);

}  // namespace kzo::app::fixtures
