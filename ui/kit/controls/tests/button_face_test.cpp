// Button faces: which palette colours each style, kind and state takes, and the radius and lines painted.

#include "ui/kit/controls/button_face.hpp"

#include <gtest/gtest.h>

#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/colour_maths.hpp"

namespace kzo::ui {
namespace {

using kit_testing::shapes_of;
using kit_testing::ThemeScope;
using testing::Harness;
using theme::Role;

// Compares button colours, painted shapes and gradient stops with tables of expected results. The
// colour cases ask button_fill_colour directly and look up the expected roles in the same palette,
// so they name roles and not colour values. The painting cases go through paint, which puts a
// changed theme in force, draws one face in a harness without a GPU and sorts the recorded shapes
// into counts. The gradient cases read the four stops button_gradient returns, with no painting at
// all.
TEST(ButtonFace, ColoursByStyleKindAndState) {
    const theme::Palette& pal = theme::classic_theme().light;
    // Aqua's default button has no palette role for its border: the expected edge is the accent
    // fill made darker by 0.12 in lightness.
    const Rgba8 accent_edge = theme::shift_lightness(pal[Role::ButtonAccent], -0.12f);
    struct Case {
        ButtonStyle style;
        ButtonKind kind;
        WidgetState state;
        Role fill, bottom, text;
        std::optional<Role> border;  // none: accent_edge
    } cases[] = {
        {ButtonStyle::Aqua, ButtonKind::Default, WidgetState::Normal, Role::ButtonAccent,
         Role::ButtonAccentBottom, Role::ButtonAccentText, std::nullopt},
        {ButtonStyle::Fluent, ButtonKind::Default, WidgetState::Normal, Role::Button,
         Role::ButtonDefaultBottom, Role::ButtonText, Role::ButtonDefaultBorder},
        {ButtonStyle::Breeze, ButtonKind::Normal, WidgetState::Hot, Role::ButtonHot, Role::Accent,
         Role::ButtonText, Role::Accent},
        {ButtonStyle::Aero, ButtonKind::Default, WidgetState::Pressed, Role::ButtonPressed, Role::Accent,
         Role::ButtonTextPressed, Role::Accent},
        {ButtonStyle::Luna, ButtonKind::Normal, WidgetState::Hot, Role::ButtonHot, Role::ButtonBottom,
         Role::ButtonText, Role::ButtonBorder},
        {ButtonStyle::Fluent, ButtonKind::Normal, WidgetState::Pressed, Role::ButtonPressed,
         Role::ButtonBorder, Role::ButtonTextPressed, Role::ButtonBorder},
        {ButtonStyle::Fluent, ButtonKind::Accent, WidgetState::Pressed, Role::ButtonAccentPressed,
         Role::ButtonAccentPressed, Role::ButtonAccentTextPressed, Role::ButtonAccentPressed},
        {ButtonStyle::Luna, ButtonKind::Disabled, WidgetState::Disabled, Role::ButtonDisabled,
         Role::ButtonDisabledBorder, Role::TextDisabled, Role::ButtonDisabledBorder},
    };
    // The loop variable must stay a reference: the case number in a failure message is this
    // element's address minus the start of the array, counted from 0.
    for (const auto& c : cases) {
        const ButtonColours got = button_fill_colour(c.kind, c.state, pal, c.style);
        const int line = static_cast<int>(&c - cases);
        EXPECT_EQ(got.fill, pal[c.fill]) << line;
        EXPECT_EQ(got.bottom, pal[c.bottom]) << line;
        EXPECT_EQ(got.text, pal[c.text]) << line;
        EXPECT_EQ(got.border, c.border ? pal[*c.border] : accent_edge) << line;
    }
}

// What one painted face left behind. The radius is the painter's own return value; the rest is
// counted from the recorded shapes.
struct Painted {
    float radius = 0;
    int bottom_lines = 0;
    // Holds a real position only when bottom_lines is above 0; otherwise it keeps its 0.
    float bottom_left = 0;
    int rings = 0;  // 2-point outlines
    int gradients = 0;
};

// Paints a Normal-kind button once under the given style. The theme scope has to be open before
// the frame runs, because the palette and the current style are read from the active theme inside
// it.
Painted paint(std::string_view style, Rect r, ButtonShape shape, WidgetState state,
              Rgba8 glow = kTransparent) {
    theme::ResolvedTheme t = kit_testing::classic_with(theme::Control::Button, style);
    t.sizes[theme::Size::Radius] = 6;
    t.light[Role::ButtonGlow] = glow;
    ThemeScope scope(t);
    Harness h({.gpu = false});
    Painted out;
    h.run([&](Ui& ui) {
        Painter p = ui.painter();
        const auto colours =
            button_fill_colour(ButtonKind::Normal, state, theme::active_palette(), current_button_style());
        out.radius = paint_button_face(p, r, ButtonKind::Normal, state, colours, shape);
    });
    for (const auto& m : shapes_of<Shape::MeshS>(h.ctx())) {
        const auto& v = m.mesh->vertices;
        // The bottom line is known by its shape: a four-cornered mesh whose first corner lies one
        // point above the lower edge, so y is 20 for a face 21 high. Any other mesh counts as a
        // gradient.
        if (v.size() == 4 && v[0].pos.y == r.max.y - 1) {
            ++out.bottom_lines;
            out.bottom_left = v[0].pos.x;
        } else {
            ++out.gradients;
        }
    }
    // Adds 1 for a stroke exactly 2 wide and 0 for others, so a border of another width is not
    // taken for a glow ring.
    for (const auto& s : shapes_of<Shape::RectStroke>(h.ctx())) out.rings += s.stroke.width == 2;
    return out;
}

TEST(ButtonFace, RadiusBottomLineAndGlow) {
    // The heights drive the compact radius: a third of 30 is 10, so the theme's 6 wins, while a
    // third of 12 is 4 and replaces it.
    const Rect tall{{0, 0}, {80, 30}}, low{{0, 0}, {80, 12}}, push{{0, 0}, {75, 21}};
    struct Case {
        const char* style;
        Rect r;
        ButtonShape shape;
        WidgetState state;
        Rgba8 glow;
        float radius;
        int bottom_lines;
        // Fluent's line starts at 6, the full radius, and breeze's at 3, half of it.
        float bottom_left;
        int rings;
    } cases[] = {
        {"fluent", tall, ButtonShape::Compact, WidgetState::Normal, kTransparent, 6, 1, 6, 0},  // min(6, 10)
        {"fluent", low, ButtonShape::Compact, WidgetState::Normal, kTransparent, 4, 0, 0,
         0},  // under 14: none
        {"breeze", push, ButtonShape::Plain, WidgetState::Normal, kTransparent, 6, 1, 3, 0},
        {"aqua", push, ButtonShape::Plain, WidgetState::Normal, kTransparent, 10, 0, 0,
         0},  // pill: floor(21 / 2)
        {"luna", push, ButtonShape::Plain, WidgetState::Hot, kTransparent, -1, 0, 0, 0},  // no glow ring
        {"luna", push, ButtonShape::Plain, WidgetState::Hot, kWhite, -1, 0, 0, 1},
        {"aero", push, ButtonShape::Menu, WidgetState::Normal, kTransparent, 6, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Painted got = paint(c.style, c.r, c.shape, c.state, c.glow);
        const int line = static_cast<int>(&c - cases);
        // A radius of -1 in the table means the case makes no claim about it.
        if (c.radius >= 0) {
            EXPECT_EQ(got.radius, c.radius) << line;
        }
        EXPECT_EQ(got.bottom_lines, c.bottom_lines) << line;
        if (c.bottom_lines > 0) {
            EXPECT_EQ(got.bottom_left, c.bottom_left) << line;
        }
        EXPECT_EQ(got.rings, c.rings) << line;
        // The style is a C string, so it is wrapped to compare the text and not the pointers.
        const bool glossy = std::string_view(c.style) != "fluent" && std::string_view(c.style) != "breeze";
        EXPECT_EQ(got.gradients, glossy ? 1 : 0) << line;
    }
}

// Variant 0 runs from the gloss at the top to the plain fill at the bottom, with its two inner
// stops apart, so it has no hard edge.
TEST(ButtonFace, GlossyStopsSplitAeroAndAqua) {
    const Rgba8 fill = Rgba8::opaque(40, 80, 160), gloss = kWhite;
    const auto luna = button_gradient(0, fill, gloss);
    EXPECT_EQ(luna[0].colour, gloss);
    EXPECT_EQ(luna[3].colour, fill);
    EXPECT_FLOAT_EQ(luna[1].position, 0.45f);
    EXPECT_FLOAT_EQ(luna[2].position, 0.86f);
    for (int variant : {1, 2}) {
        const auto s = button_gradient(variant, fill, gloss);
        EXPECT_EQ(s[1].position, 0.5f);
        EXPECT_EQ(s[2].position, 0.5f) << "a hard edge at the middle";
        // Two stops at one position make a visible edge only if their colours differ.
        EXPECT_NE(s[1].colour, s[2].colour);
    }
    EXPECT_EQ(button_gradient(2, fill, gloss)[2].colour, fill);
    EXPECT_EQ(button_gradient(2, fill, gloss)[3].colour, theme::mix_colours(fill, gloss, 0.45f))
        << "aqua's lower half lightens towards the bottom";
}

}  // namespace
}  // namespace kzo::ui
