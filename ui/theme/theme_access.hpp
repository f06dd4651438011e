#pragma once
// The one current theme, read by every widget many times per frame, and published rarely.
//
// Publication stores the new theme in a slot behind a reader-writer lock and then raises the generation.
// Each thread caches (generation, theme): a read whose generation matches the cache costs one comparison
// and takes no lock; a miss copies the slot's pointer under the reader side. A published theme is never
// freed, so every reference current_theme gives stays valid for the rest of the process: each publication
// of a theme of its own keeps one record until exit. Publishing a record equal to a built-in theme reuses
// the built-in instance, so switching among built-ins allocates nothing.

#include <cstdint>

#include "ui/theme/builtin_themes.hpp"

namespace kzo::ui::theme {

// Publications so far; starts at 0 and only grows.
std::uint64_t theme_generation();

// The current theme as of the generation the caller has just read; before any publication, classic.
const ResolvedTheme& current_theme(std::uint64_t generation);
const ResolvedTheme& current_theme();
ThemePtr current_theme_ptr();

// The only writer: store, then raise the generation by one.
void set_current_theme(ResolvedTheme theme);
void set_current_theme(ThemePtr theme);

// Whether the dark variant is in force, process-wide; each read decides.
bool dark_mode_active();
void set_dark_mode_active(bool dark);

// The variant of a theme that dark_mode_active picks, and the current theme's.
const Palette& active_palette(const ResolvedTheme& theme);
const Palette& active_palette();
// The current theme's colour, flag, size and control style, from the active variant.
Colour theme_colour(Role role);
bool theme_flag(Flag flag);
float theme_size(Size size);
std::uint8_t theme_control(Control control);

// How many reads went to the slot (missed their thread's cache); for tests.
std::uint64_t theme_slot_reads();

}  // namespace kzo::ui::theme
