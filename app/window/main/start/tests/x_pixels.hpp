#pragma once
// What a window shows, read back from the X server, for the window tests that check colours. Kept apart
// from the tests: Xlib's macros clash with GoogleTest's names.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::start_testing {

// The share (0 to 1) of the window's pixels that are black (each channel below 8), sampling every fourth
// pixel of every fourth row; none when the window cannot be read.
std::optional<double> black_share(const std::string& display, unsigned long window);

// A window's pixels (0xRRGGBB, row by row) and where its top-left corner is on the screen.
struct WindowPixels {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int px, int py) const { return rgb[static_cast<std::size_t>(py * width + px)]; }
};
std::optional<WindowPixels> window_pixels(const std::string& display, unsigned long window);

}  // namespace kzo::window::start_testing
