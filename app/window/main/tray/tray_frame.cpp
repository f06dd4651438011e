/*
 * Turns one frame's facts, settings and tray commands into actions on the main window and the tray
 * panel, which the caller carries out. Each call runs the same steps in a fixed order over one
 * TrayFrameState, which carries the timers and the hidden flag from frame to frame, so a later
 * step sees what an earlier one changed. Showing and hiding go through shared helpers that keep
 * that state in line with the actions sent. The time comes in as an argument and is the same for
 * the whole call.
 */
#include "app/window/main/tray/tray_frame.hpp"

#include "app/window/base/window_namespace.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

namespace {

using namespace std::chrono_literals;
using platform::TrayPresence;

constexpr auto kHiddenStartLimit = 30s;
constexpr auto kGoneLimit = 10s;
// A click this soon after the panel closed opens nothing, so a click that itself made the panel
// close does not bring it straight back.
constexpr auto kPanelReopen = 400ms;

long long ms_between(TrayClock::time_point from, TrayClock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Clears the waits along with the hidden flag: left set, they would let hidden_start or icon_lost
// minimize a window already on the screen.
void show(TrayFrameState& s, TrayFrameOutput& out) {
    s.hidden_start_since.reset();
    s.trim_at.reset();
    s.hidden_to_tray = false;
    platform::window_heartbeat().all_hidden.store(false);
    out.window.push_back(WindowAction::Show);
}

// Show goes first because it clears the hidden state; with a Minimize alone icon_lost would ask
// again on each frame.
void back_minimized(TrayFrameState& s, TrayFrameOutput& out) {
    show(s, out);
    out.window.push_back(WindowAction::Minimize);
}

// Show returns early since show() pushes the action itself; going on would push it twice.
void act(TrayFrameState& s, TrayFrameOutput& out, WindowAction a, TrayClock::time_point now) {
    if (a == WindowAction::Show) return show(s, out);
    if (a == WindowAction::Hide) hide_to_tray(s, now);
    out.window.push_back(a);
}

// Two limits of 30 s run in turn: one for has_tray to come, then one from that moment for the
// presence to be There. With has_tray first seen 20 s after the start, the window is minimized at
// about 50 s.
void hidden_start(TrayFrameState& s, const TrayFrameFacts& f, TrayFrameOutput& out,
                  TrayClock::time_point now) {
    if (!s.hidden_start_since) return;
    out.frame_within = 1s;
    if (s.hidden_start_checked_at && now - *s.hidden_start_checked_at < 1s) return;
    s.hidden_start_checked_at = now;
    if (f.has_tray && !s.icon_seen_at) s.icon_seen_at = now;
    const std::string how = s.started_from_browser ? "started from the browser" : "started with the session";
    const auto ms = std::to_string(ms_between(*s.hidden_start_since, now));
    const auto fall_back = [&] {
        out.log_lines.push_back(how + ": no notification area within 30 s of the icon: minimized (" + ms +
                                " ms on)");
        back_minimized(s, out);
    };
    if (!s.icon_seen_at) {
        if (now - *s.hidden_start_since >= kHiddenStartLimit) fall_back();
        return;
    }
    if (f.presence == TrayPresence::There) {
        out.log_lines.push_back(how + ": in the notification area (" + ms + " ms on)");
        s.hidden_start_since.reset();
        return;
    }
    if (now - *s.icon_seen_at >= kHiddenStartLimit) fall_back();
}

// A window hidden to a tray that went away comes back, minimized, after 10 s.
void icon_lost(TrayFrameState& s, const TrayFrameFacts& f, TrayFrameOutput& out, TrayClock::time_point now) {
    if (f.presence != TrayPresence::Gone) {
        s.gone_since.reset();
        return;
    }
    // This runs while the window is shown too, so one hidden after the icon has been gone for 10 s
    // can come back on the next call.
    if (!s.gone_since) s.gone_since = now;
    // During a hidden start the longer waits of hidden_start decide instead.
    if (!s.hidden_to_tray || s.hidden_start_since || !f.has_tray || f.presence_overridden) return;
    if (now - *s.gone_since < kGoneLimit) return;
    out.log_lines.push_back(
        "hidden, and the shell has no tray icon of KZO's: back in the taskbar, minimized");
    back_minimized(s, out);
}

void click(TrayFrameState& s, const TrayFrameSettings& set, const TrayFrameFacts& f,
           const app::TrayCommand& c, TrayFrameOutput& out, TrayClock::time_point now) {
    if (set.tray_panel) {
        // At a scale of 1.5 a click at (600, 300) gives the anchor (400, 200); a scale of zero
        // sets no anchor.
        if (c.position && f.scale > 0) {
            out.panel_anchor = std::make_pair(static_cast<float>(c.position->first) / f.scale,
                                              static_cast<float>(c.position->second) / f.scale);
        }
        if (f.panel_open) {
            out.panel = PanelAction::Close;
        } else if (!f.panel_closed_at || now - *f.panel_closed_at >= kPanelReopen) {
            out.panel = PanelAction::Open;
        }
        return;
    }
    MainWindowFacts w = f.window;
    // Taken from the state, so a click sees what an earlier command of the same frame did.
    w.hidden_to_tray = s.hidden_to_tray;
    if (s.last_focused_at) w.since_focused = now - *s.last_focused_at;
    act(s, out, tray_click_action(w), now);
}

void commands_step(TrayFrameState& s, const TrayFrameSettings& set, const TrayFrameFacts& f,
                   const std::vector<app::TrayCommand>& commands, TrayFrameOutput& out,
                   TrayClock::time_point now) {
    for (const auto& c : commands) {
        out.log_lines.push_back("tray: " + app::tray_command_text(c));
        switch (c.kind) {
            case app::TrayCommandKind::Show:
                show(s, out);
                break;
            case app::TrayCommandKind::Click:
                click(s, set, f, c, out, now);
                break;
            case app::TrayCommandKind::DoubleClick:
                if (set.tray_panel) {
                    if (f.panel_open) out.panel = PanelAction::Close;
                    show(s, out);
                }
                break;
            default:
                out.menu_commands.push_back(c);
                break;
        }
    }
}

void close_step(TrayFrameState& s, const TrayFrameSettings& set, const TrayFrameFacts& f,
                TrayFrameOutput& out, TrayClock::time_point now) {
    if (!f.close_requested) return;
    const auto d = close_request_action(s.quitting, f.has_tray, set.close_to_tray, f.presence);
    out.log_lines.push_back(d.log_line);
    if (d.action == CloseAction::Quit) {
        // Stays set for later frames, where minimize_step then no longer hides to the tray.
        s.quitting = true;
        return;
    }
    out.cancel_close = true;
    act(s, out, d.action == CloseAction::Hide ? WindowAction::Hide : WindowAction::Minimize, now);
}

void minimize_step(TrayFrameState& s, const TrayFrameSettings& set, const TrayFrameFacts& f,
                   TrayFrameOutput& out, TrayClock::time_point now) {
    const bool to_tray =
        f.has_tray && set.minimize_to_tray && !s.quitting && f.presence == TrayPresence::There;
    // A close handled just before may have hidden the window already; the flag stops a second
    // Hide.
    if (!f.minimized_now || !to_tray || s.hidden_to_tray) return;
    out.log_lines.push_back("minimized to the notification area");
    act(s, out, WindowAction::Hide, now);
}

// Memory is given back about 2 s after the hide, again at 120 s (2 + 118), then every 600 s until
// the window shows.
void trim_step(TrayFrameState& s, TrayFrameOutput& out, TrayClock::time_point now) {
    if (!s.hidden_to_tray) return;
    out.frame_within = 1s;
    if (!s.trim_at || now < *s.trim_at) return;
    out.give_memory_back = true;
    ++s.trim_count;
    s.trim_at = now + (s.trim_count == 1 ? 118s : 600s);
}

}  // namespace

// Records the hide and restarts the trim schedule, but sends no action: act() pushes the Hide
// itself.
void hide_to_tray(TrayFrameState& state, TrayClock::time_point now) {
    state.hidden_to_tray = true;
    state.trim_count = 0;
    state.trim_at = now + 2s;
}

TrayFrameOutput tray_frame(TrayFrameState& state, const TrayFrameSettings& settings,
                           const TrayFrameFacts& facts, const std::vector<app::TrayCommand>& commands,
                           TrayClock::time_point now) {
    TrayFrameOutput out;
    hidden_start(state, facts, out, now);
    icon_lost(state, facts, out, now);
    // Done before the commands, so a click in a frame with the window focused counts no time since
    // focus.
    if (facts.window.focused == true) state.last_focused_at = now;
    commands_step(state, settings, facts, commands, out, now);
    close_step(state, settings, facts, out, now);
    minimize_step(state, settings, facts, out, now);
    trim_step(state, out, now);
    for (const auto& line : out.log_lines) log::info("kzo_app::tray", line);
    return out;
}

}  // namespace kzo::window
