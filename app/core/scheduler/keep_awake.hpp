#pragma once
// Keeping the computer awake while downloads run: one sleep inhibitor at a time, with a reason the desktop
// shows. On Linux the hold is a logind inhibitor lock ("sleep:idle", "block"): a descriptor held as long as
// the hold.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/runtime/channel.hpp"

namespace kzo::app {

// What takes and gives back the system's hold.
class SleepInhibitor {
  public:
    virtual ~SleepInhibitor() = default;
    // Takes a hold with the reason; false when the system refused.
    virtual bool take(std::string_view reason) = 0;
    // Gives the hold back.
    virtual void give_back() = 0;
};

// logind's Inhibit over the system bus; a refusal or a bus that is not there makes take() false, nothing
// worse.
std::unique_ptr<SleepInhibitor> make_logind_inhibitor();

// The one place that makes, changes and clears the hold. Callable from any thread.
class KeepAwake {
  public:
    explicit KeepAwake(std::shared_ptr<SleepInhibitor> inhibitor) : inhibitor_(std::move(inhibitor)) {}
    // With a reason: the earlier hold is given back, then a new one taken; true when it is in force.
    // Without: any hold is given back; always true.
    bool keep_awake(const std::optional<std::string>& reason);
    bool active() const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<SleepInhibitor> inhibitor_;
    bool active_ = false;
};

// The thread's answer to one request: its number and whether the hold is as asked.
struct KeepAwakeAnswer {
    std::uint64_t number = 0;
    bool ok = false;
};

// The "keep-awake" thread and its two channels: requests carry a reason (or none) and a number, and the
// thread answers each with its number once keep_awake has run.
class KeepAwakeController {
  public:
    explicit KeepAwakeController(std::shared_ptr<KeepAwake> keep);
    ~KeepAwakeController();  // closes the thread's channel and joins it
    KeepAwakeController(const KeepAwakeController&) = delete;
    KeepAwakeController& operator=(const KeepAwakeController&) = delete;

    // Starts the thread when it is not running and sends the request; (sent, its number).
    std::pair<bool, std::uint64_t> request(std::optional<std::string> reason);
    bool requested = false;
    bool held = false;
    bool has_thread() const { return thread_.joinable(); }
    platform::Receiver<KeepAwakeAnswer>& answers() { return answers_; }

  private:
    struct Request {
        std::optional<std::string> reason;
        std::uint64_t number = 0;
    };
    std::shared_ptr<KeepAwake> keep_;
    std::optional<platform::Sender<Request>> requests_;
    platform::Sender<KeepAwakeAnswer> answer_sender_;
    platform::Receiver<KeepAwakeAnswer> answers_;
    std::uint64_t number_ = 0;
    std::thread thread_;
};

// Clears both marks and asks the thread to give the hold back; (sent, number).
std::pair<bool, std::uint64_t> start_keep_awake(KeepAwakeController& controller);

}  // namespace kzo::app
