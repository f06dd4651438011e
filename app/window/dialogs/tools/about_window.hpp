#pragma once
// The About window (id "about"): the program's icon, name, version with its build, who made it and what it
// stands on, and four links (home page, source code, contributors, licences and credits) opened through the
// door. OK, Enter, Escape and the close box close it. A language whose texts wrap into more lines grows the
// window under "grow" for "about". The About command's request opens it; its facts are read once then.

#include <optional>

#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kAboutId = "about";
inline constexpr float kAboutWidth = 420;   // pt
inline constexpr float kAboutHeight = 236;  // pt, before the grown height

enum class AboutOutcome : std::uint8_t { KeepOpen, Close };

// One frame of the body at the content's corner; a clicked link is opened through the door.
AboutOutcome about_dialog(Ui& ui, WindowModel& door, const app::AboutFacts& facts, Vec2 origin, float grown);

// The window's step of the main window's frame: opened by the About command's request, shown while open.
void about_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
