/*
 * Splits a follow into two calls: the outer one lists the windows already bearing the name, and
 * the function it returns hands that list on so a new window can be told apart.
 */
#include "app/windowed/window_follow.hpp"

#include <utility>
#include <vector>

namespace kzo::window {

app::WindowFollow x11_window_follow(std::string display, ui::x11::FollowTimes times) {
    if (display.empty()) return {};
    return [display = std::move(display), times](const std::string& name) -> std::function<void()> {
        std::vector<ui::x11::NamedWindow> before = ui::x11::find_windows_named(display, name);
        return [display, times, name, before = std::move(before)] {
            ui::x11::follow_new_window(display, name, before, times);
        };
    };
}

}  // namespace kzo::window
