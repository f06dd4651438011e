#pragma once
// The toolbar under the menu bar: eleven command buttons from the left, three of them split buttons with a
// drop-down arrow, and the preview pane's toggle at the right end; one of the window's focus zones.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/main_menus.hpp"

namespace kzo::window {

struct ToolbarItem {
    std::string_view label;  // English, translated in the context "toolbar"
    std::string_view icon;   // the theme's icon id
    bool enabled = true;
    std::optional<bool> checked;  // the preview toggle only
    app::Command command;
    bool split = false;
};
inline constexpr std::size_t kToolbarItems = 12;
inline constexpr float kToolbarMinWidth = 66;
inline constexpr float kToolbarArrow = 15;

std::vector<ToolbarItem> toolbar_items(const WindowModel& door, bool rtl);

// Each item's width (arrow included) for the natural widths (label + 12) and arrow parts (15 or 0) in
// `room` points: every button at least 66, all cut to one common cap when they do not fit.
std::vector<float> toolbar_widths(std::span<const float> natural, std::span<const float> arrow, float room);

void draw_toolbar(LayoutFrame& f);

// The Add Torrent button's drop-down.
MainMenu torrent_button_menu();

}  // namespace kzo::window
