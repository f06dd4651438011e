#pragma once
// The tray panel: a small floating window that a click on the tray icon opens beside it, listing the running
// downloads (at most five, a note for the rest) with their progress, a Pause or Resume and a Cancel button
// each ("Stop and save" for a video run that asks for it), a close button and a button that opens the main
// window. It closes on its close button, Escape, a close request, or when it loses the focus it had (not in
// the test mode). A download paused from the panel stays listed until the panel closes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/list/list_row.hpp"
#include "model/item.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

struct MainWindow;

struct TrayPanelState {
    std::vector<std::uint64_t> kept;  // paused from the panel: still listed
    std::optional<Vec2> click;        // where the icon was clicked, in points
    bool focused_once = false;
};

struct TrayPanelAction {
    enum class Kind : std::uint8_t { Pause, Resume, Cancel, OpenMain, Close };
    Kind kind = Kind::Close;
    std::uint64_t id = 0;
    bool operator==(const TrayPanelAction&) const = default;
};

struct TrayPanelRow {
    std::uint64_t id = 0;
    std::string name;
    std::optional<double> fraction;
    std::string status_line;  // "{done} of {size}", the rate while it runs, joined with " · "
    model::DownloadStatus status = model::DownloadStatus::Queued;
    StatusIconKind status_kind = StatusIconKind::Waiting;
    bool running = false;
    // 2 for an ordinary download; a video run's stop code: 0 "Stop and save" enabled, 1 disabled.
    std::uint8_t first_kind = 2;
    // This row's first button may read "Stop and save": a video run without its outcome yet.
    bool may_stop_and_save = false;
};

// The first button of a row: its caption (English), whether it is enabled and what it does.
struct TrayFirstButton {
    std::string_view caption;
    bool enabled = false;
    std::optional<TrayPanelAction::Kind> action;
};
TrayFirstButton tray_first_button(const TrayPanelRow& row);

// Where the two buttons of every row stand, from the panel's left edge: the first as wide as the widest of
// its captions, the second "Cancel"; each 73 to 160 wide, keeping their slots' right edges (289 and 368),
// 6 apart, never left of 190.
struct TrayButtonColumns {
    float first_left = 216, first_width = 73, second_left = 295, second_width = 73;
    bool operator==(const TrayButtonColumns&) const = default;
};
TrayButtonColumns tray_button_columns(Context& ctx, const std::vector<TrayPanelRow>& rows);

// "Pause(17)", "Resume(17)", "Cancel(17)", "OpenMain", "Close".
std::string tray_panel_action_text(const TrayPanelAction& action);

// The running downloads and the kept ones, in list order.
std::vector<TrayPanelRow> tray_panel_rows(const WindowModel& door, const std::vector<std::uint64_t>& kept);
// 32 for the header, 60 a row (at most five), 30 for the note line (none or more than five), 44 below.
float tray_panel_height(std::size_t rows);
// The panel's corner: centred 8 points above the click and kept inside the work area; without a click, the
// work area's bottom corner (left in a right-to-left language); rounded to whole points.
Vec2 place_tray_panel(std::optional<Vec2> click, float height, std::optional<Rect> work_area, bool rtl);

ViewportId tray_panel_id();
// Each frame while the panel is open: its window, then what it was asked to do.
void show_tray_panel(WindowModel& door, MainWindow& window, Ui& root);

}  // namespace kzo::window
