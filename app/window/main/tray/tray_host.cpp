/*
 * Joins the tray item, which calls back on its own thread, to the window thread's frames. Events
 * from the item go into a small locked queue and ask for a frame; that frame takes them out and
 * turns them into commands through the menu model. In the other direction, the sync and tooltip
 * methods compare fresh state with what was last handed over and pass on changes only. The
 * functions at the end keep no state: they map the window's facts and the tray's presence to one
 * action.
 */
#include "app/window/main/tray/tray_host.hpp"

#include <unordered_set>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "model/item.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/version.hpp"
#include "ui/host/native_bidi.hpp"

namespace kzo::window {

namespace {

using platform::TrayPresence;

std::string program_title() {
    return std::string("Kivo Download Manager ") + kzo::kVersion;
}

}  // namespace

// On failure the result is null and the reason goes to `error` when one was given. A host that is
// returned has its `item_` set, which is why the other methods use it without a check.
std::unique_ptr<TrayHost> TrayHost::start(TrayHostOptions options, std::string* error) {
    const auto fail = [&](std::string why) -> std::unique_ptr<TrayHost> {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    if (platform::offscreen_test_mode() && platform::test_hook("KZO_TEST_TRAY") != "1") {
        return fail("the test mode asked for no tray");
    }
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<TrayHost> host(new TrayHost(options.limiter_on));
    platform::TrayItemOptions item;
    item.bus_address = options.bus_address;
    item.title = "Kivo Download Manager";
    item.tooltip = program_title();
    item.pictures = std::move(options.pictures);
    item.right_to_left = options.right_to_left;
    // The handler holds the queue, not the host: it may still run while the item's thread ends.
    auto on_event = [queue = host->queue_, wake = options.wake](const platform::TrayEvent& event) {
        {
            std::lock_guard lock(queue->mutex);
            // With 64 events waiting, the next one returns here, so it neither stamps the
            // heartbeat nor asks for another frame.
            if (queue->events.size() >= kQueueLimit) return;
            queue->events.push_back(event);
        }
        // The added 1 keeps the stamp above zero even at an uptime of 0 ms.
        platform::window_heartbeat().last_user_action.store(platform::uptime_ms() + 1);
        // Called after the lock's scope has ended, so a window thread that wakes at once does not
        // find the mutex held by this call.
        if (wake) wake();
    };
    // Shown means a notification area took the item; until then the window never hides to it.
    auto on_presence = [wake = options.wake](TrayPresence presence) {
        if (presence == TrayPresence::There) log::info("kzo_app::tray", "tray icon shown");
        if (presence == TrayPresence::Gone)
            log::info("kzo_app::tray", "tray icon: no notification area took it; closing minimizes");
        // Every change of presence asks for a frame, also one that logs nothing, because the close
        // and hotkey rules depend on the presence.
        if (wake) wake();
    };
    auto made = platform::TrayItem::start(std::move(item), std::move(on_event), std::move(on_presence));
    if (!made) {
        log::warn("kzo_app::tray", "tray icon: not made: " + made.error());
        return fail(made.error());
    }
    host->item_ = std::move(*made);
    host->item_->set_menu(host->menu_.entries());
    return host;
}

TrayHost::~TrayHost() = default;

void TrayHost::sync(bool limiter_on, std::optional<bool> main_queue_running,
                    std::vector<app::TrayDownload> running) {
    // Each result is stored before the test below. Calling the three inside one || expression
    // would stop at the first change and leave the later parts of the menu stale until another
    // frame.
    const bool limiter = menu_.sync_limiter(limiter_on);
    const bool queue = menu_.sync_queue(main_queue_running);
    const bool downloads = menu_.sync_downloads(std::move(running));
    if (limiter || queue || downloads) item_->set_menu(menu_.entries());
}

void TrayHost::sync(const WindowModel& door) {
    const app::ListState& list = door.list();
    std::optional<bool> queue;
    // No queues gives none, which is different from a first queue that is not running. The check
    // on `queue_running` keeps index 0 valid when queues exist but their running flags are still
    // empty.
    if (!list.queues().empty()) queue = !list.queue_running.empty() && list.queue_running[0];
    const std::vector<std::uint64_t> transfers = door.tray().transfers_running();
    const std::unordered_set<std::uint64_t> running_ids(transfers.begin(), transfers.end());
    std::vector<app::TrayDownload> running;
    // Walking the list rather than the transfers gives the menu the list's order, and leaves out a
    // transfer whose item is not in the list.
    for (const model::Item& item : list.items()) {
        if (running_ids.contains(item.id)) running.push_back({item.id, item.file_name});
    }
    sync(door.settings()->speed_limit_on, queue, std::move(running));
}

std::optional<std::chrono::steady_clock::duration> TrayHost::update_tooltip(
    const std::string& text, std::chrono::steady_clock::time_point now) {
    // The time is tested as well, so the first call goes through even when its text is empty and
    // equals the initial `last_tooltip_`. A text that changes and changes back within the second
    // also ends here, with nothing to send.
    if (text == last_tooltip_ && last_tooltip_at_) return std::nullopt;
    // For example, after a tooltip set at 10.0 s, a new text at 10.3 s is held and the answer is
    // 0.7 s. The text itself is not stored, so the caller must pass it again in that later frame.
    if (last_tooltip_at_ && now - *last_tooltip_at_ < kTooltipEvery)
        return *last_tooltip_at_ + kTooltipEvery - now;
    item_->set_tooltip(text);
    last_tooltip_ = text;
    last_tooltip_at_ = now;
    return std::nullopt;
}

std::vector<app::TrayCommand> TrayHost::take_commands() {
    std::deque<platform::TrayEvent> events;
    {
        // Only the swap happens under the lock; the events are translated afterwards, so the
        // item's thread is not held up by the menu's lookup.
        std::lock_guard lock(queue_->mutex);
        events.swap(queue_->events);
    }
    std::vector<app::TrayCommand> out;
    for (const auto& e : events) {
        if (auto command = menu_.command_for(e)) out.push_back(*command);
    }
    return out;
}

TrayPresence TrayHost::presence() const {
    if (const auto visible = platform::test_hook("KZO_TEST_TRAY_VISIBLE")) {
        return *visible == "1" ? TrayPresence::There : TrayPresence::Gone;
    }
    return item_->presence();
}

std::string tray_tooltip(const std::optional<std::string>& downloading,
                         const std::optional<std::string>& limits, std::uint64_t finished_while_snoozed,
                         std::uint64_t windows_held) {
    std::string text = program_title();
    const auto line = [&](const std::string& s) { text += "\n" + s; };
    if (downloading) line(*downloading);
    if (limits) line(*limits);
    if (finished_while_snoozed > 0) {
        line(i18n::plural_text(finished_while_snoozed, i18n::translate("{n} download finished"),
                               i18n::translate("{n} downloads finished")));
    }
    if (windows_held > 0) {
        line(i18n::plural_text(windows_held, i18n::translate("{n} window waits until you're back"),
                               i18n::translate("{n} windows wait until you're back")));
    }
    return native_bidi_text(text);
}

CloseDecision close_request_action(bool quitting, bool has_tray, bool close_to_tray, TrayPresence presence) {
    // Tested first, so that a quit already under way is not turned into hiding or minimizing.
    if (quitting || !has_tray || !close_to_tray) return {CloseAction::Quit, "close: quitting"};
    // Unknown counts like Gone here: until an area is known to hold the icon, the window stays
    // reachable on the taskbar.
    if (presence != TrayPresence::There) {
        return {CloseAction::Minimize, "close: no visible tray icon; minimizing to the taskbar"};
    }
    return {CloseAction::Hide, "close: hidden to the notification area (tray icon: " +
                                   std::string(platform::presence_name(presence)) + ")"};
}

WindowAction tray_click_action(const MainWindowFacts& window) {
    if (window.minimized || window.hidden_to_tray) return WindowAction::Show;
    if (window.focused == true) return WindowAction::Hide;
    // Clicking the icon can itself take the focus from the window. One focused 200 ms ago is
    // therefore still treated as focused and hides; at 500 ms or more the choice falls to
    // `covered`. An unknown focus matches neither comparison and goes there too.
    if (window.focused == false && window.since_focused &&
        *window.since_focused < std::chrono::milliseconds(500)) {
        return WindowAction::Hide;
    }
    return window.covered ? WindowAction::Show : WindowAction::Hide;
}

WindowAction hotkey_action(const MainWindowFacts& window, bool has_tray, TrayPresence presence) {
    if (window.minimized || window.hidden_to_tray) return WindowAction::Show;
    // Only a focus known to be elsewhere shows the window; an unknown focus is handled like a
    // focused window and goes on to minimize or hide.
    if (window.focused == false) return WindowAction::Show;
    if (!has_tray || presence != TrayPresence::There) return WindowAction::Minimize;
    return WindowAction::Hide;
}

}  // namespace kzo::window
