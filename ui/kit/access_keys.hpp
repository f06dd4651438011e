#pragma once
// Access letters in captions, the two keyboard flags (underlines shown; keyboard in use in a window), where
// the underline goes, Alt plus a letter, and the focus ring.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/core/context.hpp"
#include "ui/core/painter.hpp"
#include "ui/core/text/text.hpp"

namespace kzo::ui {

struct AccessKeyText {
    std::string plain;                 // the marks removed
    std::optional<std::size_t> index;  // the marked letter, in characters of `plain`
};
// Menu grammar: "&&" is a literal "&", "&" marks the next character (the last mark counts), a lone "&" at
// the very end stays and marks nothing.
AccessKeyText parse_access_key(std::string_view caption);
// The marked letter in lower case (the full mapping: possibly more than one character).
std::optional<std::string> access_key_of(std::string_view caption);

// Once Alt has been pressed, underlines stay for the rest of the run, in every window.
void show_keyboard_cues(Context& ctx);
// The palette's "access-keys-always", else whether Alt was used so far.
bool keyboard_cues_shown(Context& ctx);
// Shows the cues when Alt (without Ctrl) is held or was used in this frame of the current window.
void update_keyboard_cues(Context& ctx);
// The current window's flag: on with a navigation key, off with a pointer press in a frame without one.
bool keyboard_in_use(Context& ctx);
// Alt plus the letter in this frame's input of the current window, removed from it when found.
bool take_access_key(Context& ctx, std::string_view letter);
// The keyboard-focus mark in the theme's focus style, drawn only while the keyboard is in use.
void paint_focus_ring(Context& ctx, Painter& p, Rect r, float radius);

// The horizontal extent (x0, x1, both inclusive, pt) of the character at `letter_index` (counted in
// characters) of a one-line text whose left edge is at x. `rtl`: whether the interface is laid out right
// to left; the text is then laid out as a right-to-left paragraph and the letter found among its glyphs.
std::pair<float, float> access_letter_span(Context& ctx, const FontId& font, std::string_view text,
                                           std::size_t letter_index, float x, bool rtl);
// The same in the active interface language's direction.
std::pair<float, float> access_letter_span(Context& ctx, const FontId& font, std::string_view text,
                                           std::size_t letter_index, float x);

}  // namespace kzo::ui
