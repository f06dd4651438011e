/*
 * Decides on every pass whether a helper update or a program update check is due, starts it
 * through the schedule's seams and collects the program check's result. The helper part measures
 * time on the steady clock, while the program part uses wall-clock seconds because its last check
 * is stored in the settings and must hold across restarts. start_update_schedule has to run before
 * the first pass, as both first checks are delayed from the creation time it stores. Headless runs
 * skip the program check and its window.
 */
#include "app/core/intake/update_schedule.hpp"

#include "app/core/app_core.hpp"
#include "app/core/tick/background_tick.hpp"
#include "platform/known_folders.hpp"
#include "platform/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::intake";

const UpdateEnv& schedule_env(UpdateSchedule& schedule) {
    // Read once and kept, so a later change of the environment has no effect on this schedule.
    if (!schedule.env) schedule.env = update_env_from_process();
    return *schedule.env;
}

void schedule_helper_check(AppCore& core, UpdateSchedule& schedule, const UpdateEnv& env) {
    if (env.test_run && !env.helper_updates) return;
    const auto now = core.clock->steady_now();
    // Before the first start the short first delay counts from creation; afterwards the regular
    // interval counts from the last start, not from its end.
    const auto since = schedule.helper_started.value_or(schedule.created);
    const std::chrono::steady_clock::duration wait =
        schedule.helper_started ? std::chrono::steady_clock::duration(kHelperCheckEvery)
                                : std::chrono::steady_clock::duration(kFirstCheckDelay);
    if (now - since <= wait) {
        // Asks for a frame when the rest of the wait is over: with a wait of 60 s and 45 s gone,
        // in 15 s. Without it an idle program might not make a pass then.
        ask_frame_after(core.tick_context(), wait - (now - since));
        return;
    }
    if (schedule.helper_job->running.load()) return;
    if (!schedule.seams.start_helper_updates || !schedule.seams.tools_dir) return;
    std::optional<std::filesystem::path> tools = schedule.seams.tools_dir();
    if (!tools) return;  // tried again on the next pass
    // Stamped only once the tools folder is known, so a pass without one does not use up the
    // interval.
    schedule.helper_started = now;
    // Set before the job is handed over; set afterwards, it could overwrite the false of a task
    // that had already ended.
    schedule.helper_job->running.store(true);
    schedule.seams.start_helper_updates(*tools, *core.settings, schedule.helper_job);
}

void take_program_check(UpdateSchedule& schedule) {
    if (!schedule.program_check) return;
    // The outer optional is empty while the check still runs; an empty inner one means it ended
    // with nothing to show.
    std::optional<std::optional<ProgramUpdate>> outcome;
    {
        std::lock_guard lock(schedule.program_check->mutex);
        outcome.swap(schedule.program_check->outcome);
    }
    if (!outcome) return;
    // Dropped only after the lock above is released, because this may destroy the mutex with the
    // check. It also lets a later check become due.
    schedule.program_check.reset();
    if (!*outcome) return;
    log::info(kLogTarget, "update available: " + (*outcome)->version);
    schedule.window_content = std::move(**outcome);
    schedule.window_shown = true;
}

void schedule_program_check(AppCore& core, UpdateSchedule& schedule, const UpdateEnv& env) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(core.clock->system_now().time_since_epoch()).count();
    const bool on = core.settings->update_check;
    const bool old_enough = core.clock->steady_now() - schedule.created >= kFirstCheckDelay;
    // One check at a time. A stored time makes the interval decide; without one, the first delay
    // after creation does.
    bool due =
        on && !schedule.program_check &&
        (schedule.program_checked ? now - *schedule.program_checked >= kProgramCheckEvery : old_enough);
    if (env.test_run && !env.update_feed) due = false;
    if (due) {
        // The time is stamped and saved at the start, so a check that finds nothing is not
        // repeated until the interval has passed.
        schedule.program_checked = now;
        change_settings(core, [&](model::Settings& s) { s.update_checked = now; });
        core.mark_list_changed();
        if (schedule.seams.start_program_check)
            schedule.program_check = schedule.seams.start_program_check(*core.settings);
    }
    if (!schedule.window_content) schedule.window_shown = false;
    if (!schedule.program_checked && on) ask_frame_after(core.tick_context(), kFirstCheckDelay);
    take_program_check(schedule);
}

}  // namespace

UpdateEnv update_env_from_process() {
    UpdateEnv env;
    env.test_run = platform::env_var("KZO_TEST_ACTIVE").has_value();
    env.helper_updates = platform::env_var("KZO_HELPER_UPDATES") == std::optional<std::string>("1");
    env.update_feed = platform::env_var("KZO_UPDATE_FEED").has_value();
    return env;
}

void start_update_schedule(UpdateSchedule& schedule, std::chrono::steady_clock::time_point created,
                           const model::Settings& settings) {
    schedule.created = created;
    // A stored 0 means no check has been made yet and leaves the field empty, which selects the
    // first delay.
    if (settings.update_checked > 0) schedule.program_checked = settings.update_checked;
}

void schedule_update_checks(AppCore& core, bool headless) {
    UpdateSchedule& schedule = core.update_schedule;
    const UpdateEnv& env = schedule_env(schedule);
    schedule_helper_check(core, schedule, env);
    if (!headless) schedule_program_check(core, schedule, env);
}

}  // namespace kzo::app
