#pragma once
// Choosing the interface font: a file goes to the "ui-font" check and becomes the font when its result
// comes back good; the system font (no file) is taken at once. The window calls take_font_check once a
// frame; a refused file the user has just chosen comes back as the message to show.

#include <optional>
#include <string_view>

#include "ui/core/context.hpp"
#include "ui/theme/fonts/font_choice.hpp"

namespace kzo::ui::fonts {

inline constexpr std::string_view kFontRefusedTitle = "Choose a font file";
inline constexpr std::string_view kFontRefusedText = "This file can't be used as a font.";

// `file` none: the system font, the set rebuilt now. A file: checked first; `report` for a choice the user
// just made (forced: even the file in use is checked again), not for the one restored at start-up.
void choose_interface_font(Context& ctx, std::optional<PendingFont> file, bool report);

struct FontRefusal {
    std::string_view title = kFontRefusedTitle;
    std::string_view text = kFontRefusedText;
};

// Once a frame: a good result for the pending file becomes the interface font (the set is rebuilt); a
// refusal to report comes back; anything else is dropped.
std::optional<FontRefusal> take_font_check(Context& ctx);

}  // namespace kzo::ui::fonts
