#pragma once
// Two small helpers for dialog headings and check-box captions: a translated heading that ends where the
// English one would, so headings of several pages line up the same in every language; and a caption area
// beside a check box whose click flips the box as a click on the box would.

#include <string_view>

#include "ui/core/context.hpp"
#include "ui/core/text/text.hpp"

namespace kzo::ui {

// Paints translate(text) in `font` and the theme's text colour with its baseline reference at y. A
// translation differing from the English text starts at x + width(English) - width(translation).
void aligned_title(Ui& ui, Painter& p, const FontId& font, float x, float y, std::string_view text);

// The rectangle (mirrored in right-to-left layout) is clickable under an id made of the ui's, "caption" and
// `key`; a click, also one asked for by assistive technology, flips `value`.
Response caption_toggle(Ui& ui, Rect rect, std::string_view key, bool& value);

}  // namespace kzo::ui
