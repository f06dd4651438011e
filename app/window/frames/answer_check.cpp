/*
 * Times each phase of a frame between begin_window_phase and window_answer_check, which share the
 * process-wide heartbeat. The check takes the start mark out, so a second check without a new
 * begin measures nothing. It then takes the two watchdog marks and logs the recovery they call
 * for. In the test mode the durations also go into statistics, logged and restarted about every
 * ten seconds.
 */
#include "app/window/frames/answer_check.hpp"

#include <cstdio>
#include <mutex>
#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "crash/client.hpp"
#include "platform/diagnostics/disk_watch.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kTarget = "kzo_app::window";

bool frame_stats_on() {
    // Worked out on the first call and kept, so a hook changed later in the run has no effect.
    static const bool on =
        platform::offscreen_test_mode() && platform::test_hook_is("KZO_TEST_FRAME_STATS", "1");
    return on;
}

struct StatsWindow {
    std::mutex mutex;
    std::optional<std::uint64_t> started;
    FrameStats stats;
};

StatsWindow& stats_window() {
    // Process-wide: the test mode's frame figures count every window's passes.
    static StatsWindow w;
    return w;
}

// The window opens when its first phase ends and closes with the first phase ending 10,000 ms or
// more later, so the real length is logged: opened at 5,000 and closed at 15,200 gives 10,200 ms.
// A 600 ms phase counts in both over_50 and over_500.
void add_to_stats(std::uint64_t duration, std::uint64_t now) {
    StatsWindow& w = stats_window();
    std::lock_guard lock(w.mutex);
    if (!w.started) {
        w.started = now;
        w.stats = {};
    }
    FrameStats& s = w.stats;
    ++s.count;
    s.sum_ms += duration;
    s.max_ms = std::max(s.max_ms, duration);
    if (duration >= 50) ++s.over_50;
    if (duration >= 500) ++s.over_500;
    if (now - *w.started >= 10'000) {
        log::info(kTarget, frame_stats_line(s, now - *w.started, platform::window_file_calls()));
        w.started.reset();
    }
}

}  // namespace

std::string frame_stats_line(const FrameStats& s, std::uint64_t window_ms, std::uint64_t file_calls) {
    char mean[32];
    std::snprintf(mean, sizeof mean, "%.1f",
                  s.count == 0 ? 0.0 : static_cast<double>(s.sum_ms) / static_cast<double>(s.count));
    return "frame stats: " + std::to_string(s.count) + " stretches in " + std::to_string(window_ms) +
           " ms, mean " + mean + " ms, slowest " + std::to_string(s.max_ms) + " ms, " +
           std::to_string(s.over_50) + " of 50 ms or more, " + std::to_string(s.over_500) +
           " of 500 ms or more; the window thread's file calls so far: " + std::to_string(file_calls);
}

void begin_window_phase(bool ui) {
    platform::WindowHeartbeat& h = platform::window_heartbeat();
    h.in_ui_phase.store(ui);
    h.step.store(static_cast<std::uint8_t>(platform::FrameStep::Start));
    // Stored one higher than the clock, because 0 means that no phase is open; stored last, after
    // the phase and step that belong to it.
    h.frame_started.store(platform::uptime_ms() + 1);
}

void window_answer_check() {
    platform::WindowHeartbeat& h = platform::window_heartbeat();
    const std::uint64_t mark = h.frame_started.exchange(0);
    if (mark != 0) {
        const std::uint64_t now = platform::uptime_ms();
        // The added one cancels out: a phase begun at 1,000 stores 1,001, and ending at 1,520 it
        // gives 1,521 - 1,001 = 520 ms. The comparison keeps the unsigned subtraction from
        // wrapping.
        const std::uint64_t duration = now + 1 > mark ? now + 1 - mark : 0;
        if (frame_stats_on()) add_to_stats(duration, now);
        if (duration > 499)
            log::info(kTarget, "a slow frame: its " + std::string(h.in_ui_phase.load() ? "UI" : "logic") +
                                   " took " + std::to_string(duration) + " ms (at " +
                                   std::string(platform::frame_step_name(h.step.load())) + ")");
    }
    // Both marks are cleared whichever branch follows, so each is reported once; a reported freeze
    // wins over a milder reason.
    const bool frozen = h.freeze_reported.exchange(false);
    const std::uint8_t reason = h.warned_kind.exchange(0);
    if (frozen) {
        log::warn(kTarget, "the window answers again");
        // A crash after this is no freeze: the monitor's report must not call it one.
        if (auto client = crash::current_crash_client())
            crash::send_empty_message(client->socket(), crash::MessageKind::AnswersAgain);
    } else if (reason >= 1 && reason <= 3) {
        // Reasons count from 1, hence the index less one; 0 and values above 3 log nothing.
        static constexpr std::string_view kReasons[] = {
            "the computer had just woken", "KZO had just started with the session",
            "every window was hidden or minimized, and the computer kept its thread waiting"};
        log::warn(kTarget, "the window answers again (" + std::string(kReasons[reason - 1]) + ")");
    }
}

}  // namespace kzo::window
