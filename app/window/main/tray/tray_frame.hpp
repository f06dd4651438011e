#pragma once
// The tray frame: the window thread's per-frame step for living in the tray. On the facts the frame
// gathers (the main window's state, a close request or a minimize, the tray's presence) and the tray
// commands taken this frame, it decides what happens to the main window: hidden to the tray or shown,
// minimized instead when no tray shows the icon, the tray panel opened at the click, a hidden start that
// finds no tray after 30 s brought back minimized. While hidden it keeps a frame coming each second and
// gives memory back to the system 2 s after hiding, 118 s after that, then every 600 s.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/view/desktop.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tray/tray_host.hpp"

namespace kzo::window {

using TrayClock = std::chrono::steady_clock;

struct TrayFrameSettings {
    bool minimize_to_tray = false;
    bool close_to_tray = false;
    bool tray_panel = false;
};

struct TrayFrameFacts {
    bool has_tray = false;
    platform::TrayPresence presence = platform::TrayPresence::Unknown;
    MainWindowFacts window;        // its hidden_to_tray is the state's own
    bool close_requested = false;  // the main window was asked to close this frame
    bool minimized_now = false;    // the main window was minimized this frame
    bool panel_open = false;
    std::optional<TrayClock::time_point> panel_closed_at;  // when the panel last closed itself
    float scale = 1.0f;                                    // points to pixels
    bool presence_overridden = false;                      // KZO_TEST_TRAY_VISIBLE is set
};

struct TrayFrameState {
    bool hidden_to_tray = false;
    bool quitting = false;
    std::optional<TrayClock::time_point> trim_at;
    std::uint32_t trim_count = 0;
    // A start with the session or from the browser, hidden until a tray shows the icon.
    std::optional<TrayClock::time_point> hidden_start_since;
    bool started_from_browser = false;
    std::optional<TrayClock::time_point> icon_seen_at, hidden_start_checked_at, last_focused_at;
    std::optional<TrayClock::time_point> gone_since;  // the tray's presence has been Gone since
};

enum class PanelAction : std::uint8_t { None, Open, Close };

struct TrayFrameOutput {
    std::vector<WindowAction> window;  // in order
    bool cancel_close = false;
    PanelAction panel = PanelAction::None;
    std::optional<std::pair<float, float>> panel_anchor;  // points; none: no click position
    std::vector<app::TrayCommand> menu_commands;          // for the window's command router
    std::optional<TrayClock::duration> frame_within;
    bool give_memory_back = false;  // give the working set back now (hidden 2 s, 2 min, then every 10 min)
    std::vector<std::string> log_lines;
};

// Hides the main window to the tray: the state's side of it.
void hide_to_tray(TrayFrameState& state, TrayClock::time_point now);

TrayFrameOutput tray_frame(TrayFrameState& state, const TrayFrameSettings& settings,
                           const TrayFrameFacts& facts, const std::vector<app::TrayCommand>& commands,
                           TrayClock::time_point now);

}  // namespace kzo::window
