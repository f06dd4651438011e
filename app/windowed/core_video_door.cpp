#include "app/windowed/core_video_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include "app/core/app_core.hpp"
#include "app/core/categories/categories.hpp"
#include "app/core/commands/confirm_answers.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/commands/redownload.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/debrid/account_sign_in_job.hpp"
#include "app/core/desktop/window_asks.hpp"
#include "app/core/files/rename_blocker.hpp"
#include "app/core/grabber/cnl_intake.hpp"
#include "app/core/grabber/grabber_work.hpp"
#include "app/core/grabber/handover.hpp"
#include "app/core/intake/links/entered_address.hpp"
#include "app/core/intake/panel/dialog_lookup.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/intake/video/video_go.hpp"
#include "app/core/intake/video/video_lookup_apply.hpp"
#include "app/core/intake/video/video_settings.hpp"
#include "app/core/intake/window/clipboard_links.hpp"
#include "app/core/intake/window/duplicate_answers.hpp"
#include "app/core/intake/window/file_info_links.hpp"
#include "app/core/intake/window/incoming_links.hpp"
#include "app/core/intake/window/window_links.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/jobs/question.hpp"
#include "app/core/list/list_export.hpp"
#include "app/core/remote/remote_link.hpp"
#include "app/core/rss/rss_edits.hpp"
#include "app/core/settings/category_save.hpp"
#include "app/core/settings/settings_apply.hpp"
#include "app/core/setup/desktop_files.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/torrents/torrent_handler.hpp"
#include "app/window/door/mail_draft.hpp"
#include "app/window/door/window_face.hpp"
#include "engine/request/running.hpp"
#include "engine/task/network_options.hpp"
#include "model/settings_file/settings_merge.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/helpers/updates/release_sources.hpp"

namespace kzo::ui {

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

std::uint64_t CoreVideoDoor::add_gallery_download(const app::GalleryDecision& decision) {
    const std::uint64_t id = app::add_gallery_download(core_.command_context(), decision);
    app::select_only(core_.selection, id);
    return id;
}

std::vector<ipc::IpcRequest> CoreVideoDoor::take_video_page_requests() {
    return std::exchange(core_.intake_context().intake.video_pages, {});
}

app::VideoHelpers CoreVideoDoor::probe_video_helpers() const {
    return app::probe_video_helpers();
}

tools::RunSettings CoreVideoDoor::video_run_settings() const {
    return app::run_settings_of(*core_.settings, *core_.network.snapshot(), core_.relay);
}

void CoreVideoDoor::start_video_lookup(app::LookupStart start) {
    (void)app::start_dialog_lookup(core_.jobs.lookup_threads, core_.runtime, std::move(start));
}

bool CoreVideoDoor::install_video_helper(app::DialogInstall kind,
                                         std::shared_ptr<app::VideoInstallSlot> slot) {
    return app::start_video_install(core_.runtime.get(), core_.network.download_options(), kind,
                                    std::move(slot));
}

void CoreVideoDoor::add_video_go(const app::VideoPage& page, const std::filesystem::path& folder) {
    if (const auto id = app::carry_out_video_go(core_.intake_context().links(), page, folder))
        app::select_only(core_.selection, *id);
}

}  // namespace kzo::ui
