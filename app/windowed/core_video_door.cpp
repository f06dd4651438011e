/*
 * Connects the video and gallery windows to lookups, helper installs and new downloads. Page
 * checks and lookups go to the core's lookup threads, while installs are given the runtime, which
 * may be null, and the current network options. Results reach the window through slots or views it
 * shares with the work. A newly added download becomes the only selected one, so the list shows
 * what was just added.
 */
#include "app/windowed/core_video_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/helpers/helper_probes.hpp"
#include "app/core/intake/panel/dialog_lookup.hpp"
#include "app/core/intake/video/video_go.hpp"
#include "app/core/intake/video/video_settings.hpp"
#include "app/core/view/video/video_lookup_apply.hpp"
#include "app/window/base/window_namespace.hpp"
#include "engine/task/network_options.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::window {

std::optional<std::filesystem::path> CoreVideoDoor::find_gallery_dl() const {
    return app::find_gallery_program();
}

void CoreVideoDoor::check_gallery_page(const std::string& page, const std::filesystem::path& program,
                                       std::shared_ptr<app::GalleryCheckSlot> slot) {
    app::start_gallery_page_check(core_.jobs.lookup_threads, page, program, std::move(slot));
}

bool CoreVideoDoor::install_gallery_dl(std::shared_ptr<app::GalleryInstallSlot> slot) {
    return app::start_gallery_install(core_.runtime.get(), core_.network.download_options(), std::move(slot));
}

// The download is added first because the selection needs its id.
std::uint64_t CoreVideoDoor::add_gallery_download(const app::GalleryDecision& decision) {
    const std::uint64_t id = app::add_gallery_download(core_.command_context().starter(), decision);
    app::select_only(core_.selection, id);
    return id;
}

// Empties the waiting list in the core, so a request is handed out once.
std::vector<ipc::IpcRequest> CoreVideoDoor::take_video_page_requests() {
    return std::exchange(core_.intake_context().intake.video_pages, {});
}

app::VideoHelpers CoreVideoDoor::probe_video_helpers() const {
    return app::probe_video_helpers();
}

// Starts a probe and gives it up to the passed wait to deliver before returning. The view may come
// back without a scan; helpers_probed then picks it up later. The tools folder is set before the
// probe starts.
std::shared_ptr<app::HelpersView> CoreVideoDoor::probe_helpers(std::chrono::milliseconds wait) {
    auto view = std::make_shared<app::HelpersView>();
    view->tools_folder = tools::tools_dir();
    app::probe_helpers_thread(*view, tools::helper_changes());
    (void)app::take_helpers_scan(*view, wait);
    return view;
}

// Collects a scan if one has arrived, without passing a wait. The result is also true when no
// probe is left, so a caller that polls does not go on for ever when no scan came; true alone does
// not prove that view.scan is set.
bool CoreVideoDoor::helpers_probed(app::HelpersView& view) const {
    (void)app::take_helpers_scan(view);
    return view.scan || !view.probe;
}

tools::RunSettings CoreVideoDoor::video_run_settings() const {
    return app::run_settings_of(*core_.settings, *core_.network.snapshot(), core_.relay);
}

// The start's return value is dropped, so the caller learns the outcome only through what it put
// into start.
void CoreVideoDoor::start_video_lookup(app::LookupStart start) {
    (void)app::start_dialog_lookup(core_.jobs.lookup_threads, core_.runtime, std::move(start));
}

bool CoreVideoDoor::install_video_helper(app::DialogInstall kind,
                                         std::shared_ptr<app::VideoInstallSlot> slot) {
    return app::start_video_install(core_.runtime.get(), core_.network.download_options(), kind,
                                    std::move(slot));
}

// The selection changes only if an id came back; otherwise the user's current selection is kept.
void CoreVideoDoor::add_video_go(const app::VideoPage& page, const std::filesystem::path& folder) {
    if (const auto id = app::carry_out_video_go(core_.intake_context().links(), page, folder))
        app::select_only(core_.selection, *id);
}

}  // namespace kzo::window
