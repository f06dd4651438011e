#include "app/window/main/tray/main_tray.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/hotkey_recorder.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/main/list/open_requests.hpp"
#include "app/window/main/list_host.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/main/window_showing.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/working_set.hpp"
#include "ui/core/context.hpp"
#include "ui/platform/x11_covered.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kTarget = "kzo_app::window";

bool offscreen() {
    return platform::offscreen_test_mode();
}

// The icon: a blue rounded square holding a white arrow pointing down onto a bar, drawn at each size so
// no size is scaled from another.
platform::TrayPicture tray_picture(int size) {
    platform::TrayPicture picture{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size) * 4)};
    const float s = static_cast<float>(size), r = s * 0.2f;
    const auto inside_square = [&](float x, float y) {
        const float cx = std::clamp(x, r, s - r), cy = std::clamp(y, r, s - r);
        return std::hypot(x - cx, y - cy) <= r;
    };
    const auto arrow = [&](float x, float y) {
        const float u = x / s, v = y / s;
        const bool stem = std::abs(u - 0.5f) <= 0.09f && v >= 0.18f && v <= 0.52f;
        const bool head = v >= 0.45f && v <= 0.7f && std::abs(u - 0.5f) <= (0.7f - v) * 1.1f;
        const bool bar = v >= 0.76f && v <= 0.84f && u >= 0.22f && u <= 0.78f;
        return stem || head || bar;
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            std::uint8_t* p = &picture.rgba[static_cast<std::size_t>(y * size + x) * 4];
            if (!inside_square(px, py)) continue;
            const bool white = arrow(px, py);
            p[0] = white ? 255 : 32;
            p[1] = white ? 255 : 110;
            p[2] = white ? 255 : 200;
            p[3] = 255;
        }
    }
    return picture;
}

std::vector<platform::TrayPicture> tray_pictures() {
    std::vector<platform::TrayPicture> out;
    for (int size : {16, 22, 24, 32, 48, 64}) out.push_back(tray_picture(size));
    return out;
}

void make_tray_host(const WindowModel& door, MainWindow& window, Context& ctx) {
    MainTray& tray = window.frame.tray;
    TrayHostOptions options;
    options.limiter_on = door.settings()->speed_limit_on;
    options.pictures = tray_pictures();
    options.wake = [handle = ctx.handle()] { handle.request_repaint(); };
    tray.host = TrayHost::start(std::move(options));
    if (tray.host) window.frame.tray_icon_shown = true;
}

void start_tray(const WindowModel& door, MainWindow& window, Context& ctx, TrayClock::time_point now) {
    MainTray& tray = window.frame.tray;
    if (std::exchange(tray.tried, true)) return;
    if (tray.on_desktop) make_tray_host(door, window, ctx);
    // A start with the session or from the browser stays hidden until a tray shows the icon.
    const app::StartMode mode = door.tray().start_mode();
    if (window.frame.hidden && mode != app::StartMode::Shown) {
        tray.state.hidden_start_since = now;
        tray.state.started_from_browser = mode == app::StartMode::FromHost;
        hide_to_tray(tray.state, now);
    }
}

// The tooltip as the frame finds the program: what runs, the limiter, the downloads that finished while
// notices were snoozed and the pop-ups the window holds until the user is back.
std::string tooltip_text(const WindowModel& door, const MainWindow& window) {
    const auto downloading = downloading_text(door);
    const std::shared_ptr<const model::Settings> settings = door.settings();
    const auto limits = app::speed_limiter_summary(*settings, door.tray().limit_for_all());
    const PopupHold& hold = window.frame.windows.hold;
    return tray_tooltip(downloading, limits, door.tray().finished_while_snoozed(),
                        hold.enabled ? hold.held.size() : 0);
}

// Whether a notification area shows the icon: the item's word; a frame without an item (a test's) has only
// its own mark that the icon shows.
platform::TrayPresence tray_presence(const MainWindow& window) {
    const MainTray& tray = window.frame.tray;
    if (tray.host) return tray.host->presence();
    return window.frame.tray_icon_shown ? platform::TrayPresence::There : platform::TrayPresence::Unknown;
}

MainWindowFacts window_facts(const ViewportInfo* info, const MainTray& tray) {
    MainWindowFacts facts;
    facts.hidden_to_tray = tray.state.hidden_to_tray;
    if (info == nullptr) return facts;
    facts.minimized = info->minimized;
    facts.focused = info->focused;
    return facts;
}

void act_on_window(WindowModel& door, MainWindow& window, Ui& root, WindowAction action) {
    Context& ctx = root.ctx();
    switch (action) {
        case WindowAction::Show:
            show_main_window(door, window, root);
            return;
        case WindowAction::Hide:
            window.frame.hidden = true;
            ctx.command(Context::root(), window_command(WindowCommand::Visible, false));
            return;
        case WindowAction::Minimize:
            ctx.command(Context::root(), window_command(WindowCommand::Minimize));
            return;
    }
}

