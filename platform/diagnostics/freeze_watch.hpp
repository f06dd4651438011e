#pragma once
// The freeze watchdog: a thread that wakes every half second, reads what the window thread published about
// its current frame (the heartbeat) and decides whether the window stopped answering. It warns early,
// reports a freeze once per stall (an error line and a record for the crash monitor), and allows for the
// stalls that are expected for a while: after a start with the session (180 s), after the computer woke
// (60 s), and while every window is hidden and the window thread only waits. The rules run in `tick`, on
// readings handed in, so a test drives them with a made-up clock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kzo::platform {

// Written by the window thread, read here; each an atomic word. Times are uptime ms + 1 (0: none).
struct WindowHeartbeat {
    std::atomic<std::uint64_t> frame_started{0};
    std::atomic<bool> in_ui_phase{false};
    std::atomic<std::uint8_t> step{0};
    std::atomic<bool> all_hidden{false};
    std::atomic<std::uint64_t> last_user_action{0};
    // Written by the watchdog, taken back by the window thread's answer check.
    std::atomic<bool> freeze_reported{false};
    std::atomic<std::uint8_t> warned_kind{0};
};

WindowHeartbeat& window_heartbeat();

// Milliseconds on the monotonic clock since the process's start instant (taken at the first call, which
// the program makes at start); the heartbeat's times are this plus 1.
std::uint64_t uptime_ms();

// What the window thread's frame is doing, in the heartbeat's `step`; the freeze messages name it.
enum class FrameStep : std::uint8_t {
    Start = 0,
    Commands = 1,
    NetworkSettings = 2,
    ScreenReader = 3,
    AdapterWatch = 4,
    DownloadLimits = 5,
    Progress = 6,
    RemoteTorrents = 7,
    UpdateCheck = 8,
    Clipboard = 9,
    TrayIcon = 10,
    LauncherProgress = 11,
    CrashRecord = 12,
    Torrents = 13,
    Theme = 14,
    TitleBarColour = 15,
    MainWindow = 16,
    Dialogs = 17,
};

// The name of a frame step (0..17) as messages show it.
std::string_view frame_step_name(std::uint8_t step);

// Publishes the step the frame has reached; the phase's start stays, so a stall counts from it.
void enter_frame_step(FrameStep step);

struct ThreadSample {
    std::uint8_t kind = 2;  // 0: times only, 1: times and faults, 2: no sample
    std::uint64_t faults = 0;
    bool pageins_known = false;
    std::uint64_t pageins = 0;
    std::uint64_t cpu_ms = 0;
};

// The window thread's processor time (from /proc) and the process's page faults; kind 2 for thread 0.
ThreadSample sample_thread(int thread_id);

struct BusyDelta {
    std::uint64_t wall_ms = 0;
    std::uint64_t cpu_ms = 0;
    std::optional<std::uint64_t> faults;
    std::optional<std::uint64_t> pageins;
};

// What the crash monitor gets.
struct FreezeRecord {
    std::uint64_t seconds = 0;
    std::optional<BusyDelta> busy;
    std::string step;
};

struct FreezeWatchHooks {
    std::function<ThreadSample()> sample;             // the window thread's sample
    std::function<void(const FreezeRecord&)> report;  // to the crash monitor; may be empty
};

class FreezeWatch {
  public:
    static constexpr std::uint64_t kStall = 8000, kWake = 3000, kStartGrace = 180000, kWakeGrace = 60000;

    FreezeWatch(bool started_with_session, std::uint64_t uptime_ms, std::uint64_t wall_ms,
                WindowHeartbeat& beat, FreezeWatchHooks hooks);
    // One pass after the half-second sleep, with the readings of both clocks: the uptime, and a clock that
    // also counts the time asleep and is never set (the real thread reads CLOCK_BOOTTIME).
    void tick(std::uint64_t uptime_ms, std::uint64_t wall_ms);

  private:
    struct Grace {
        std::uint64_t origin, length;
        std::uint8_t kind;
    };
    std::optional<BusyDelta> delta(std::uint64_t now, std::uint64_t busy);
    std::optional<Grace> grace_for(std::uint64_t stall_start, const std::optional<BusyDelta>& delta) const;
    void report(std::uint64_t frame, std::uint64_t busy, const std::optional<BusyDelta>& delta);

    WindowHeartbeat& beat_;
    FreezeWatchHooks hooks_;
    std::uint64_t previous_uptime_, previous_wall_;
    std::uint8_t grace_kind_ = 0;
    std::uint64_t grace_start_ = 0, grace_ms_ = kStartGrace;
    std::optional<ThreadSample> sample_;
    std::uint64_t sample_frame_ = 0, sample_time_ = 0;
    std::uint64_t warned_for_ = 0, reported_for_ = 0;
};

// The watchdog's thread "freeze watch" on the real clocks: it runs until the object goes, which stops and
// joins it.
class FreezeWatchdog {
  public:
    FreezeWatchdog(bool started_with_session, int ui_thread_id,
                   std::function<void(const FreezeRecord&)> report);
    FreezeWatchdog(const FreezeWatchdog&) = delete;
    FreezeWatchdog& operator=(const FreezeWatchdog&) = delete;
    ~FreezeWatchdog();

  private:
    std::mutex mutex_;
    std::condition_variable_any woken_;
    std::jthread thread_;
};

}  // namespace kzo::platform
