#pragma once
// The background jobs the windows start for helper programs: installs, updates on request, going back to
// an earlier version, choosing one's own program. Each does its work through the tools layer, leaves one
// result in its ResultSlot and asks the window to redraw; none touches window state.

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/view/jobs/helper_jobs.hpp"
#include "app/core/view/jobs/install_failure.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/jobs/window_job_failures.hpp"
#include "engine/request/running.hpp"
#include "platform/runtime/thread_start_failure.hpp"
#include "tools/helpers/installers/installers.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/updates/autoupdate.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::app {

// What an install a window asked for fetches with: the helpers' folder, `options` (the downloads' options
// of the core's network record) with the helpers' user agent, the release sources; none without a helpers'
// folder or a runtime.
std::optional<tools::InstallContext> window_install_context(platform::Runtime* runtime,
                                                            engine::DownloadOptions options);
asio::awaitable<void> install_helpers_task(
    DialogInstall kind, tools::InstallContext context,
    std::shared_ptr<ResultSlot<std::expected<tools::Installed, InstallFailure>>> slot);
asio::awaitable<void> install_gallery_dl_task(
    tools::InstallContext context,
    std::shared_ptr<ResultSlot<std::expected<tools::Installed, InstallFailure>>> slot);
// The first-run setup's install; its window shows the problem and its advice apart.
asio::awaitable<void> setup_install_task(
    tools::UpdateContext context, tools::ToolKind kind,
    std::shared_ptr<ResultSlot<std::expected<void, InstallFailure>>> slot);
asio::awaitable<void> install_own_copy_task(tools::UpdateContext context, tools::ToolKind kind,
                                            std::shared_ptr<ResultSlot<JobDone>> slot);
// Checks each helper in turn; the first failure stays, as "{name}: {error}".
asio::awaitable<void> update_helpers_now_task(tools::UpdateContext context,
                                              std::vector<tools::ToolKind> kinds,
                                              std::shared_ptr<ResultSlot<JobDone>> slot);

HelpersState helpers_state(const std::filesystem::path& tools);

// Blocking jobs, run on a thread of their own by the start_* calls.
JobDone rollback_helper(const std::filesystem::path& tools, tools::ToolKind kind);
JobDone choose_program(const std::filesystem::path& tools, tools::ToolKind kind,
                       const std::filesystem::path& file);
JobDone choose_js_runtime(const std::filesystem::path& tools, const std::filesystem::path& file);
// On a thread of `threads`, which joins it at shutdown.
void start_rollback_helper(OwnedThreads& threads, std::filesystem::path tools, tools::ToolKind kind,
                           std::shared_ptr<ResultSlot<JobDone>> slot);
void start_js_runtime_lookup(OwnedThreads& threads, std::optional<std::filesystem::path> tools,
                             std::shared_ptr<ResultSlot<std::optional<tools::FoundProgram>>> slot);
// Whether gallery-dl can read the page, on a thread of `threads`.
void start_gallery_check(OwnedThreads& threads, std::string page, std::filesystem::path program,
                         std::shared_ptr<GalleryCheckSlot> slot);

}  // namespace kzo::app
