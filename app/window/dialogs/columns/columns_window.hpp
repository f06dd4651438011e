#pragma once
// The Columns window (id "columns"): the list's fourteen columns in display order with a tick each, moved
// with Move up and Move down (or Alt+Up and Alt+Down in the list), Reset to the default layout; OK (Enter)
// hands the edited copy to the door, which applies it to the list view, Cancel, Escape and the close box
// leave the list as it was. "File Name" is always ticked. The ColumnsDialog command's window request opens it
// afresh from the list view; its state lives in the context's memory while it is open.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/lists/row_list.hpp"

namespace kzo::window {

inline constexpr std::string_view kColumnsId = "columns";
inline constexpr float kColumnsBaseWidth = 265;  // pt, before the side buttons' width
inline constexpr float kColumnsHeight = 316;     // pt
inline constexpr float kColumnsRowHeight = 17;   // pt

struct ColumnsWindowState {
    app::ColumnsEdit edit;
    float button_width = 95;  // the three side buttons, at least 95
    bool list_focused = false;
    std::size_t scroll_row = 0;
    TypedFind typed;  // the row list's type-to-find
};

struct ColumnsOutcome {
    enum class Kind : std::uint8_t { Pending, Closed, Accepted };
    Kind kind = Kind::Pending;
    app::ColumnsAnswer answer;  // Accepted
};

// The column's name in the interface language.
std::string_view column_display_name(std::size_t column);

// One frame of the body at the content rectangle `content`.
ColumnsOutcome columns_dialog(Ui& ui, ColumnsWindowState& state, Rect content);

// The window's step of the main window's frame: opened by the window request the ColumnsDialog command
// leaves, shown while open, its OK handed to the door once.
void columns_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
