/*
 * Gathers what the first start's rule needs and starts a helper's install from the welcome window.
 * The decision runs in the calling thread and hands the rule callbacks for its lookups. The
 * install is a coroutine on the runtime, which reports through the shared slot and not through a
 * return value.
 */
#include "app/core/setup/first_start.hpp"

#include "app/core/setup/extension_status.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>

#include <utility>

#include "ipc/browser_integration.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/finders.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::setup";

}  // namespace

FirstStart decide_first_start(const model::Settings& settings, bool portable, bool extension_offered) {
    FirstStartContext c;
    c.language_asked = settings.language_asked;
    c.helpers_asked = settings.helpers_asked;
    c.extension_offered = extension_offered;
    c.tools = tools::tools_dir();
    c.has_ytdlp = [](const std::filesystem::path& t) {
        return tools::find_helper(t, tools::ToolKind::YtDlp).has_value();
    };
    c.has_ffmpeg = [](const std::filesystem::path& t) {
        return tools::find_helper(t, tools::ToolKind::Ffmpeg).has_value();
    };
    // The browser integration's own rule: on, not refused for good, not a portable copy, never connected.
    c.extension_step_needed = [&] {
        // Captured by reference, so the context may only be used while decide_first_start runs.
        return extension_step_needed(ExtensionStepFacts{
            settings.extension_never_ask, settings.advanced_integration, portable, ipc::extension_seen()});
    };
    FirstStart out{first_start_need(c), c.tools};
    if (out.need) log::info(kLogTarget, "first start's setup: " + need_debug_text(*out.need));
    return out;
}

bool start_setup_install(platform::Runtime* runtime, engine::DownloadOptions options, tools::ToolKind kind,
                         std::shared_ptr<SetupInstallSlot> slot) {
    std::optional<tools::InstallContext> install = window_install_context(runtime, std::move(options));
    // Leaves before anything is spawned, so after false no task holds the slot and the caller must
    // not wait for a result in it.
    if (!install) return false;
    tools::UpdateContext context;
    context.runtime = install->runtime;
    context.tools = std::move(install->tools);
    context.options = std::move(install->options);
    context.sources = std::move(install->sources);
    log::info(kLogTarget, "setup: installing " + std::string(helper_short_name(kind)));
    // A strand of its own keeps the task's steps from running at the same time on several runtime
    // threads. Being detached, it has no one waiting on it; its share of the slot keeps that alive
    // even if the window lets go first.
    asio::co_spawn(asio::make_strand(runtime->executor()),
                   setup_install_task(std::move(context), kind, std::move(slot)), asio::detached);
    return true;
}

}  // namespace kzo::app
