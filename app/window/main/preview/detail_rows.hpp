#pragma once
// The preview's rows of a label and a value: one layout per view (side by side, or each value under its
// label), values that can be copied, and values that report a problem in the error colour.

#include <span>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

struct RowLayout {
    bool side_by_side = false;
    float value_x = 0, left = 0, right = 0;
};
enum class RowKind : std::uint8_t { Plain, Copyable, Warning };

float widest_label(Context& ctx, std::span<const std::string_view> labels);
// Side by side when the widest translated label takes at most 0.45 of the width and leaves 110 points.
RowLayout decide_row_layout(Context& ctx, std::span<const std::string_view> labels, float left, float right);
RowLayout decide_row_layout_for_width(float widest, float left, float right);
// Draws one row from `y`; the next row's top.
float show_detail_row(Ui& ui, const RowLayout& layout, float y, std::string_view label,
                      std::string_view value, RowKind kind, std::string_view key);

}  // namespace kzo::window