// The show/hide shortcut, run on its own X connection; in the test mode only when a test asks for it.
void hotkey_step(WindowModel& door, MainWindow& window, Ui& root, const ViewportInfo* info) {
    MainTray& tray = window.frame.tray;
    if (!tray.on_desktop || (offscreen() && platform::test_hook("KZO_TEST_HOTKEY") != "1")) return;
    if (!tray.hotkey) {
        const auto display = platform::env_var("DISPLAY");
        if (!display) return;
        // The desktop's portal first, on the session's own bus; the X grab where it is not offered.
        tray.hotkey = std::make_unique<x11::HotkeyState>(
            *display, [handle = root.ctx().handle()] { handle.request_repaint(); }, std::string());
    }
    tray.hotkey->apply(live_show_hide_hotkey(root.ctx(), *door.settings()));
    if (tray.hotkey->refused() != tray.told_refused) {
        tray.told_refused = tray.hotkey->refused();
        if (tray.told_refused)
            log::warn(kTarget, "show/hide shortcut " + tray.hotkey->shortcut() + " is already in use");
        // For the General page's warning.
        root.ctx().memory().put<std::string>(refused_hotkey_key(),
                                             tray.told_refused ? tray.hotkey->shortcut() : std::string());
    }
    if (!tray.hotkey->take_press()) return;
    const platform::TrayPresence presence = tray_presence(window);
    const WindowAction action =
        hotkey_action(window_facts(info, tray), window.frame.tray_icon_shown, presence);
    log::info(kTarget, std::string("show/hide shortcut: ") + (action == WindowAction::Show   ? "show"
                                                              : action == WindowAction::Hide ? "hide"
                                                                                             : "minimize"));
    if (action == WindowAction::Show) {
        tray.state.hidden_to_tray = false;
        tray.state.hidden_start_since.reset();
    } else if (action == WindowAction::Hide) {
        hide_to_tray(tray.state, TrayClock::now());
    }
    act_on_window(door, window, root, action);
}

// Asked only for a click, which shows a window something covers instead of hiding it; a test's frame (off
// the desktop) has nothing over it.
bool window_covered(const MainTray& tray, const ViewportInfo* info) {
    if (!tray.on_desktop || info == nullptr || info->minimized || info->focused) return false;
    const auto display = platform::env_var("DISPLAY");
    return display && x11::window_covered(*display, info->native.window);
}

TrayFrameFacts frame_facts(MainWindow& window, const ViewportInfo* info, Context& ctx) {
    MainTray& tray = window.frame.tray;
    TrayFrameFacts facts;
    facts.has_tray = window.frame.tray_icon_shown;
    facts.presence = tray_presence(window);
    facts.presence_overridden = platform::test_hook("KZO_TEST_TRAY_VISIBLE").has_value();
    facts.window = window_facts(info, tray);
    const bool closing = info != nullptr && info->close_requested;
    // A request is acted on once, however long the platform keeps reporting it.
    facts.close_requested = closing && !tray.close_seen;
    tray.close_seen = closing;
    const bool minimized = info != nullptr && info->minimized;
    facts.minimized_now = minimized && !tray.was_minimized;
    tray.was_minimized = minimized;
    facts.scale = ctx.zoom() * (info != nullptr ? info->native_ppp : 1.0f);
    return facts;
}

// The window hidden to the tray needs none of its pages: what comes back is what its next frames touch.
void give_memory_back() {
    const platform::WorkingSetGiven given = platform::empty_working_set();
    log::info(kTarget, "hidden to the tray: the working set given back (" + given.text() + ")");
}

}  // namespace

void run_tray_menu_command(WindowModel& door, MainWindow& window, Ui& root, const app::TrayCommand& command) {
    if (command.kind == app::TrayCommandKind::ShowDownload) {
        open_download(door, root.ctx(), command.download);
        return;
    }
    if (auto c = app::tray_window_command(command)) run_window_command(door, window, *c);
}

bool tray_icon_there(const MainWindow& window) {
    return tray_presence(window) == platform::TrayPresence::There;
}

void main_tray_frame(WindowModel& door, MainWindow& window, Ui& root) {
    Context& ctx = root.ctx();
    const TrayClock::time_point now = TrayClock::now();
    start_tray(door, window, ctx, now);
    MainTray& tray = window.frame.tray;
    // What the rest of the window did since the last frame (Show main window, a second start) counts.
    if (!window.frame.hidden && tray.state.hidden_to_tray) tray.state.hidden_to_tray = false;
    tray.state.quitting = tray.state.quitting || window.frame.quitting;
    const ViewportInfo* info = ctx.info(Context::root());
    hotkey_step(door, window, root, info);
    std::vector<app::TrayCommand> commands;
    if (tray.host) {
        tray.host->sync(door);
        // An idle window draws no frame of its own: the one that hands the held-back tooltip over is asked
        // for.
        if (const auto wait = tray.host->update_tooltip(tooltip_text(door, window), now))
            ctx.request_repaint_after(*wait);
        commands = tray.host->take_commands();
    }
    const std::shared_ptr<const model::Settings> live = door.settings();
    const TrayFrameSettings settings{live->minimize_to_tray, live->close_to_tray, live->tray_panel};
    TrayFrameFacts facts = frame_facts(window, info, ctx);
    facts.panel_open = tray.panel.has_value();
    if (std::ranges::any_of(commands,
                            [](const app::TrayCommand& c) { return c.kind == app::TrayCommandKind::Click; }))
        facts.window.covered = window_covered(tray, info);
    facts.panel_closed_at = tray.panel_closed_at;
    const TrayFrameOutput out = tray_frame(tray.state, settings, facts, commands, now);
    if (out.panel == PanelAction::Open) {
        tray.panel_closed_at.reset();
        tray.panel.emplace();
        if (out.panel_anchor) tray.panel->click = Vec2{out.panel_anchor->first, out.panel_anchor->second};
        ctx.request_repaint();
    } else if (out.panel == PanelAction::Close) {
        tray.panel.reset();
    }
    for (WindowAction action : out.window) act_on_window(door, window, root, action);
    if (tray.state.quitting && !window.frame.quitting) quit_program(door, window);
    for (const app::TrayCommand& command : out.menu_commands)
        run_tray_menu_command(door, window, root, command);
    // A menu command runs after this frame: the next one brings the menu and the tooltip in line with it.
    if (!out.menu_commands.empty()) ctx.request_repaint();
    if (out.give_memory_back) give_memory_back();
    if (out.frame_within) ctx.request_repaint_after(*out.frame_within);
}

}  // namespace kzo::window
