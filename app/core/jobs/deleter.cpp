/*
 * Each request is counted in the shared PendingDeletes before it goes on the channel and counted
 * off after its work has run, so a waiter sees zero only when nothing is queued or running. All
 * requests go through send(): when it refuses, because no thread started or the sender was given
 * up, the request runs on the caller's own thread and is counted off there. Dropping the sender is
 * what ends the thread's loop.
 */
#include "app/core/jobs/deleter.hpp"

#include <exception>
#include <utility>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread_start_failure.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::deleter";

using Steady = std::chrono::steady_clock;

long long ms_since(Steady::time_point began) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - began).count();
}

// A message's work that throws is its own failure: the thread goes on with the next one.
void run_guarded(const std::function<void()>& work) {
    // Nothing thrown may get past here: the count-down comes after this call, and if it were
    // skipped, wait_until_zero would wait until its limit.
    try {
        if (work) work();
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("delete: a job on the deleter ended early: ") + e.what());
    } catch (...) {
        log::warn(kLogTarget, "delete: a job on the deleter ended early");
    }
}

void carry_out(const DeleterMessage& message) {
    const Steady::time_point began = Steady::now();
    if (const auto* batch = std::get_if<DeleterMessage::Delete>(&message.what)) {
        run_guarded(batch->batch);
        log::info(kLogTarget, "delete: " + std::to_string(batch->downloads) +
                                  " deleted download(s)' files took " + std::to_string(ms_since(began)) +
                                  " ms, beside the window");
    } else {
        run_guarded(std::get<DeleterMessage::Rewrite>(message.what).job);
        log::info(kLogTarget, "rewrite: a download's own file took " + std::to_string(ms_since(began)) +
                                  " ms, beside the window");
    }
}

}  // namespace

void PendingDeletes::add() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void PendingDeletes::done() {
    {
        std::lock_guard lock(mutex_);
        // The count is unsigned: taking one from zero would wrap to a huge number, and no waiter
        // would see zero again.
        if (count_ > 0) --count_;
    }
    changed_.notify_all();
}

std::size_t PendingDeletes::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

bool PendingDeletes::wait_until_zero(Steady::time_point limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, limit, [this] { return count_ == 0; });
}

void deleter_thread(platform::Receiver<DeleterMessage> receiver, std::shared_ptr<PendingDeletes> pending) {
    for (;;) {
        // The day is only a ceiling on one wait; when it passes without a message, the loop waits
        // again.
        auto [status, message] = receiver.recv_for(std::chrono::hours(24));
        if (status == platform::RecvStatus::Disconnected) return;
        if (status != platform::RecvStatus::Value) continue;
        carry_out(*message);
        pending->done();
    }
}

Deleter::Deleter(WorkerStart start) {
    auto [tx, rx] = platform::make_channel<DeleterMessage>();
    // Shared, so the thread's body stays copyable while the receiver is owned once.
    auto receiver = std::make_shared<platform::Receiver<DeleterMessage>>(std::move(rx));
    auto body = [receiver, pending = pending_] { deleter_thread(std::move(*receiver), pending); };
    ThreadStarted started = start ? start(kDeleterName, body) : thread_.start(kDeleterName, body);
    if (!started) {
        log::warn(kLogTarget, "delete: no thread to delete files on (" +
                                  thread_start_failure_text(started.error()) + "); they go at once");
        return;
    }
    // Set only once the thread runs: an empty sender_ is what makes send() refuse, so that
    // requests run at once.
    sender_ = std::move(tx);
}

Deleter::~Deleter() {
    {
        std::lock_guard lock(send_mutex_);
        // Must come before the join: the thread returns only when its channel has no sender left,
        // so joining first would wait forever.
        sender_.reset();
    }
    thread_.join_all();
}

bool Deleter::send(DeleterMessage message) {
    std::lock_guard lock(send_mutex_);
    return sender_ && sender_->send(std::move(message));
}

void Deleter::delete_files(std::size_t downloads, std::function<void()> batch) {
    if (downloads == 0) return;
    pending_->add();
    // The batch is copied into the message, not moved, because it is still needed below when the
    // send fails.
    if (send(DeleterMessage{DeleterMessage::Delete{downloads, batch}})) return;
    run_guarded(batch);
    pending_->done();
}

void Deleter::rewrite(std::function<void()> job, std::function<void()> at_once) {
    pending_->add();
    if (send(DeleterMessage{DeleterMessage::Rewrite{std::move(job)}})) return;
    run_guarded(at_once);
    pending_->done();
}

std::vector<std::string> Deleter::close_within(Steady::duration limit) {
    {
        std::lock_guard lock(send_mutex_);
        sender_.reset();
    }
    return thread_.join_within(limit);
}

}  // namespace kzo::app
