#pragma once
// The Keyboard shortcuts window (id "shortcuts"): the main window's keyboard shortcuts in two columns, each
// row read by screen readers as "key, what it does". It only describes: the keys themselves belong to the
// main window. OK, Enter, Escape and the close box close it; the Shortcuts command's request opens it.

#include <span>
#include <string_view>
#include <utility>

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kShortcutsId = "shortcuts";
inline constexpr float kShortcutsWidth = 520;   // pt
inline constexpr float kShortcutsHeight = 612;  // pt

// The rows, English: (key, what it does).
std::span<const std::pair<std::string_view, std::string_view>> shortcut_table();

enum class ShortcutsOutcome : std::uint8_t { KeepOpen, Close };

// One frame of the body at the content's corner, leaving room for `rows` rows above the button.
ShortcutsOutcome shortcuts_dialog(Ui& ui, Vec2 origin, float rows);

// The window's step of the main window's frame: opened by the Shortcuts command's request, shown while open.
void shortcuts_window_step(WindowsState& windows, Ui& root);

}  // namespace kzo::window
