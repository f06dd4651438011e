#pragma once
// The tray panel: a small floating window that a click on the tray icon opens beside it, listing the running
// downloads (at most five, a note for the rest) with their progress, a Pause or Resume and a Cancel button
// each, a close button and a button that opens the main window. It closes on its close button, Escape, a
// close request, or when it loses the focus it had (not in the test mode). A download paused from the panel
// stays listed until the panel closes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app_core.hpp"
#include "app/ui/core/ui.hpp"

namespace kzo::ui {

struct MainWindow;

struct TrayPanelState {
    std::vector<std::uint64_t> kept;  // paused from the panel: still listed
    std::optional<Vec2> click;        // where the icon was clicked, in points
    bool focused_once = false;
};

struct TrayPanelRow {
    std::uint64_t id = 0;
    std::string name;
    std::optional<double> fraction;
    std::string status_line;  // "{done} of {size}", the rate while it runs, joined with " · "
    model::DownloadStatus status = model::DownloadStatus::Queued;
    bool running = false;
};

struct TrayPanelAction {
    enum class Kind : std::uint8_t { Pause, Resume, Cancel, OpenMain, Close };
    Kind kind = Kind::Close;
    std::uint64_t id = 0;
    bool operator==(const TrayPanelAction&) const = default;
};
// "Pause(17)", "Resume(17)", "Cancel(17)", "OpenMain", "Close".
std::string tray_panel_action_text(const TrayPanelAction& action);

// The running downloads and the kept ones, in list order.
std::vector<TrayPanelRow> tray_panel_rows(const app::AppCore& app, const std::vector<std::uint64_t>& kept);
// 32 for the header, 60 a row (at most five), 30 for the note line (none or more than five), 44 below.
float tray_panel_height(std::size_t rows);
// The panel's corner: centred 8 points above the click and kept inside the work area; without a click, the
// work area's bottom corner (left in a right-to-left language); rounded to whole points.
Vec2 place_tray_panel(std::optional<Vec2> click, float height, std::optional<Rect> work_area, bool rtl);

ViewportId tray_panel_id();
// Each frame while the panel is open: its window, then what it was asked to do.
void show_tray_panel(app::AppCore& app, MainWindow& window, Ui& root);

}  // namespace kzo::ui
