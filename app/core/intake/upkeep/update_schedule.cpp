/*
 * Decides on each pass whether a helper check or a program check starts now, and otherwise asks
 * for the frame on which to look again. Both keep their state in the UpdateSchedule, which
 * start_update_schedule has to fill before the first pass. The helper check measures its waits on
 * the steady clock and shares a running flag with its job. The program check measures its day on
 * the system clock, because the last time is stored in the settings and outlives the process. Its
 * answer is collected by a later pass, which logs it or fills the update window.
 */
#include "app/core/intake/upkeep/update_schedule.hpp"

#include <algorithm>

#include "app/core/commands/command_context.hpp"
#include "app/core/tick/background_tick.hpp"
#include "app/core/tick/tick_state.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::intake";

// Reads the process environment on first use and keeps it; an env set beforehand, as the tests do,
// is left alone.
const UpdateEnv& schedule_env(UpdateSchedule& schedule) {
    if (!schedule.env) schedule.env = update_env_from_process();
    return *schedule.env;
}

void schedule_helper_check(const platform::Clock& clock, const CorePorts& ports,
                           const model::Settings& settings, TickState& tick, UpdateSchedule& schedule,
                           const UpdateEnv& env) {
    if (env.test_run && !env.helper_updates) return;
    const auto now = clock.steady_now();
    // The wait runs from the last start, or from the schedule's creation before the first one.
    const auto since = schedule.helper_started.value_or(schedule.created);
    const std::chrono::steady_clock::duration wait =
        schedule.helper_started ? std::chrono::steady_clock::duration(kHelperCheckEvery)
                                : std::chrono::steady_clock::duration(kFirstCheckDelay);
    // The wait must be exceeded, not just reached: at exactly 5 s this asks for a frame after zero
    // time, and the check starts on a pass later than that.
    if (now - since <= wait) {
        ask_frame_after(tick, wait - (now - since));
        return;
    }
    // The start time isn't moved here, so an overdue check starts on the first pass that finds the
    // job ended.
    if (schedule.helper_job->running.load()) return;
    std::optional<std::filesystem::path> tools = ports.updates->helper_tools_folder();
    if (!tools) return;  // tried again on the next pass
    schedule.helper_started = now;
    // Set before the job is handed over: set afterwards, it could overwrite the false of a job
    // that ended quickly, and no later check would start.
    schedule.helper_job->running.store(true);
    ports.updates->start_helper_updates(*tools, settings, schedule.helper_job);
}

void take_program_check(UpdateSchedule& schedule) {
    if (!schedule.program_check) return;
    std::optional<UpdateCheckResult> outcome;
    {
        std::lock_guard lock(schedule.program_check->mutex);
        // Swapping takes the answer and keeps the lock short; the logging happens after it is
        // released. An empty outcome means the check is still running.
        outcome.swap(schedule.program_check->result);
    }
    if (!outcome) return;
    // Frees the place for the next check, whatever the outcome. The lock has to be gone by now,
    // since its mutex lives in this object.
    schedule.program_check.reset();
    // The automatic check stays quiet unless there is something newer.
    if (auto* failed = std::get_if<CheckFailed>(&*outcome))
        log::info(kLogTarget, "update check: " + update_failure_log_text(failed->failure));
    auto* release = std::get_if<ProgramRelease>(&*outcome);
    if (!release) return;
    log::info(kLogTarget, "update available: " + release->version);
    schedule.window_content = std::move(*release);
    schedule.window_shown = true;
}

void schedule_program_check(const Reach& reach, const SettingsDoor& settings, const platform::Clock& clock,
                            UpdatePort& updates, TickState& tick, UpdateSchedule& schedule,
                            const UpdateEnv& env) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
    // Nothing is checked while the first-run questions are still open: the setup comes first.
    const model::Settings& now_settings = settings.now();
    const bool on = now_settings.update_check && now_settings.language_asked && now_settings.helpers_asked;
    const bool old_enough = clock.steady_now() - schedule.created >= kFirstCheckDelay;
    // With a known last check only its age counts: 82800 seconds is too young, 86400 is enough,
    // even on the first pass after start. Without one, the 5 second delay applies.
    bool due =
        on && !schedule.program_check &&
        (schedule.program_checked ? now - *schedule.program_checked >= kProgramCheckEvery : old_enough);
    if (env.test_run && !env.update_feed) due = false;
    if (due) {
        // Recorded at the start and not at the answer, so a check that fails also waits a day
        // before the next.
        schedule.program_checked = now;
        change_settings(settings, [&](model::Settings& s) { s.update_checked = now; });
        schedule.program_check = updates.start_program_check(settings.now(), reach.network.download_options(),
                                                             reach.runtime.get());
    }
    if (!schedule.window_content) schedule.window_shown = false;
    take_program_check(schedule);
    // Nothing else wakes an idle window: the frame that takes the answer or makes the next check is asked
    // for, and none when no check can come.
    if (schedule.program_check) {
        // The answer is polled for: a running check has the next pass come within 250 ms.
        ask_frame_after(tick, std::chrono::milliseconds(250));
    } else if (on && !(env.test_run && !env.update_feed)) {
        const auto since = clock.steady_now() - schedule.created;
        // A day's wait is looked at again within the hour, so that a changed clock is noticed.
        const std::int64_t left =
            schedule.program_checked
                ? std::clamp<std::int64_t>(kProgramCheckEvery - (now - *schedule.program_checked), 0, 3600)
                : 0;
        ask_frame_after(tick, schedule.program_checked
                                  ? std::chrono::steady_clock::duration(std::chrono::seconds(left))
                                  : std::chrono::steady_clock::duration(kFirstCheckDelay) - since);
    }
}

}  // namespace

UpdateEnv update_env_from_process() {
    UpdateEnv env;
    env.test_run = platform::test_hook_set("KZO_TEST_ACTIVE");
    env.helper_updates = platform::env_var("KZO_HELPER_UPDATES") == std::optional<std::string>("1");
    env.update_feed = platform::env_var("KZO_UPDATE_FEED").has_value();
    return env;
}

void start_update_schedule(UpdateSchedule& schedule, std::chrono::steady_clock::time_point created,
                           const model::Settings& settings) {
    schedule.created = created;
    // Zero means no check was ever stored: program_checked stays empty and the first-start delay
    // applies.
    if (settings.update_checked > 0) schedule.program_checked = settings.update_checked;
}

void schedule_update_checks(UpdateSchedule& schedule, const Reach& reach, const SettingsDoor& settings,
                            const platform::Clock& clock, const CorePorts& ports, TickState& tick,
                            bool headless) {
    const UpdateEnv& env = schedule_env(schedule);
    schedule_helper_check(clock, ports, settings.now(), tick, schedule, env);
    if (!headless) schedule_program_check(reach, settings, clock, *ports.updates, tick, schedule, env);
}

}  // namespace kzo::app
