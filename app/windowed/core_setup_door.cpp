/*
 * Serves the first start, helper, extension and update windows by joining core state with
 * process-wide facts such as the tools folder and the install kind. Slow work is started on the
 * core's runtime or lookup threads, and its result comes back through a shared job or slot that
 * the window holds. The runtime may be absent, so the methods that need it pass a raw pointer that
 * can be null or report a failure themselves. Repaint callbacks go along with the update job and
 * the browser probe.
 */
#include "app/windowed/core_setup_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/intake/video/video_settings.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/setup/desktop_files.hpp"
#include "app/core/view/jobs/question.hpp"
#include "app/window/base/window_namespace.hpp"
#include "engine/request/running.hpp"
#include "engine/task/network_options.hpp"
#include "platform/files/known_folders.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/releases/release_sources.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::window {

// A missing check is reported as a failed one, so the window has something to show instead of an
// empty result. The result is copied while the mutex is held, since the check is shared with other
// holders.
std::optional<app::UpdateCheckResult> CoreSetupDoor::update_check_result() const {
    const std::shared_ptr<app::ProgramCheck>& check = core_.commands.update_check;
    if (!check) return app::CheckFailed{app::PlainText{"no check can be made from this copy"}};
    std::lock_guard lock(check->mutex);
    return check->result;
}

// Hands an offer out once: both the flag and the content must be set, and both are cleared on the
// way out, so a second call returns nothing until a new offer is stored. If either is missing, the
// schedule is left as it was.
std::optional<app::ProgramRelease> CoreSetupDoor::take_update_offer() {
    app::UpdateSchedule& schedule = core_.intake.update_schedule;
    if (!schedule.window_shown || !schedule.window_content) return std::nullopt;
    schedule.window_shown = false;
    return std::exchange(schedule.window_content, std::nullopt);
}

app::InstallKind CoreSetupDoor::install_kind() const {
    return app::install_kind();
}

// Fills in a fetch and starts it, returning the job that the window follows. The job gets its wake
// callback before anything can run on it.
std::shared_ptr<app::UpdateJob> CoreSetupDoor::start_program_update(const app::ProgramRelease& release) {
    auto job = std::make_shared<app::UpdateJob>();
    job->wake = core_.repaint_fn();
    app::UpdateFetch fetch;
    fetch.options = core_.network.download_options();
    engine::set_user_agent(fetch.options, std::string(tools::kToolsUserAgent));
    fetch.assets = release.assets;
    fetch.kind = app::install_kind();
    // The candidate names are tried in the order given, and the first one the release really
    // carries wins: candidates A, B with assets B, C give B. If none matches, file_name keeps its
    // default and the start still goes ahead.
    for (const std::string& name : app::update_file_names(fetch.kind, release.version))
        if (std::ranges::any_of(release.assets, [&](const app::ReleaseAsset& a) { return a.name == name; })) {
            fetch.file_name = name;
            break;
        }
    fetch.maker_key = tools::release_sources_from_process().maker_key;
    fetch.updates_folder = app::updates_folder();
    fetch.program = platform::program_path();
    // Without a runtime the job is returned already finished with a failure, so the window learns
    // of it in the same way as of any other outcome, and the pointer is not null.
    if (!core_.runtime) {
        std::lock_guard lock(job->mutex);
        job->outcome = std::unexpected(app::UpdateFailure(app::PlainText{"no runtime to download on"}));
        return job;
    }
    app::start_program_update(*core_.runtime, std::move(fetch), job);
    return job;
}

app::HelpersWindowState CoreSetupDoor::new_helpers_window() {
    return app::new_helpers_window(tools::tools_dir(), tools::helper_changes());
}

std::optional<std::chrono::milliseconds> CoreSetupDoor::collect_helpers_work(app::HelpersWindowState& state) {
    return app::collect_helpers_work(state, tools::helper_changes());
}

// Starts the job on the lookup threads, with an update context only if an install context could be
// made. Without one the job is still started and gets an empty optional.
void CoreSetupDoor::start_helpers_job(app::HelpersJob job, app::HelperJobSlot slot) {
    std::optional<tools::UpdateContext> context;
    // The runtime pointer may be null here; the result is tested before use. Its tools, options
    // and sources are moved out, so install must not be used after this block.
    if (auto install = app::window_install_context(core_.runtime.get(), core_.network.download_options())) {
        context.emplace();
        context->runtime = install->runtime;
        context->tools = std::move(install->tools);
        context->options = std::move(install->options);
        context->sources = std::move(install->sources);
    }
    app::start_helpers_job(core_.jobs.lookup_threads, std::move(context), std::move(job), std::move(slot));
}

app::FirstStart CoreSetupDoor::first_start(bool extension_offered) {
    return app::decide_first_start(*core_.settings, core_.portable, extension_offered);
}

bool CoreSetupDoor::install_setup_helper(tools::ToolKind kind, std::shared_ptr<app::SetupInstallSlot> slot) {
    return app::start_setup_install(core_.runtime.get(), core_.network.download_options(), kind,
                                    std::move(slot));
}

void CoreSetupDoor::look_for_js_runtime(
    std::optional<std::filesystem::path> tools,
    std::shared_ptr<app::ResultSlot<std::optional<tools::FoundProgram>>> slot) {
    app::start_js_runtime_lookup(core_.jobs.lookup_threads, std::move(tools), std::move(slot));
}

void CoreSetupDoor::probe_setup_helpers(platform::OwnedThreads& owner,
                                        platform::Sender<app::HelperPresence> answer,
                                        std::filesystem::path tools, std::uint8_t tag) {
    app::probe_setup_helpers(owner, std::move(answer), std::move(tools), tag);
}

// The address callback is stored in the returned state and can run long after this method ends. It
// therefore holds its own copy of repaint and a plain pointer to the core's launches, which means
// the core must outlive that state.
app::ExtensionPageState CoreSetupDoor::extension_page_state() {
    auto repaint = core_.repaint_fn();
    return app::probe_browsers(core_.jobs.lookup_threads, repaint,
                               [repaint, launches = &core_.jobs.launches](const std::string& address) {
                                   (void)app::open_web_address(*launches, address, repaint);
                               });
}

// Both flags are read through one local copy of the settings pointer, so they come from the same
// settings object.
bool CoreSetupDoor::extension_step_needed() const {
    const auto settings = core_.settings;
    return app::extension_step_needed(settings->extension_never_ask, settings->advanced_integration);
}

}  // namespace kzo::window
