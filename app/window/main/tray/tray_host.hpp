#pragma once
// The tray on the window thread: the tray item (our StatusNotifierItem), the menu's model kept in line with
// the list each frame, the tooltip handed over at most once a second, and the clicks and menu choices the
// item's thread hands in, taken by the frame as tray commands. The item's thread only queues an event,
// stamps the user's action on the heartbeat and asks for a frame: nothing here waits for the bus.
//
// Beside it, the tray frame's rules on the facts a frame gathers: what a close request, a click on the
// icon and the show/hide hotkey do to the main window.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/desktop.hpp"
#include "app/window/base/window_namespace.hpp"
#include "platform/desktop/tray_item.hpp"

namespace kzo::window {

class WindowModel;

struct TrayHostOptions {
    std::string bus_address;  // empty: the session's own bus
    bool limiter_on = false;  // what the limiter's checks show at first
    std::vector<platform::TrayPicture> pictures;
    bool right_to_left = false;
    std::function<void()> wake;  // asks the window thread for a frame; called from the item's thread
};

class TrayHost {
  public:
    // Most events that wait for the next frame; a flood beyond is dropped.
    static constexpr std::size_t kQueueLimit = 64;
    static constexpr auto kTooltipEvery = std::chrono::seconds(1);

    // The tray, once per run: none when the test mode has not asked for one (KZO_TEST_TRAY "1") or no thread
    // can run the item; `error` then says why, logged as "tray icon: not made: {error}". An item that cannot
    // join the bus says so itself and is Gone, so closing minimizes. "tray icon shown" is logged each time a
    // notification area (a StatusNotifierWatcher) takes the item, as it may long after the start.
    static std::unique_ptr<TrayHost> start(TrayHostOptions options, std::string* error = nullptr);
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Each frame: the menu in line with the limiter, the main queue and the running downloads.
    void sync(bool limiter_on, std::optional<bool> main_queue_running,
              std::vector<app::TrayDownload> running);
    // The same from what the door reads: the limiter, the first queue, the downloads whose transfer runs.
    void sync(const WindowModel& door);
    // Each frame with the tooltip as it should read; it reaches the item when it changed, at most once a
    // second. A change inside that second waits: the answer is how long, for the frame that hands it over.
    std::optional<std::chrono::steady_clock::duration> update_tooltip(
        const std::string& text, std::chrono::steady_clock::time_point now);
    // The clicks and choices since the last frame, in arrival order; ids that name nothing are dropped.
    std::vector<app::TrayCommand> take_commands();
    // KZO_TEST_TRAY_VISIBLE, when set, overrides what the bus says: "1" There, anything else Gone.
    platform::TrayPresence presence() const;

    const app::TrayMenu& menu() const { return menu_; }
    const std::string& service_name() const { return item_->service_name(); }

  private:
    explicit TrayHost(bool limiter_on) : menu_(limiter_on) {}
    struct Queue {
        std::mutex mutex;
        std::deque<platform::TrayEvent> events;
    };
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    app::TrayMenu menu_;
    std::unique_ptr<platform::TrayItem> item_;
    std::string last_tooltip_;
    std::optional<std::chrono::steady_clock::time_point> last_tooltip_at_;
};

// The tooltip's lines: "Kivo Download Manager 1.0.1", then what runs, the speed limits, the downloads that
// finished while notices were snoozed and the windows held until the user is back (lines without a value
// are left out), joined with "\n".
std::string tray_tooltip(const std::optional<std::string>& downloading,
                         const std::optional<std::string>& limits, std::uint64_t finished_while_snoozed,
                         std::uint64_t windows_held);

// What a close request of the main window does.
enum class CloseAction : std::uint8_t { Quit, Minimize, Hide };
struct CloseDecision {
    CloseAction action = CloseAction::Quit;
    std::string log_line;
};
// Quit when already quitting, without a tray or with close_to_tray off; hide to the tray only when a
// notification area took the icon (There), else minimize, so the window is never hidden without a way back.
CloseDecision close_request_action(bool quitting, bool has_tray, bool close_to_tray,
                                   platform::TrayPresence presence);

enum class WindowAction : std::uint8_t { Show, Hide, Minimize };
// The main window as the frame sees it; `focused` none when the toolkit does not know.
struct MainWindowFacts {
    bool minimized = false;
    bool hidden_to_tray = false;
    std::optional<bool> focused;
    bool covered = false;  // another program's window overlaps it
    std::optional<std::chrono::steady_clock::duration> since_focused;
};
// A click on the icon without the tray panel: show a minimized or hidden window, hide a focused one or one
// that just lost the focus to the click, else hide it unless something covers it.
WindowAction tray_click_action(const MainWindowFacts& window);
// The hotkey: show a minimized or hidden window or an unfocused one; a focused one hides, or minimizes when
// no notification area took the icon.
WindowAction hotkey_action(const MainWindowFacts& window, bool has_tray, platform::TrayPresence presence);

}  // namespace kzo::window
