/*
 * Chooses the colours of a button face and paints it in the theme's button style. Callers get
 * colours from button_fill_colour, which uses the palette and style handed to it, and pass them to
 * paint_button_face, which reads the style from the active theme; the two have to agree. The face
 * then goes to a flat or a glossy painter, and the corner radius comes back to the caller.
 */
#include "ui/kit/controls/button_face.hpp"

#include <algorithm>
#include <cmath>

#include "ui/theme/colour_maths.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using theme::Role;

struct AccentChoice {
    Rgba8 fill, bottom, text;
};

// While pressed, the bottom colour equals the fill, so the line along the lower edge of a flat
// accent face disappears.
AccentChoice accent_colours(WidgetState state, const theme::Palette& pal) {
    const bool pressed = state == WidgetState::Pressed;
    const Rgba8 fill = pressed                     ? pal[Role::ButtonAccentPressed]
                       : state == WidgetState::Hot ? pal[Role::ButtonAccentHot]
                                                   : pal[Role::ButtonAccent];
    return {fill, pressed ? fill : pal[Role::ButtonAccentBottom],
            pressed ? pal[Role::ButtonAccentTextPressed] : pal[Role::ButtonAccentText]};
}

// Only the plain shape lets the style decide. A compact face takes a third of its height when that
// is smaller: with a theme radius of 4 and a height of 10, floor(10 / 3) gives 3.
float face_radius(Rect r, ButtonShape shape, ButtonStyle style) {
    const float radius = theme::theme_size(theme::Size::Radius);
    switch (shape) {
        case ButtonShape::Menu:
            return radius;
        case ButtonShape::Compact: {
            const float third = std::floor(r.height() / 3);
            return std::isnan(third) ? radius : std::min(radius, third);
        }
        case ButtonShape::Plain:
            break;
    }
    switch (style) {
        case ButtonStyle::Luna:
        case ButtonStyle::Aero:
            return theme::theme_size(theme::Size::RadiusButton);
        case ButtonStyle::Aqua:
            // Half the height gives fully round ends; a height of 23 gives 11.
            return std::floor(r.height() / 2);
        default:
            return radius;
    }
}

// Converting NaN or a float outside the byte range to a byte is undefined, hence the NaN test and
// the clamp.
Radii radii_of(float r) {
    const float v = std::isnan(r) ? 0 : std::clamp(std::round(r), 0.0f, 255.0f);
    return Radii::all(static_cast<std::uint8_t>(v));
}

void paint_flat(Painter& p, Rect r, float radius, const ButtonColours& c, ButtonShape shape) {
    const float border = theme::theme_size(theme::Size::Border);
    p.rect(r, radii_of(radius), c.fill);
    p.rect_stroke(r, radii_of(radius), Stroke{border, c.border}, StrokeKind::Inside);
    if (shape == ButtonShape::Compact && r.height() < 14) return;
    // Insets the bottom line at both ends. A plain face from x = 10 to 90 gets it from 13 to 87,
    // painted over the lower border.
    const float m = shape == ButtonShape::Compact ? radius : 3;
    fill_rect_snapped(p, {{r.min.x + m, r.max.y - 1}, {r.max.x - m, r.max.y}}, c.bottom);
}

void paint_glossy(Painter& p, Rect r, float radius, ButtonKind kind, WidgetState state,
                  const ButtonColours& c, ButtonStyle style) {
    const auto& pal = theme::active_palette();
    const float border = theme::theme_size(theme::Size::Border);
    const int variant = style == ButtonStyle::Luna ? 0 : style == ButtonStyle::Aero ? 1 : 2;
    const auto stops = button_gradient(variant, c.fill, pal[Role::Gloss]);
    paint_gradient_rect(p, r, radius, radius, stops);
    Rgba8 outer = c.border;
    if (style == ButtonStyle::Luna) {
        // Luna has a second ring, 2 points wide, inside the border. Hot wins over the default
        // button; a default button at rest moves its own border colour to the ring and takes the
        // ordinary border outside. A ring colour with zero alpha paints nothing.
        Rgba8 ring = kTransparent;
        if (state == WidgetState::Hot) {
            ring = pal[Role::ButtonGlow];
        } else if (kind == ButtonKind::Default && state != WidgetState::Pressed &&
                   state != WidgetState::Disabled) {
            ring = c.border;
            outer = pal[Role::ButtonBorder];
        }
        if (ring.a != 0) {
            p.rect_stroke(r.shrunk(border), radii_of(std::max(radius - border, 0.0f)), Stroke{2, ring},
                          StrokeKind::Inside);
        }
    }
    p.rect_stroke(r, radii_of(radius), Stroke{border, outer}, StrokeKind::Inside);
}

}  // namespace

