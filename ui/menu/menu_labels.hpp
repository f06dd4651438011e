#pragma once
// What every place that shows menu captions shares: translation in a catalogue context, shortcut hints cut
// off translated captions, the menu fonts, caption widths and the monitor work area under a point.

#include <optional>
#include <string>
#include <string_view>

#include "ui/core/context.hpp"
#include "ui/core/text/text.hpp"

namespace kzo::ui::menu {

// The text in the active language's catalogue context, else the text itself.
std::string_view tr_ctx(std::string_view context, std::string_view text);
std::string tr_key(std::string_view key);
// 'Paste (Ctrl+V)' -> 'Paste', 'Rename (F2)' -> 'Rename'; 'Open (recent)' stays whole.
std::string strip_shortcut_hint(std::string_view caption);
FontId menu_font();
FontId font_caption_font();
// Whole points, measured by the core's own text engine (marks already removed).
float menu_label_width(Context& ctx, std::string_view caption, std::optional<FontId> font = {});
// The work area of the monitor nearest the point (screen points); none in the off-screen mode.
std::optional<Rect> monitor_work_area_at(Context& ctx, Vec2 at);
// One process-wide copy of the text, kept for the run; equal texts give the same copy.
std::string_view intern_str(std::string_view text);

}  // namespace kzo::ui::menu
