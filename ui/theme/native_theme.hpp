#pragma once
// The theme "native": the desktop's own look (its accent colour, its high-contrast mode and that mode's
// colours, as the "system look" thread reads them from the portal or GTK's settings) laid over the classic
// look. Two environment overrides serve tests: KZO_NATIVE_ACCENT ("#rrggbb" or "rrggbbaa") gives the
// accent, KZO_NATIVE_CONTRAST = "1" forces the built-in high-contrast palettes. They are read each time the
// look is, so a test can change them between builds.

#include <chrono>
#include <optional>

#include "ui/theme/resolved_theme.hpp"
#include "ui/theme/system_look.hpp"

namespace kzo::ui::theme {

// The slot's look; when it has none yet, waits up to `limit` for the first reading. Nothing read by then:
// the all-default look (light, no accent, no contrast).
SystemLook wait_system_look(const SystemLookSlot& slot, std::chrono::milliseconds limit);
// The process-wide look thread's: only the first call of the process waits (500 ms at most), so the window
// thread never waits again.
SystemLook wait_system_look();

// The look with the two overrides applied.
SystemLook with_native_overrides(SystemLook look);
// wait_system_look() with the overrides.
SystemLook read_native_look();

// Writes the accent and its derived colours into one palette (dark: the dark palette).
void tint_palette(Palette& palette, Colour accent, bool dark);
// The theme "native" (display name "Native") from a look.
ResolvedTheme build_native_theme(const SystemLook& look);

// The look the last native theme was built from, so a later change of the desktop's look can be told.
std::optional<SystemLook> last_native_look();
// Reads the look, builds the native theme from it, remembers the look and installs the theme.
void install_native_theme();

}  // namespace kzo::ui::theme
