/*
 * Holds the system's sleep inhibitor on behalf of the scheduler, with the calls that take and
 * release it made on a thread of their own. A numbered request goes through a channel to that
 * thread, which runs keep_awake and sends the result back under the same number. KeepAwake guards
 * the hold with its mutex, so there is one at a time whichever thread asks.
 */
#include "app/core/scheduler/keep_awake.hpp"

#include <chrono>

#include "platform/desktop/power.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kWakeTarget = "kzo_app::wake";

class LogindInhibitor final : public SleepInhibitor {
  public:
    bool take(std::string_view reason) override {
        // The old lock goes before the new one is asked for, so after a refusal no lock is left at
        // all.
        give_back();
        auto lock = platform::logind_inhibit("Kivo Download Manager", reason);
        if (!lock) {
            log::warn(kWakeTarget, "wake: logind refused the inhibitor: " + lock.error());
            return false;
        }
        lock_ = std::move(*lock);
        return true;
    }
    void give_back() override { lock_.reset(); }

  private:
    std::unique_ptr<platform::InhibitorLock> lock_;
};

}  // namespace

std::unique_ptr<SleepInhibitor> make_logind_inhibitor() {
    return std::make_unique<LogindInhibitor>();
}

bool KeepAwake::keep_awake(const std::optional<std::string>& reason) {
    std::lock_guard lock(mutex_);
    // active_ is cleared together with the hold, so a refused take below leaves it false.
    if (active_) {
        inhibitor_->give_back();
        active_ = false;
    }
    if (!reason) return true;
    if (!inhibitor_->take(*reason)) {
        log::warn(kWakeTarget, "wake: the system refused the sleep inhibitor");
        return false;
    }
    active_ = true;
    return true;
}

bool KeepAwake::active() const {
    std::lock_guard lock(mutex_);
    return active_;
}

KeepAwakeController::KeepAwakeController(std::shared_ptr<KeepAwake> keep) : keep_(std::move(keep)) {
    auto [sender, receiver] = platform::make_channel<KeepAwakeAnswer>();
    answer_sender_ = std::move(sender);
    answers_ = std::move(receiver);
}

KeepAwakeController::~KeepAwakeController() {
    // Dropping the sender ends the thread's wait with Disconnected. Joining first would block, as
    // the loop has no other way out.
    requests_.reset();
    if (thread_.joinable()) thread_.join();
}

std::pair<bool, std::uint64_t> KeepAwakeController::request(std::optional<std::string> reason) {
    // The thread starts with the first request, and requests_ is filled only once it runs. A
    // failed start leaves both empty, so the next request tries again.
    if (!thread_.joinable()) {
        auto [sender, receiver] = platform::make_channel<Request>();
        try {
            thread_ =
                std::thread([keep = keep_, rx = std::move(receiver), answer = answer_sender_]() mutable {
                    platform::set_thread_name("keep-awake");
                    for (;;) {
                        auto [status, request] = rx.recv_for(std::chrono::hours(24));
                        if (status == platform::RecvStatus::Disconnected) break;
                        // A wait that ran out after 24 hours brings no request; the loop just
                        // waits again.
                        if (!request) continue;
                        bool ok = keep->keep_awake(request->reason);
                        answer.send(KeepAwakeAnswer{request->number, ok});
                    }
                    // The channel is closed: the hold must not outlive the controller.
                    keep->keep_awake(std::nullopt);
                });
        } catch (const std::system_error& e) {
            log::warn(kWakeTarget, std::string("wake: no thread to keep the computer awake on: ") + e.what());
            return {false, number_};
        }
        requests_.emplace(std::move(sender));
    }
    ++number_;
    bool sent = requests_->send(Request{std::move(reason), number_});
    return {sent, number_};
}

std::pair<bool, std::uint64_t> start_keep_awake(KeepAwakeController& controller) {
    controller.requested = false;
    controller.held = false;
    return controller.request(std::nullopt);
}

}  // namespace kzo::app
