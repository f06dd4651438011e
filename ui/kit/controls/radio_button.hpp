#pragma once
// The radio button (the check box's geometry and styles, drawn as a circle) and the arrow keys of a group.
// The caller keeps which member is chosen and chooses a member when its response reports a click.

#include <optional>
#include <span>
#include <string_view>

#include "ui/core/context.hpp"

namespace kzo::ui {

Response radio_button(Ui& ui, float x, float y, bool chosen, std::string_view caption, bool enabled = true,
                      std::optional<float> right_limit = {});
// A radio button whose caption, when it does not fit, goes on over a second line (as wrapping_check_box);
// the lines taken, so the rows below can make room.
struct WrappedRadio {
    Response response;
    int lines = 1;
};
WrappedRadio wrapping_radio_button(Ui& ui, float x, float y, bool chosen, std::string_view caption,
                                   bool enabled = true, std::optional<float> right_limit = {});
// The member an arrow key chose in this frame, given every member's response in order; it takes the focus.
std::optional<std::size_t> radio_group_keys(Ui& ui, std::span<const Response> responses);

}  // namespace kzo::ui
