#include "app/windowed/core_rss_door.hpp"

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

model::RssStore* CoreRssDoor::rss_store() {
    return core_.ports.rss->rss_store();
}

std::set<std::uint64_t> CoreRssDoor::feeds_being_read() const {
    return core_.ports.rss->feeds_being_read();
}

std::map<std::uint64_t, app::JobFailure> CoreRssDoor::feed_failures() const {
    const auto* failures = core_.ports.rss->feed_failures();
    return failures ? *failures : std::map<std::uint64_t, app::JobFailure>();
}

void CoreRssDoor::save_rss_store() {
    core_.ports.rss->save_rss_store();
}

void CoreRssDoor::read_feeds(const std::vector<std::uint64_t>& ids) {
    model::RssStore* store = core_.ports.rss->rss_store();
    if (!store) return;
    core_.ports.rss->save_rss_store();
    for (std::uint64_t id : ids.empty() ? app::feed_ids(store->feeds) : ids)
        core_.ports.rss->start_feed_read(id);
}

}  // namespace kzo::ui
