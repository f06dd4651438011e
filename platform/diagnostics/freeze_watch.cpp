/*
 * Decides from a few atomics whether the window thread is stuck in a frame. That thread publishes
 * its frame start and step in window_heartbeat(), and FreezeWatchdog's own thread calls
 * FreezeWatch::tick every half second with two clock readings. A tick looks for a wake from sleep,
 * samples the thread when it first sees a frame, and then weighs the frame's age against any grace
 * period to warn, report or do nothing. The frame's start stamp doubles as its identity, which
 * limits each frame to one warning and one report.
 */
#include "platform/diagnostics/freeze_watch.hpp"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/runtime/clock.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::platform {

namespace {

constexpr std::string_view kTarget = "kzo::freeze";

// Indexed by FrameStep's numeric value, so both lists must keep the same order and length.
constexpr std::array<std::string_view, 18> kSteps = {
    "the start of the frame",
    "the commands that came in",
    "the network settings",
    "asking whether a screen reader listens",
    "the network adapter's watch",
    "the download limits",
    "the downloads' progress",
    "the remote torrents",
    "the update check",
    "the clipboard's watch",
    "the tray icon",
    "the taskbar button's or dock icon's progress",
    "the crash monitor's record",
    "the torrents",
    "the theme",
    "the title bar's colour",
    "drawing the main window",
    "the dialogs",
};

// Stops at 0 instead of wrapping. A frame may start just after the tick read its clock, and a
// wrapped difference would look like an enormous stall.
std::uint64_t minus(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// The ratio tells waiting from working: 100 of 8000 ms means the thread was mostly blocked, 7900
// of 8000 that it was computing.
void log_busy(const BusyDelta& d) {
    std::string faults = (d.faults ? std::to_string(*d.faults) : std::string("unknown")) + " page faults";
    if (d.pageins) faults += ", " + std::to_string(*d.pageins) + " page-ins";
    log::warn(kTarget, "the window thread ran " + std::to_string(d.cpu_ms) + " of " +
                           std::to_string(d.wall_ms) + " ms meanwhile (" + faults + ")");
}

struct GraceTexts {
    std::string_view first, second;
};
// Kinds 1 and 2 are the wake and the session start; the remaining one, 3, is the hidden-window
// grace made in grace_for.
GraceTexts grace_texts(std::uint8_t kind) {
    if (kind == 1) return {"since the computer woke", "the wake"};
    if (kind == 2) return {"since KZO started with the session", "KZO's start"};
    return {"with every window of KZO's hidden or minimized and its thread waiting", "the stall's start"};
}

// The second clock: it runs on while the computer sleeps (the monotonic uptime stops) and, unlike the wall
// clock, is never stepped, so a clock set by hand or by NTP is no wake.
std::uint64_t boot_ms() {
    // A failed read gives 0, which tick's clamped subtraction takes as no time slept; the uptime
    // alone then decides.
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

}  // namespace

WindowHeartbeat& window_heartbeat() {
    // Process-wide: the freeze watch follows the one window thread.
    static WindowHeartbeat beat;
    return beat;
}

std::uint64_t uptime_ms() {
    // A function-local static: exactly one first caller's instant wins, also when threads race.
    static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    return ms_between(origin, std::chrono::steady_clock::now());
}

std::string_view frame_step_name(std::uint8_t step) {
    return step < kSteps.size() ? kSteps[step] : std::string_view("the start of the frame");
}

void enter_frame_step(FrameStep step) {
    window_heartbeat().step.store(static_cast<std::uint8_t>(step));
}

// Any failure before the times are computed leaves kind at 2. Kind 0 follows once they are known,
// and kind 1 if the fault counts can be read too.
ThreadSample sample_thread(int thread_id) {
    ThreadSample s;
    if (thread_id == 0) return s;
    std::ifstream in("/proc/self/task/" + std::to_string(thread_id) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold anything.
    const auto close = text.rfind(')');
    // The search runs from the end because a command name may itself contain ")". A thread that is
    // gone gives an empty text and ends here.
    if (close == std::string::npos) return s;
    // Skipping ") " makes the next word field 3, which is why the count starts there; fields 14
    // and 15 are user and system time in clock ticks.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    std::uint64_t utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return s;
    // At 100 ticks a second, 250 + 50 ticks are 3000 ms.
    s.cpu_ms = (utime + stime) * 1000 / static_cast<std::uint64_t>(ticks);
    s.kind = 0;
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0) {
        s.kind = 1;
        s.faults = static_cast<std::uint64_t>(usage.ru_minflt + usage.ru_majflt);
        s.pageins_known = true;
        s.pageins = static_cast<std::uint64_t>(usage.ru_majflt);
    }
    return s;
}

// The readings passed in are the base for the first tick's sleep check. A session start sets kind
// 2 with the default origin 0, so its 180 s count from uptime 0.
FreezeWatch::FreezeWatch(bool started_with_session, std::uint64_t uptime_ms, std::uint64_t wall,
                         WindowHeartbeat& beat, FreezeWatchHooks hooks)
    : beat_(beat),
      hooks_(std::move(hooks)),
      previous_uptime_(uptime_ms),
      previous_wall_(wall),
      grace_kind_(started_with_session ? 2 : 0) {}

// Compares a fresh sample with the one taken when a tick first saw this frame, so wall_ms can be
// shorter than busy: a frame begun at 1000 and first seen at 1300 has, at 9100, been busy for 8100
// ms but is measured over 7800.
std::optional<BusyDelta> FreezeWatch::delta(std::uint64_t now, std::uint64_t busy) {
    if (busy < kStall || !sample_ || sample_->kind == 2 || !hooks_.sample) return std::nullopt;
    const ThreadSample fresh = hooks_.sample();
    if (fresh.kind == 2) return std::nullopt;
    BusyDelta d;
    d.wall_ms = minus(now, sample_time_);
    d.cpu_ms = minus(fresh.cpu_ms, sample_->cpu_ms);
    if (fresh.kind == 1 && sample_->kind == 1) d.faults = minus(fresh.faults, sample_->faults);
    if (fresh.pageins_known && sample_->pageins_known) d.pageins = minus(fresh.pageins, sample_->pageins);
    return d;
}

// Picks the allowance for this stall. With all windows hidden and under 5% processor time (300 of
// 7800 ms passes, 400 does not) it offers up to 60 s from the stall's start, unless a running
// grace ends at least as late. An expired grace is still returned; tick's arithmetic then gives it
// no effect on the report time.
std::optional<FreezeWatch::Grace> FreezeWatch::grace_for(std::uint64_t stall_start,
                                                         const std::optional<BusyDelta>& d) const {
    if (d && beat_.all_hidden.load() && d->cpu_ms * 20 < d->wall_ms) {
        const std::uint64_t action = beat_.last_user_action.load();
        std::uint64_t hidden = 60000;
        // A user action from 2 s before the stall onwards ends the hidden grace at that moment: a
        // stall from 100000 with an action at 120000 gets 20000 ms, and an action at 99000 leaves
        // 0.
        if (action >= 2 && action - 1 + 2000 >= stall_start)
            hidden = std::min<std::uint64_t>(minus(action - 1, stall_start), 60000);
        if (grace_kind_ == 0 || stall_start + hidden > grace_start_ + grace_ms_)
            return Grace{stall_start, hidden, 3};
        return Grace{grace_start_, grace_ms_, grace_kind_};
    }
    if (grace_kind_ == 0) return std::nullopt;
    return Grace{grace_start_, grace_ms_, grace_kind_};
}

void FreezeWatch::report(std::uint64_t frame, std::uint64_t busy, const std::optional<BusyDelta>& d) {
    beat_.freeze_reported.store(true);
    const std::string step(frame_step_name(beat_.step.load()));
    log::error(kTarget, "the window stopped responding (" + std::to_string(busy / 1000) +
                            " s into a frame, in its " + (beat_.in_ui_phase.load() ? "UI" : "logic") +
                            ", at " + step + ")");
    if (d) log_busy(*d);
    if (hooks_.report) hooks_.report(FreezeRecord{busy / 1000, d, step});
    // From here on tick returns early for this frame, until the window thread publishes a new
    // start.
    reported_for_ = frame;
}

void FreezeWatch::tick(std::uint64_t now, std::uint64_t wall) {
    // The larger step of the two clocks counts: after 20 s asleep the uptime moves by about 500 ms
    // but the boot clock by 20500.
    const std::uint64_t slept = std::max(minus(now, previous_uptime_), minus(wall, previous_wall_));
    if (slept > kWake) {
        log::info(kTarget, "the computer woke (the freeze watchdog's tick took " +
                               std::to_string(slept / 1000) + " s)");
        // The old sample spans the sleep, so it is dropped and taken anew below. The wake's grace
        // replaces a session start's, even one with more time left.
        sample_.reset();
        grace_kind_ = 1;
        grace_ms_ = kWakeGrace;
        grace_start_ = now;
    }
    previous_uptime_ = now;
    previous_wall_ = wall;
    // Loaded once, so the whole pass judges one frame even if the window thread moves on
    // meanwhile.
    const std::uint64_t frame = beat_.frame_started.load();
    if (frame == 0 || frame == reported_for_) return;
    if (!sample_ || sample_frame_ != frame) {
        sample_ = hooks_.sample ? hooks_.sample() : ThreadSample{};
        sample_frame_ = frame;
        sample_time_ = now;
    }
    const std::uint64_t start = frame - 1;
    const std::uint64_t busy = minus(now, start);
    const auto d = delta(now, busy);
    const auto grace = grace_for(start, d);
    if (!grace) {
        if (busy >= kStall) report(frame, busy, d);
        return;
    }
    // Time before the grace's origin is not counted. With a wake at 100000 and a frame begun at
    // 99000, the warning comes at 108000 and the report at 168000, 8 s after the 60 s grace ends.
    const std::uint64_t stalled = minus(now, std::max(start, grace->origin));
    const std::uint64_t late = minus(now, std::max(start, grace->origin + grace->length));
    // Tested before the warning, so a tick that finds both limits passed reports straight away.
    if (late >= kStall) return report(frame, stalled, d);
    if (stalled < kStall || frame == warned_for_) return;
    beat_.warned_kind.store(grace->kind);
    const GraceTexts texts = grace_texts(grace->kind);
    log::warn(kTarget,
              "the window hasn't answered for " + std::to_string(stalled / 1000) + " s, " +
                  std::string(texts.first) + " (in its " + (beat_.in_ui_phase.load() ? "UI" : "logic") +
                  ", at " + std::string(frame_step_name(beat_.step.load())) +
                  "): reported if it still doesn't " + std::to_string((grace->length + kStall) / 1000) +
                  " s after " + std::string(texts.second));
    if (d) log_busy(*d);
    warned_for_ = frame;
}

// thread_ is declared last in the class, so the mutex and condition exist before the thread starts
// and outlive its join.
FreezeWatchdog::FreezeWatchdog(bool started_with_session, int ui_thread_id,
                               std::function<void(const FreezeRecord&)> report)
    : thread_([this, started_with_session, ui_thread_id, report = std::move(report)](std::stop_token stop) {
          set_thread_name("freeze watch");
          FreezeWatchHooks hooks{[ui_thread_id] { return sample_thread(ui_thread_id); }, report};
          FreezeWatch watch(started_with_session, uptime_ms(), boot_ms(), window_heartbeat(),
                            std::move(hooks));
          std::unique_lock lock(mutex_);
          // The predicate is constantly false, so a wait ends by timeout or stop request. The
          // mutex guards no data and is released while tick runs.
          while (!woken_.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; })) {
              if (stop.stop_requested()) return;
              lock.unlock();
              watch.tick(uptime_ms(), boot_ms());
              lock.lock();
          }
      }) {}

FreezeWatchdog::~FreezeWatchdog() {
    // A tick in progress finishes first; the next wait then returns at once.
    thread_.request_stop();  // wakes the wait at once; the jthread joins
}

}  // namespace kzo::platform
