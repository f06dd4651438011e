#pragma once
// Static dialog texts: one-line captions (the last of which names the text box after it), labels shortened
// with "..." and their full text on hover, wrapped paragraphs, read-only text that can still be copied, and
// the thin lines of classic dialogs (etched separators, table header edges, column dividers).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/context.hpp"

namespace kzo::ui {

// The last caption drawn in a window, kept under "last-caption" for the box that follows.
struct CaptionRecord {
    std::string text;
    Rect rect;
    std::uint64_t pass = 0;
};

// Trimmed; an empty caption or one of more than 140 characters is not kept.
void remember_caption(Ui& ui, std::string_view text, Rect rect);
// One line in the interface font, left edge at x (mirrored under right-to-left layout), y the baseline
// reference; remembered as the window's last caption. The rectangle painted.
Rect caption_at(Ui& ui, float x, float y, std::string_view text, Rgba8 colour);

struct FittedLabel {
    Rect rect;
    bool cut = false;
};
// Line breaks become spaces; shortened with "..." to the room between x and `right`.
FittedLabel short_label(Ui& ui, float x, float y, std::string_view text, Rgba8 colour, float right);
// short_label, with the full text as a tooltip when it was cut.
Rect show_fitted_label(Ui& ui, float x, float y, std::string_view text, Rgba8 colour, float right,
                       std::string_view hover_key);
Rect label_with_hover(Ui& ui, float x, float y, std::string_view text, Rgba8 colour, float right,
                      std::string_view key);
// One line ending at x + 1, shortened when it would reach left of `left_limit`.
FittedLabel paint_fitted_text(Ui& ui, float x, float y, std::string_view text, Rgba8 colour,
                              float left_limit);
// A hover-only area showing `hover` as a tooltip; its response (hovered while the tip is the pointer's).
Response full_text_hover(Ui& ui, Rect r, std::string_view key, std::string_view hover);
void text_hover(Ui& ui, Rect r, std::string_view key_a, std::string_view key_b, std::uint64_t key_n,
                std::string_view hover);
// Paragraphs wrapped to max(right - x, 1), reflowed first unless the interface language is English; the
// number of rows painted.
std::size_t wrapped_text(Ui& ui, float x, float y, std::string_view text, Rgba8 colour, float right,
                         float line_height);

// Ctrl+C while the widget is focused copies `text`; a right click (or Shift+F10) asks for its copy menu.
void copyable_text(Context& ctx, const Response& r, std::string_view text);
std::optional<Vec2> copy_menu_position(Context& ctx, Id widget);

void etched_separator(Painter& p, float x, float y, float width);
// Only in the "luna" header style.
void paint_header_edge(Painter& p, float x_from, float x_to, float y, bool hot);
void paint_column_divider(Painter& p, float x, float top, float bottom, Rgba8 colour);
void focus_ring_if_focused(Ui& ui, const Response& r, Rect rect);

}  // namespace kzo::ui
