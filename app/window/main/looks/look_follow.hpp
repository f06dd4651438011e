#pragma once
// The main window follows the program's look while it runs: a theme file loaded in the background is
// installed once its choice still stands, and the dark palette follows the settings (always dark, or dark
// when the desktop prefers it and dark mode is supported) and the desktop's look from the portal's colour
// scheme, checked at every pass. The theme "native" is
// built anew from each new look.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "model/settings.hpp"
#include "ui/core/context.hpp"

namespace kzo::ui {
namespace theme {
class SystemLookWatcher;
}
}  // namespace kzo::ui

namespace kzo::window {

struct LookFollow {
    // The process's watcher of the desktop's look, held from the first pass until this state goes: the
    // window program ends with its thread joined.
    std::shared_ptr<theme::SystemLookWatcher> watch;
    std::uint64_t seen = 0;
    bool desktop_dark = false;
    std::optional<bool> dark;  // what was applied last
    std::optional<std::chrono::steady_clock::time_point> last_check;
    // A chosen theme file that could not be read ("path: why"), until the window tells the user.
    std::optional<std::string> unread_theme;
};

// Dark when always_dark, or when dark_mode_support and the desktop prefers dark.
bool effective_dark(const model::Settings& settings, bool desktop_dark);

// Also rebuilds the theme "native" whenever the desktop's look changes while it is the current theme, and
// sets the toolkit's text styles from the current theme's text sizes.
void follow_look(LookFollow& look, const model::Settings& settings, Context& ctx);

// Installs the theme a name gives: "native" from the desktop's look, "classic" (also the empty name) and
// the other built-in looks at once, any other name loaded on the "theme" thread; `repaint` once the theme
// is in place. A choice replaces one still loading, so a late file never undoes a later choice.
void apply_theme_choice(std::string_view name, std::function<void()> repaint);

}  // namespace kzo::window
