/*
 * Makes a real extraction or archive test wait before it starts, so a test can act while the job
 * is running. The wrapped runner calls hold(), then the real work, then done(), on the job's
 * thread. The test's thread calls open() and the wait methods, which share one mutex and condition
 * variable with the job.
 */
#include "app/core/jobs/tests/job_gate.hpp"

#include <thread>

namespace kzo::app::fixtures {

void JobGate::open() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

bool JobGate::wait_started(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return started_; });
}

bool JobGate::wait_finished(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return finished_.load(); });
}

void JobGate::hold(const std::atomic<bool>& cancel) {
    std::unique_lock lock(mutex_);
    started_ = true;
    changed_.notify_all();
    for (;;) {
        if (open_) return;
        if (cancel.load()) {
            stop_seen_ = true;
            if (heeds_stop_) break;
        }
        // Setting the cancel flag does not notify changed_, so the wait ends after 5 ms to look at
        // the flag again.
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    // Unlocked before the delay, so the test can still call open() or the wait methods while the
    // job lingers.
    lock.unlock();
    std::this_thread::sleep_for(stop_delay_);
}

void JobGate::done() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

ExtractRunner gated(ExtractRunner real, std::shared_ptr<JobGate> gate) {
    return [real = std::move(real), gate = std::move(gate)](const ExtractJob& job,
                                                            const std::atomic<bool>& cancel) {
        gate->hold(cancel);
        ExtractJobResult result = real(job, cancel);
        gate->done();
        return result;
    };
}

ArchiveTester gated(ArchiveTester real, std::shared_ptr<JobGate> gate) {
    return [real = std::move(real), gate = std::move(gate)](const ArchiveTestJob& job,
                                                            const std::atomic<bool>& cancel,
                                                            std::atomic<std::uint32_t>& progress) {
        gate->hold(cancel);
        TestOutcome outcome = real(job, cancel, progress);
        gate->done();
        return outcome;
    };
}

}  // namespace kzo::app::fixtures
