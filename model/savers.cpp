/*
 * Writes files in the background, keeping only the newest content that waits. submit fills the
 * single pending slot, loop takes the job out on the saver's thread, and run writes it and records
 * the outcome; without a thread, submit calls run itself. One mutex guards the slot, the counters
 * and the outcome, and is released during the write. SaveFailureNotice then decides which outcomes
 * become a message for the user.
 */
#include "model/savers.hpp"

#include <system_error>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::model {

// Starts no thread; only spawn does. The default lead reads name_, already initialised by then,
// because the parameter `name` has been moved from.
FileSaver::FileSaver(std::string name, WriteFunction write, std::string failure_lead)
    : name_(std::move(name)),
      write_(std::move(write)),
      failure_lead_(failure_lead.empty() ? name_ + ": not saved: " : std::move(failure_lead)) {}

std::shared_ptr<FileSaver> FileSaver::synchronous(std::string name, WriteFunction write) {
    return std::make_shared<FileSaver>(std::move(name), std::move(write));
}

std::shared_ptr<FileSaver> FileSaver::spawn(std::string thread_name, WriteFunction write,
                                            std::string failure_lead) {
    auto saver = std::make_shared<FileSaver>(thread_name, std::move(write), std::move(failure_lead));
    try {
        // The thread holds a raw pointer: a shared one would keep the saver alive for as long as
        // its own loop runs, so the destructor that ends the loop would never be reached.
        saver->thread_ = std::thread([raw = saver.get(), thread_name] {
            platform::set_thread_name(thread_name);
            raw->loop();
        });
    } catch (const std::system_error& e) {
        // Jobs that nobody writes would be lost quietly; writing on the caller's thread is slower but safe.
        log::warn(kSaverLogTarget, "the " + thread_name + " thread can't start (" + e.what() +
                                       "); saving on the calling thread instead");
    }
    return saver;
}

FileSaver::~FileSaver() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the loop can't miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FileSaver::submit(std::filesystem::path path, std::string bytes,
                       std::vector<KeychainReference> entries_in_use) {
    std::unique_lock lock(mutex_);
    ++requested_;
    // Overwrites a job that still waits. With job 1 being written, submits 2 and 3 leave only 3 in
    // the slot, so the written numbers go from 1 to 3.
    pending_ = SaveJob{std::move(path), std::move(bytes), requested_, std::move(entries_in_use)};
    if (!thread_.joinable()) {
        SaveJob job = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        lock.unlock();
        run(std::move(job));
        return;
    }
    lock.unlock();
    changed_.notify_all();
}

void FileSaver::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return pending_.has_value() || stopping_; });
        // The slot is tested before stopping_ matters, so a job pending at shutdown is still
        // written and the loop ends on the next pass.
        if (!pending_) return;  // stopping, nothing left
        SaveJob job = std::move(*pending_);
        pending_.reset();
        // Raised in the same locked section that empties the slot; otherwise wait_saved could see
        // nothing pending and nothing busy before the write has begun.
        busy_ = true;
        lock.unlock();
        run(std::move(job));
        lock.lock();
    }
}

void FileSaver::run(SaveJob job) {
    // Runs without the mutex, so the write function may call the saver's own queries, such as
    // pending_entries.
    auto result = write_(job, *this);
    std::function<void()> wake;
    if (!result) log::warn(kSaverLogTarget, failure_lead_ + result.error().text);
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
        // Moves on after a failure too, while saved_ moves only on success: job 4 saved and job 5
        // failed give written 5, saved 4.
        written_ = job.number;
        if (result) {
            saved_ = job.number;
            last_error_.reset();
            unreported_ = SaveOutcome{SaveOutcome::Kind::Saved, {}};
        } else {
            last_error_ = result.error();
            // Replaces an outcome nobody has taken, so a failure followed quickly by a success is
            // reported as Saved only.
            unreported_ = SaveOutcome{SaveOutcome::Kind::Failed, result.error()};
        }
        wake = wake_;
    }
    changed_.notify_all();
    // A copy is called after the lock is released, so the callback can take the outcome or replace
    // itself without deadlock.
    if (wake) wake();
}

void FileSaver::after_each_write(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

bool FileSaver::wait_saved(std::optional<std::chrono::steady_clock::time_point> deadline) const {
    std::unique_lock lock(mutex_);
    auto drained = [&] { return !pending_ && !busy_; };
    if (!deadline) {
        changed_.wait(lock, drained);
        return true;
    }
    // Gives the condition's value at the deadline, so a write that ends just in time still counts
    // as true.
    return changed_.wait_until(lock, *deadline, drained);
}

SaveOutcome FileSaver::take_outcome() {
    std::lock_guard lock(mutex_);
    return std::exchange(unreported_, SaveOutcome{});
}

std::optional<platform::IoError> FileSaver::last_error() const {
    std::lock_guard lock(mutex_);
    return last_error_;
}

std::uint64_t FileSaver::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

std::uint64_t FileSaver::written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::uint64_t FileSaver::saved() const {
    std::lock_guard lock(mutex_);
    return saved_;
}

bool FileSaver::has_thread() const {
    return thread_.joinable();
}

std::vector<KeychainReference> FileSaver::pending_entries() const {
    std::lock_guard lock(mutex_);
    // Covers the waiting job only; entries of the job being written are not included.
    return pending_ ? pending_->entries_in_use : std::vector<KeychainReference>{};
}

std::optional<std::string> SaveFailureNotice::take(const SaveOutcome& outcome) {
    switch (outcome.kind) {
        case SaveOutcome::Kind::NothingNew:
            return std::nullopt;
        case SaveOutcome::Kind::Saved:
            shown_.reset();
            return std::nullopt;
        case SaveOutcome::Kind::Failed:
            // Failures "A", "A", "B" show two messages; "A", a success, then "A" again also show
            // two, since the success resets shown_.
            if (shown_ == outcome.error.text) return std::nullopt;
            shown_ = outcome.error.text;
            return list_not_saved_text(outcome.error.text);
    }
    return std::nullopt;
}

std::string list_not_saved_text(std::string_view error) {
    return i18n::format_named(i18n::translate(kListNotSavedText), {{"error", std::string(error)}});
}

}  // namespace kzo::model
