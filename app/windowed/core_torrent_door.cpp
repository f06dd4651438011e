/*
 * Takes the torrent windows' requests to the torrent and debrid ports, and handles the desktop's
 * torrent handler setting. Methods that look up an item by id treat an unknown id as false or an
 * empty result. Settings are changed through edit_core_settings and not written in place. Work on
 * the desktop's handlers runs on the lookup threads, so the window does not wait for it.
 */
#include "app/windowed/core_torrent_door.hpp"
#include "app/windowed/settings_edit.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/intake/handoffs/window_links.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/torrents/torrent_handler.hpp"
#include "app/core/view/jobs/question.hpp"
#include "app/window/base/window_namespace.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

bool CoreTorrentDoor::torrent_in_use(std::uint64_t id) const {
    const model::Item* item = core_.find_item(id);
    return item != nullptr && core_.ports.torrents->torrent_in_use(*item);
}

// An empty result can mean an unknown id or a torrent for which the port has no state; the caller
// cannot tell the two apart.
std::optional<std::uint8_t> CoreTorrentDoor::torrent_state_byte(std::uint64_t id) const {
    const model::Item* item = core_.find_item(id);
    return item ? core_.ports.torrents->torrent_state_byte(*item) : std::nullopt;
}

std::optional<std::string> CoreTorrentDoor::magnet_link(std::uint64_t id) const {
    const model::Item* item = core_.find_item(id);
    return item ? core_.ports.torrents->torrent_magnet_link(*item) : std::nullopt;
}

std::shared_ptr<app::ListingSlot> CoreTorrentDoor::look_up_torrent(
    const std::string& source, std::shared_ptr<app::PeerProgress> progress,
    const std::optional<ipc::IpcRequest>& details) {
    return core_.ports.torrents->look_up_window_torrent(source, std::move(progress), details);
}

std::expected<std::uint64_t, app::AddRefusal> CoreTorrentDoor::add_chosen_torrent(
    app::AddTorrentResult& result) {
    return core_.ports.torrents->add_chosen_torrent(result);
}

void CoreTorrentDoor::add_torrent_window_open(bool open) {
    core_.ports.torrents->add_torrent_window_open(open);
}

bool CoreTorrentDoor::torrents_go_to_debrid() const {
    return core_.ports.debrid->torrents_go_to_debrid();
}

std::optional<app::TorrentTabData> CoreTorrentDoor::torrent_file_list(std::uint64_t id) {
    return core_.ports.torrents->torrent_file_list(id);
}

// New trackers are given to the torrent by rerunning it with an AddTrackers action.
void CoreTorrentDoor::add_torrent_trackers(std::uint64_t id, std::vector<std::string> trackers) {
    app::TorrentAction action;
    action.kind = app::TorrentAction::Kind::AddTrackers;
    action.trackers = std::move(trackers);
    core_.ports.torrents->rerun_torrent(id, std::move(action));
}

bool CoreTorrentDoor::tracker_is_public(std::string_view address) {
    return core_.ports.torrents->tracker_is_public(address);
}

app::TorrentSettingsState CoreTorrentDoor::torrent_settings_state() {
    return app::torrent_settings_state(*core_.settings, core_.ports.torrents->torrent_proxy_available());
}

// Saves the edit, then starts following the handler on the desktop only if that choice differs
// from before.
void CoreTorrentDoor::apply_torrent_settings(const app::TorrentSettingsEdit& edit) {
    // Read before the edit, as afterwards the old value is gone. The setting has three states:
    // unset followed by false counts as a change and starts the desktop work, while true followed
    // by true returns early.
    const std::optional<bool> before = core_.settings->torrent_handler;
    edit_core_settings(core_, [&](model::Settings& s) { app::write_torrent_settings(s, edit); });
    if (before == edit.handler) return;
    app::start_following_torrent_handler(core_.jobs.lookup_threads, edit.handler,
                                         app::desktop_handler_desk());
}

// Meant to be called again with the same slot until it returns true. False means that no answer is
// there yet; true means that the answer was dealt with, whether or not it changed a setting.
bool CoreTorrentDoor::settle_link_handlers(const std::shared_ptr<HandlerSettle>& slot) {
    const model::Settings& now = *core_.settings;
    // The work captures copies of the two settings and the desk, because it runs on another thread
    // and must not read the core's settings from there.
    const auto answer = app::ask<int, std::optional<bool>>(
        core_.jobs.lookup_threads, slot, 0, app::kForever,
        [handler = now.torrent_handler, associations = now.torrent_associations,
         desk = app::desktop_handler_desk()](const int&) {
            return app::settle_on_desk(handler, associations, desk);
        },
        core_.repaint_fn());
    if (!answer) return false;
    // The answer is tried on a copy first. The real settings are edited only if the copy changed,
    // and just the handler field is carried over, so nothing else in the copy can overwrite
    // current settings.
    model::Settings settled = *core_.settings;
    if (app::take_settled_handler(settled, *answer))
        edit_core_settings(core_, [&](model::Settings& s) { s.torrent_handler = settled.torrent_handler; });
    return true;
}

// The port may have no queue, which looks to the caller like having no question.
std::optional<app::ConsentQuestion> CoreTorrentDoor::take_consent_request() {
    app::ConsentQueue* queue = core_.ports.torrents->consent_queue();
    return queue ? queue->take_consent_request() : std::nullopt;
}

// The choice is logged before it is passed on. The answer goes through the question object itself,
// not through the core.
void CoreTorrentDoor::answer_consent(const app::ConsentQuestion& question, bool allowed) {
    log::info("kzo_app::torrents", std::string("torrents: the user ") + (allowed ? "allowed" : "declined") +
                                       " the existing files of a torrent");
    app::answer_consent(question, allowed);
}

}  // namespace kzo::window
