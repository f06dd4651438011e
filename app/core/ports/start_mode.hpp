#pragma once
// How this run was started, as the application object keeps it and the window's start and tray read it.

#include <cstdint>

namespace kzo::app {

// How this run was started: shown, with the user's session (hidden), or by the browser's host (hidden).
enum class StartMode : std::uint8_t { Shown = 0, WithSession = 1, FromHost = 2 };

}  // namespace kzo::app
