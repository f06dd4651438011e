#pragma once
// The nine themes the program carries: classic (a constant) and eight theme texts carried inside the
// program, each read once, the first time the registry is asked, and kept read-only for the run.
//
// The texts are theme files a user could have written. Until the TOML reader comes they are written in
// the JSON form of the theme format, which the same key reader reads.

#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "ui/theme/theme_reader.hpp"

namespace kzo::ui::theme {

using ThemePtr = std::shared_ptr<const ResolvedTheme>;

// The keys in registry order: "classic", "high-contrast", "metro", "adwaita", "breeze", "luna", "aero",
// "aqua", "emerald".
std::span<const std::string_view> builtin_theme_keys();
// The carried text of a built-in theme; empty for "classic" (it is code) and for any other key.
std::string_view builtin_theme_text(std::string_view key);

// A built-in theme from its key and its text, on top of classic, with the notes its text gave. A text
// that does not read as a table, or that inherits anything but "classic", gives classic unchanged.
std::pair<ResolvedTheme, Notes> read_builtin_theme(std::string_view key, std::string_view text);
// The same without the notes: a built-in theme never reports them.
ResolvedTheme builtin_theme(std::string_view key, std::string_view text);

// The nine built-in themes in registry order, made on first use (thread-safe) and kept for the run.
std::span<const ThemePtr> theme_registry();
// The built-in theme of that id, or null.
ThemePtr find_builtin_theme(std::string_view id);

}  // namespace kzo::ui::theme
