#pragma once
// Whole-number entry: the number box (a themed text box taking digits only, stepping with the arrow and
// page keys, settling into its range when it loses the focus, outlined in the error colour while its text
// is no valid value) and the spin box (the same field with up and down arrow buttons). The value lives in
// the caller's text. Values are unsigned 64-bit; a range whose min lies above its max is read as max = min.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/context.hpp"

namespace kzo::ui {

// Digits after at most one leading "+", fitting 64 bits; none otherwise.
std::optional<std::uint64_t> parse_number_digits(std::string_view text);
// Valid: parsed and inside min..max.
bool number_text_valid(std::string_view text, std::uint64_t min, std::uint64_t max);
// The settling parse: anything unparsable gives min, the rest is clamped to min..max.
std::uint64_t parse_int_text(std::string_view text, std::uint64_t min, std::uint64_t max);

// While the widget has the focus, the chosen keys stay with it instead of moving the focus.
void lock_focus_keys(Context& ctx, const Response& r, bool horizontal, bool vertical, bool escape);
// The error outline of a field whose text is no valid value.
void paint_number_focus(Painter& p, Rect r);

// What a box does with its text when it loses the focus: settle it into the range, or keep the digits as
// typed for a dialog whose own check refuses a value out of range with its message.
enum class Settle { IntoRange, AsTyped };

Response number_edit(Ui& ui, Rect r, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled,
                     Settle settle = Settle::IntoRange);
Response number_box(Ui& ui, Rect r, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled);
// `salt` keeps the arrow ids of boxes apart.
Response spin_box(Ui& ui, Rect r, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled,
                  std::string_view salt, Settle settle = Settle::IntoRange);
// The two arrow buttons in `r` (upper "Increase", lower "Decrease"): +1, -1 or 0, repeating while held.
int spin_buttons(Ui& ui, Rect r, bool enabled, std::string_view salt);

}  // namespace kzo::ui
