#pragma once
// Where a secondary window first appears: centred over the main window (each further sibling 28 pt on,
// to the left in right-to-left languages, starting from the centre again once a step would leave the work
// area), kept inside the work area of the monitor holding most of that
// rectangle, and pulled onto a monitor's work area when it would show less than 50 x 50 pt (or less than
// its whole size, when smaller) of itself anywhere. Points throughout.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/core/geometry.hpp"
#include "ui/core/window.hpp"

namespace kzo::window {

// The monitor overlapping `r` most (a later one only when strictly more), else the one nearest to its
// centre; none without monitors.
std::optional<std::size_t> monitor_for_rect(const Rect& r, std::span<const Monitor> monitors);

// Whether a window at `at` of `size` shows at least 50 x 50 pt of itself (or its whole size, when smaller) on
// some monitor.
bool shows_enough(Vec2 at, Vec2 size, std::span<const Monitor> monitors);

struct DialogPlacement {
    std::optional<Rect> main;  // the main window's outer rectangle, when known
    Vec2 size;                 // the dialog's outer size
    int cascade = 0;           // how many siblings opened before it
    bool rtl = false;
    Vec2 current;  // where the system put it: kept without a main rectangle when it shows enough
};
Vec2 dialog_position(const DialogPlacement& p, std::span<const Monitor> monitors);

// The platform's monitors in points (area and work area), primary first as the platform lists them.
std::vector<Monitor> monitors_in_points(Context& ctx);

}  // namespace kzo::window
