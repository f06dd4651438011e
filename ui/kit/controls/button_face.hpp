#pragma once
// Button faces in the theme's button style: the colour choice (callers take the text colour from it), the
// painter, and the gradient stops of the glossy styles, which check boxes and radio buttons share.

#include <array>
#include <cstdint>

#include "ui/core/painter.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/theme/palette.hpp"

namespace kzo::ui {

enum class WidgetState : std::uint8_t { Normal, Hot, Pressed, Open, Disabled };
enum class ButtonKind : std::uint8_t { Normal, Default, Disabled, Accent };
// Plain: push buttons; compact: radius capped by the height; menu: the theme's general radius.
enum class ButtonShape : std::uint8_t { Plain, Compact, Menu };
// The indices of the theme's "button" control texts.
enum class ButtonStyle : std::uint8_t { Fluent, Breeze, Luna, Aero, Aqua };

struct ButtonColours {
    Rgba8 fill, border, bottom, text;
    friend bool operator==(const ButtonColours&, const ButtonColours&) = default;
};

ButtonStyle current_button_style();
ButtonColours button_fill_colour(ButtonKind kind, WidgetState state, const theme::Palette& palette,
                                 ButtonStyle style);
// Paints the face in the current theme and returns its corner radius (focus rings inset by it).
float paint_button_face(Painter& p, Rect r, ButtonKind kind, WidgetState state, const ButtonColours& colours,
                        ButtonShape shape);
// Variant 0 luna, 1 aero, 2 aqua.
std::array<GradientStop, 4> button_gradient(int variant, Rgba8 fill, Rgba8 gloss);

}  // namespace kzo::ui
