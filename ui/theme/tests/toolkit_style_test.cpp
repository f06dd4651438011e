/*
 * Checks how toolkit_styles turns a resolved theme into a light and a dark toolkit style. The
 * first test pins the classic theme's values as hex text; the second changes a copy of a built-in
 * theme and looks for the change in the style. A style comes from the theme passed in, so a
 * changed theme needs a new call.
 */
#include "ui/theme/toolkit_style.hpp"

#include <gtest/gtest.h>

#include "ui/theme/builtin_themes.hpp"

namespace kzo::ui::theme {
namespace {

TEST(ToolkitStyle, ComesFromTheToolkitKeysOfEachVariant) {
    const ToolkitStyles s = toolkit_styles(classic_theme());
    struct Case {
        const ToolkitStyle& style;
        bool dark;
        std::string_view panel, window, window_border, text, selection_text, extreme, faint, widget,
            widget_border;
    };
    // Eight digits appear where the alpha is not full, as in #05050500; opaque colours give six.
    const Case cases[] = {
        {s.light, false, "#f0f0f0", "#f9f9f9", "#e5e5e5", "#000000", "#ffffff", "#ffffff", "#05050500",
         "#e6e6e6", "#00000000"},
        {s.dark, true, "#2b2b2b", "#2b2b2b", "#1a1a1a", "#f0f0f0", "#f0f0f0", "#1a1a1a", "#3e3e3e", "#3a3a3a",
         "#6a6a6a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.style.dark, c.dark);
        EXPECT_EQ(colour_hex(c.style.panel), c.panel);
        EXPECT_EQ(colour_hex(c.style.window), c.window);
        EXPECT_EQ(colour_hex(c.style.window_border), c.window_border);
        EXPECT_EQ(colour_hex(c.style.text), c.text);
        EXPECT_EQ(colour_hex(c.style.selection_text), c.selection_text);
        EXPECT_EQ(colour_hex(c.style.extreme), c.extreme);
        EXPECT_EQ(colour_hex(c.style.faint), c.faint);
        EXPECT_EQ(colour_hex(c.style.widget), c.widget);
        EXPECT_EQ(colour_hex(c.style.widget_border), c.widget_border);
        EXPECT_EQ(c.style.corner_radius, 2);
    }
    // The additive grey reaches the toolkit as its bytes, not as transparent.
    EXPECT_EQ(s.light.faint, (Colour{5, 5, 5, 0}));
    // Addresses are compared because pick must return the member itself, not a copy.
    EXPECT_EQ(&s.pick(true), &s.dark);
    EXPECT_EQ(&s.pick(false), &s.light);
}

TEST(ToolkitStyle, FollowsTheThemesRadiusAndDarkFlag) {
    ResolvedTheme t = *find_builtin_theme("adwaita");
    EXPECT_EQ(toolkit_styles(t).light.corner_radius, 6);
    // The style's dark flag follows the palette's own flag, not the variant it sits in, so a light
    // variant can come out dark.
    t.light.flag(Flag::Dark) = true;
    t.light[Role::ToolkitPanel] = Colour::opaque(1, 2, 3);
    const ToolkitStyle light = toolkit_styles(t).light;
    EXPECT_TRUE(light.dark);
    EXPECT_EQ(light.panel, Colour::opaque(1, 2, 3));
}

}  // namespace
}  // namespace kzo::ui::theme
