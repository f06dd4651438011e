#pragma once
// The Options window (id "options", "Kivo Download Manager Configuration", 430 x 506 pt): twelve pages
// behind two rows of six tabs over one panel, OK and Help below. Every page edits the state's working copy;
// OK (or Enter) hands it to the door, which merges only the keys the user changed over the live settings;
// Escape and the close box drop it. While a page's sub-window request stands, OK, Enter and Escape do
// nothing. The Options command's window request opens it on General (an open window only comes to the
// front); a request whose item is a page number shows that page.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_state.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kOptionsId = "options";
inline constexpr float kOptionsWidth = 430;   // pt
inline constexpr float kOptionsHeight = 506;  // pt
// What the General page's switches took beyond the designed height: the window grows by it.
inline constexpr std::string_view kGeneralGrowKey = "opt-general";

enum class OptionsOutcome : std::uint8_t { None = 0, Ok = 1, Cancel = 2 };

// One frame of the body at content origin `o`: tabs and page, then OK and Help.
OptionsOutcome options_window(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door);

// The window's step of the main window's frame.
void options_step(WindowModel& door, WindowsState& windows, Ui& root);

// The open window's state (none while it is closed), for the window's samples and tests.
OptionsState* open_options_state(Context& ctx);

// The show/hide shortcut the desktop listens for now: while the window is open its edited copy, so a
// shortcut just recorded works (or shows that another program holds it) before OK; else the stored one.
std::string live_show_hide_hotkey(Context& ctx, const model::Settings& stored);

}  // namespace kzo::window