ButtonStyle current_button_style() {
    const std::uint8_t s = theme::theme_control(theme::Control::Button);
    // An index past Aqua, such as 5, becomes Fluent instead of an enum value that no case handles.
    return s <= static_cast<std::uint8_t>(ButtonStyle::Aqua) ? static_cast<ButtonStyle>(s)
                                                             : ButtonStyle::Fluent;
}

// Outside the accent colours, the kind picks border and bottom and the state picks fill and text.
// Later steps overwrite earlier ones, so their order counts.
ButtonColours button_fill_colour(ButtonKind kind, WidgetState state, const theme::Palette& pal,
                                 ButtonStyle style) {
    if (kind == ButtonKind::Accent || (kind == ButtonKind::Default && style == ButtonStyle::Aqua)) {
        const auto a = accent_colours(state, pal);
        const Rgba8 border = kind == ButtonKind::Accent ? a.fill : theme::shift_lightness(a.fill, -0.12f);
        return {a.fill, border, a.bottom, a.text};
    }
    ButtonColours c;
    switch (kind) {
        case ButtonKind::Default:
            c.border = pal[Role::ButtonDefaultBorder];
            c.bottom = pal[Role::ButtonDefaultBottom];
            break;
        case ButtonKind::Disabled:
            c.border = c.bottom = pal[Role::ButtonDisabledBorder];
            break;
        default:
            c.border = pal[Role::ButtonBorder];
            c.bottom = pal[Role::ButtonBottom];
    }
    const bool active = state == WidgetState::Hot || state == WidgetState::Pressed;
    if (active && (style == ButtonStyle::Breeze || style == ButtonStyle::Aero)) {
        c.border = c.bottom = pal[Role::Accent];
    }
    switch (state) {
        case WidgetState::Disabled:
            c.fill = pal[Role::ButtonDisabled];
            c.text = pal[Role::TextDisabled];
            break;
        case WidgetState::Pressed:
            c.fill = pal[Role::ButtonPressed];
            c.text = pal[Role::ButtonTextPressed];
            // Has to follow the kind and accent choices above, since it copies the border they
            // settled on: a pressed Breeze button ends with Accent in both.
            c.bottom = c.border;
            break;
        case WidgetState::Hot:
            c.fill = pal[Role::ButtonHot];
            c.text = pal[Role::ButtonText];
            break;
        default:
            c.fill = pal[Role::Button];
            c.text = pal[Role::ButtonText];
    }
    return c;
}

float paint_button_face(Painter& p, Rect r, ButtonKind kind, WidgetState state, const ButtonColours& colours,
                        ButtonShape shape) {
    const ButtonStyle style = current_button_style();
    const float radius = face_radius(r, shape, style);
    if (style == ButtonStyle::Fluent || style == ButtonStyle::Breeze) {
        paint_flat(p, r, radius, colours, shape);
    } else {
        paint_glossy(p, r, radius, kind, state, colours, style);
    }
    return radius;
}

// Positions run from 0 to 1. In variants 1 and 2, two stops at 0.5 make a hard edge halfway
// instead of a fade, so their order in the array matters.
std::array<GradientStop, 4> button_gradient(int variant, Rgba8 fill, Rgba8 gloss) {
    auto mix = [&](float t) { return theme::mix_colours(fill, gloss, t); };
    switch (variant) {
        case 0:
            return {{{0, gloss}, {0.45f, mix(0.92f)}, {0.86f, mix(0.55f)}, {1, fill}}};
        case 1:
            return {{{0, mix(0.75f)}, {0.5f, mix(0.5f)}, {0.5f, mix(0.25f)}, {1, fill}}};
        default:
            return {{{0, mix(0.85f)}, {0.5f, mix(0.4f)}, {0.5f, fill}, {1, mix(0.45f)}}};
    }
}

}  // namespace kzo::ui
