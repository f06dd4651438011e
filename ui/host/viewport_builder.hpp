#pragma once
// The description every native window of the program starts from: the toolkit's defaults except the
// application id, which the desktop groups our windows by (WM_CLASS on X11), and the program's icon.
// Openers add the title, the size and the rest of their window.

#include <string_view>

#include "ui/core/window.hpp"

namespace kzo::ui {

inline constexpr std::string_view kAppId = "kivodownloadmanager";

WindowBuilder viewport_builder();

}  // namespace kzo::ui
