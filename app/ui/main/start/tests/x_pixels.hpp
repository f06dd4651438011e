#pragma once
// What a window shows, read back from the X server, for the window tests that check colours. Kept apart
// from the tests: Xlib's macros clash with GoogleTest's names.

#include <optional>
#include <string>

namespace kzo::ui::start_testing {

// The share (0 to 1) of the window's pixels that are black (each channel below 8), sampling every fourth
// pixel of every fourth row; none when the window cannot be read.
std::optional<double> black_share(const std::string& display, unsigned long window);

}  // namespace kzo::ui::start_testing
