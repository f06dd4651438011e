#pragma once
// The main window follows the program's look while it runs: a theme file loaded in the background is
// installed once its choice still stands, and the dark palette follows the settings (always dark, or dark
// when the desktop prefers it and dark mode is supported) and the desktop's look from the portal's colour
// scheme, checked whenever the look's watcher publishes and at least every 2 s.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/model/settings.hpp"
#include "app/ui/core/context.hpp"

namespace kzo::ui {

namespace theme {
class SystemLookSlot;
}

struct LookFollow {
    std::shared_ptr<theme::SystemLookSlot> slot;
    std::uint64_t seen = 0;
    bool desktop_dark = false;
    std::optional<bool> dark;  // what was applied last
    std::optional<std::chrono::steady_clock::time_point> last_check;
};

// Dark when always_dark, or when dark_mode_support and the desktop prefers dark.
bool effective_dark(const model::Settings& settings, bool desktop_dark);

void follow_look(LookFollow& look, const model::Settings& settings, Context& ctx);

}  // namespace kzo::ui
