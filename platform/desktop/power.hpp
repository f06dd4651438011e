#pragma once
// The system's power side on Linux: logind's sleep and idle inhibitor (a lock held as a file descriptor),
// its turn-off calls, NetworkManager's dial-up and modem connections, and the "kzo-wake" thread that holds a
// real-time alarm timer which wakes a sleeping computer when the process may set one (CAP_WAKE_ALARM). All
// of it speaks to the system bus, which DBUS_SYSTEM_BUS_ADDRESS may point elsewhere.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::platform {

// An inhibitor lock: in force while the object holds its descriptor.
class InhibitorLock {
  public:
    explicit InhibitorLock(int fd) : fd_(fd) {}
    ~InhibitorLock();
    InhibitorLock(const InhibitorLock&) = delete;
    InhibitorLock& operator=(const InhibitorLock&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// logind's Inhibit("sleep:idle", who, why, "block"); the error text of a refusal or of a bus that is not
// there.
std::expected<std::unique_ptr<InhibitorLock>, std::string> logind_inhibit(std::string_view who,
                                                                          std::string_view why);

enum class PowerOffKind : std::uint8_t { PowerOff, Suspend, Hibernate };
// logind's PowerOff, Suspend or Hibernate, not interactive; the error text of a refusal. `bus_address`: a
// bus of the tests' own that stands in for the system bus (empty: the system bus).
std::expected<void, std::string> logind_turn_off(PowerOffKind kind, const std::string& bus_address = {});

// Deactivates NetworkManager's active PPP and modem connections; how many it deactivated, or the error.
std::expected<int, std::string> hang_up_modem_connections();

// Why the wake timer was not set: the system refused to make the timer or to set it (with its errno), or
// the thread that holds it is gone (it could not start, or gave no answer in time).
enum class WakeStep : std::uint8_t { Create, Set, Gone };
struct WakeRefusal {
    WakeStep step = WakeStep::Gone;
    int code = 0;  // the refused call's errno; 0 for Gone
    bool operator==(const WakeRefusal&) const = default;
};
// The refusal's sentence, one source for the log's English and the window's translation: the text with at
// most one named place ("{code}", "{error}") and what goes there.
struct WakeRefusalWords {
    std::string_view text;
    std::string_view place;  // empty when the text has none
    std::string value;
};
WakeRefusalWords wake_refusal_words(const WakeRefusal& refusal);
// In English, as the log takes it: "timerfd_create failed (<errno>)", "timerfd_settime failed (<the
// system's words>)" or "the wake timer's thread is gone".
std::string wake_refusal_text(const WakeRefusal& refusal);

// The process's one wake timer, on the thread "kzo-wake": a CLOCK_REALTIME_ALARM timerfd. Each call hands the
// thread a command and waits at most 5 seconds for its answer: none for success, else the refusal.
// `at_unix` is whole seconds since 1970 UTC; no queue cancels the timer.
std::optional<WakeRefusal> wake_timer_command(std::int64_t at_unix, const std::optional<std::string>& queue);

}  // namespace kzo::platform
