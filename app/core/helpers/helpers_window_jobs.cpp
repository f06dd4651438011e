/*
 * Turns one HelpersJob request into work and sees that its outcome reaches the slot.
 * start_helpers_job checks the request, then sends installs and updates as coroutines to the
 * runtime, and the blocking file work to threads of the caller's OwnedThreads. The job shares the
 * slot, so it may outlive the call that started it.
 */
#include "app/core/helpers/helpers_window_jobs.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>

#include <system_error>
#include <thread>
#include <utility>

#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

using tools::ToolKind;
constexpr std::string_view kLogTarget = "kzo_app::helpers";

// `why` in English for the log; `failure` for the window, which words it as it draws.
void cannot_start(const HelperJobSlot& slot, std::string_view why, HelperFailure failure) {
    log::warn(kLogTarget, "helpers window: a job couldn't start: " + std::string(why));
    slot->put(std::unexpected(std::move(failure)));
}

// For a refusal that has only a text: the same words go to the log and, wrapped by
// helper_job_not_started, to the window.
void cannot_start(const HelperJobSlot& slot, std::string_view why) {
    cannot_start(slot, why, helper_job_not_started(std::string(why)));
}

// The job on a thread of `threads`; a thread that cannot start leaves its failure in the slot.
template <class Job>
void on_thread(OwnedThreads& threads, const HelperJobSlot& slot, Job job) {
    // The job and a share of the slot go into the thread, so neither depends on the caller's
    // variables staying alive.
    auto started = threads.start("helper job", [slot, job = std::move(job)] { slot->put(job()); });
    if (!started) cannot_start(slot, platform::thread_start_failure_text(started.error()), started.error());
}

asio::awaitable<void> install_task(tools::UpdateContext context, ToolKind kind, HelperJobSlot slot) {
    // The install answers into a slot of its own first. The window's slot is filled only after the
    // cleanup below, so the scan that follows a finished job doesn't come too early.
    auto done = std::make_shared<ResultSlot<JobDone>>();
    co_await install_own_copy_task(context, kind, done);
    JobDone outcome = done->get().value_or(JobDone{});
    // A failed install leaves the own Deno in place.
    if (outcome && kind == ToolKind::JsRuntime) tools::remove_own_deno(context.tools);
    slot->put(std::move(outcome));
}

void spawn(const tools::UpdateContext& context, asio::awaitable<void> task) {
    // A strand per task keeps that task's steps from running at the same time on several threads.
    // Nobody awaits a detached task, so its result has to travel through the slot.
    asio::co_spawn(asio::make_strand(context.runtime->executor()), std::move(task), asio::detached);
}

}  // namespace

JobDone drop_chosen_program(const fs::path& tools, ToolKind kind) {
    tools::Programs programs = tools::read_programs(tools);
    bool had = false;
    // std::exchange clears the entry and tells in one step whether there was one; the other
    // choices stay in `programs` and are written back as they were.
    if (kind == ToolKind::JsRuntime)
        had = std::exchange(programs.js_runtime, std::nullopt).has_value();
    else if (kind == ToolKind::YtDlp)
        had = std::exchange(programs.ytdlp, std::nullopt).has_value();
    else if (kind == ToolKind::Ffmpeg)
        had = std::exchange(programs.ffmpeg, std::nullopt).has_value();
    else
        had = std::exchange(programs.gallery_dl, std::nullopt).has_value();
    // Having nothing to drop counts as success, with no file written and no change counted.
    if (!had) return {};
    if (auto written = tools::write_programs(tools, programs); !written)
        return std::unexpected(
            HelperFailure(InstallFailure{std::move(written.error()), std::nullopt, std::nullopt}));
    tools::note_helper_change();
    return {};
}

JobDone save_auto_updates(const fs::path& tools, bool on) {
    auto saved =
        tools::change_update_state_saved(tools, [on](tools::UpdateState& s) { s.auto_updates = on; });
    if (saved) return {};
    return std::unexpected(HelperFailure(
        engine::RunError::Message{"The automatic updates switch wasn't saved: {error}",
                                  {{"error", tools::update_state_failure_text(saved.error())}}}));
}

void start_helpers_job(OwnedThreads& threads, std::optional<tools::UpdateContext> context, HelpersJob job,
                       HelperJobSlot slot) {
    using K = HelpersJob::Kind;
    if (!context || context->runtime == nullptr) {
        cannot_start(slot, "no folder for the helper programs");
        return;
    }
    // The other jobs read kinds.front(), which is undefined on an empty list. An update over an
    // empty list simply ends in success, and the switch uses job.on alone.
    if (job.kinds.empty() && job.kind != K::AutoSwitch && job.kind != K::Updates) {
        cannot_start(slot, "no helper named");
        return;
    }
    const fs::path tools = context->tools;
    switch (job.kind) {
        case K::Install:
            spawn(*context, install_task(std::move(*context), job.kinds.front(), std::move(slot)));
            return;
        case K::Updates:
            spawn(*context, update_helpers_now_task(*context, std::move(job.kinds), std::move(slot)));
            return;
        case K::GoBack:
            on_thread(threads, slot,
                      [tools, kind = job.kinds.front()] { return rollback_helper(tools, kind); });
            return;
        case K::Choose:
            on_thread(threads, slot, [tools, kind = job.kinds.front(), file = job.file] {
                JobDone done = kind == ToolKind::JsRuntime ? choose_js_runtime(tools, file)
                                                           : choose_program(tools, kind, file);
                // Only a choice that was written counts as a change. For a dropped choice,
                // drop_chosen_program does the counting itself.
                if (done) tools::note_helper_change();
                return done;
            });
            return;
        case K::DropChoice:
            on_thread(threads, slot,
                      [tools, kind = job.kinds.front()] { return drop_chosen_program(tools, kind); });
            return;
        case K::AutoSwitch:
            on_thread(threads, slot, [tools, on = job.on] { return save_auto_updates(tools, on); });
            return;
    }
}

}  // namespace kzo::app
