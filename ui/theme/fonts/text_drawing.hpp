#pragma once
// How interface text is drawn: classic (whole pixels, hinted) or smooth (`smooth_text`), HarfBuzz told the
// interface language so Han glyphs take that language's forms, and a fallback provider that finds the Noto
// font of a character's script (Han in the order the interface language prefers) when no font of the set
// has it. Installed again whenever the Han variant, the direction, the smooth setting or the font choice
// changes.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "ui/core/context.hpp"
#include "ui/theme/fonts/font_files.hpp"

namespace kzo::ui::fonts {

// The `smooth_text` setting, as the command that changes it stores it (off at start).
void set_smooth_text(bool on);
bool smooth_text();

// Han variant (4 "zh-hans", 8 "zh-hant", 12 "ja", 16 "ko", else 0) + 1 right to left + 2 smooth + 256 x the
// font-choice generation.
std::uint64_t text_installation_key(std::string_view language, bool rtl, bool smooth, std::uint64_t choice);

// Sets the context's render mode and language from the current settings when the key moved; the fonts are
// then marked changed. Cheap otherwise.
void install_text_drawing(Context& ctx);

// The script font table rows that Han characters are looked for in, by interface language.
std::vector<std::string_view> han_font_order(std::string_view language);

// The fonts for a character by its script (the first matching range row); empty when none is known.
std::vector<FontSource> script_fallback_sources(char32_t cp, std::string_view language);

// The provider of script fallback faces. Files are read on first need; once the "fonts" worker runs, the
// read is a "face {path}" job and the character is answered once the job is done.
FallbackProvider script_fallback_provider();

// The two providers the program registers (script fonts, then fontconfig's best match), once per process.
const std::vector<FallbackProvider>& system_font_providers();

}  // namespace kzo::ui::fonts
