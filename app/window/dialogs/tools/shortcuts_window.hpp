#pragma once
// The Keyboard shortcuts window (id "shortcuts"): the main window's keyboard shortcuts in two columns, each
// row read by screen readers as "key, what it does". It only describes: the keys themselves belong to the
// main window. OK, Enter, Escape and the close box close it; the Shortcuts command's request opens it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kShortcutsId = "shortcuts";
inline constexpr float kShortcutsWidth = 520;   // pt, in English
inline constexpr float kShortcutsHeight = 648;  // pt

// A row, English: the key, what it does and the menus' command it runs, if any (with the size an interface
// size command carries).
struct ShortcutRow {
    std::string_view key, what;
    app::CommandKind command = app::CommandKind::None;
    std::uint16_t size = 0;
};
std::span<const ShortcutRow> shortcut_table();
// The key a menu shows beside the command's entry: the first key of its row.
std::optional<std::string_view> menu_shortcut(const app::Command& command);

enum class ShortcutsOutcome : std::uint8_t { KeepOpen, Close };

// The window's width in the interface language: its columns as wide as their widest texts.
float shortcuts_width(Context& ctx);
// One frame of the body at the content's corner, leaving room for `rows` rows above the button.
ShortcutsOutcome shortcuts_dialog(Ui& ui, Vec2 origin, float rows);

// The window's step of the main window's frame: opened by the Shortcuts command's request, shown while open.
void shortcuts_window_step(WindowsState& windows, Ui& root);

}  // namespace kzo::window
