/*
 * Pins the values of the classic look, the base that the other themes start from, and the lookups
 * that turn theme-file keys into sizes, controls, styles and icon modes. Colours are compared as
 * hex text, so a failure prints in the notation theme files use.
 */
#include <gtest/gtest.h>

#include "ui/theme/resolved_theme.hpp"

namespace kzo::ui::theme {
namespace {

TEST(ClassicTheme, HoldsTheClassicLook) {
    const ResolvedTheme& t = classic_theme();
    EXPECT_EQ(t.id, "classic");
    EXPECT_EQ(t.name, "Classic");
    EXPECT_EQ(t.icon_set, std::nullopt);
    EXPECT_EQ(t.icons, IconMode::Color);
    // A default-made ControlStyles is the classic set, so adding a control must leave its default
    // at classic's style.
    EXPECT_EQ(t.controls, ControlStyles{});
    struct Case {
        Role role;
        std::string_view light, dark;
    };
    // Six digits mean opaque and eight carry alpha last, with the colour bytes written straight,
    // not premultiplied.
    const Case cases[] = {
        {Role::Window, "#f0f0f0", "#393939"},
        {Role::Accent, "#0078d4", "#60cdff"},
        {Role::FlagEdge, "#00000028", "#00000028"},
        {Role::ListDragGhost, "#606060a0", "#606060a0"},
        {Role::ToolbarHotBorder, "#cce8ff", "#00000000"},
        {Role::DropTargetEdge, "#8d8d8d", "#8d8d8d"},
        {Role::ToolkitPanel, "#f0f0f0", "#2b2b2b"},
        {Role::ToolkitFaint, "#05050500", "#3e3e3e"},
        {Role::ToolkitWidgetBorder, "#00000000", "#6a6a6a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colour_hex(t.light[c.role]), c.light) << role_key(c.role);
        EXPECT_EQ(colour_hex(t.dark[c.role]), c.dark) << role_key(c.role);
    }
    // The additive grey: alpha 0 with colour bytes, which no theme text can give.
    EXPECT_EQ(t.light[Role::ToolkitFaint], (Colour{5, 5, 5, 0}));
    // Ramps are spot-checked at single steps; index 12 is used below, so a ramp has at least 13
    // entries.
    EXPECT_EQ(colour_hex(t.light.ramp(Ramp::SegmentsMissing)[0]), "#fafafc");
    EXPECT_EQ(colour_hex(t.dark.ramp(Ramp::SegmentsMissing)[12]), "#48494b");
    EXPECT_EQ(colour_hex(t.dark.ramp(Ramp::SegmentsDone)[5]), "#1a3cb7");
    EXPECT_EQ(colour_hex(t.light.ramp(Ramp::SegmentsStart)[12]), "#f64f30");
    EXPECT_EQ(t.light.flags, (std::array<bool, 4>{false, false, false, false}));
    EXPECT_EQ(t.dark.flags, (std::array<bool, 4>{true, true, true, true}));
}

TEST(ClassicTheme, SizesAndControlsByKey) {
    const ThemeSizes& s = classic_theme().sizes;
    struct Case {
        std::string_view key;
        float want;
    };
    const Case cases[] = {{"radius", 3},          {"radius.toolkit", 2},       {"chevron.width", 1.2f},
                          {"font.dialog", 11},    {"font.code", 22},           {"list.header", 24},
                          {"tooltip.width", 320}, {"tooltip.margin-bottom", 7}};
    // An unknown key makes value() throw, which fails the test.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(s[size_of_key(c.key).value()], c.want) << c.key;
    // Each size's key must lead back to the same size, which also rules out two sizes sharing one
    // key.
    for (std::size_t i = 0; i < kSizeCount; ++i)
        EXPECT_EQ(size_of_key(size_key(static_cast<Size>(i))), static_cast<Size>(i));
    EXPECT_EQ(size_of_key("radius.Toolkit"), std::nullopt);

    struct Style {
        std::string_view control, style;
        std::optional<std::uint8_t> want;
    };
    const Style styles[] = {
        {"header", "luna", 1},          {"ui-font", "tahoma", 1}, {"field-focus", "ring", 2},
        {"scroll", "overlay", 0},       {"progress", "gloss", 3}, {"button", "aqua", 4},
        {"check", "aqua", 6},           {"caption", "metro", 1},  {"check", "metro", std::nullopt},
        {"focus", "Ring", std::nullopt}};
    // Style names are looked up per control: "aqua" is 4 for a button but 6 for a check, and
    // "metro" is a caption style yet unknown to check. Case counts, so "Ring" finds nothing.
    for (const Style& c : styles)
        EXPECT_EQ(control_style_of(control_of_key(c.control).value(), c.style), c.want) << c.control;
    EXPECT_EQ(icon_mode_of("colour"), IconMode::Color);
    EXPECT_EQ(icon_mode_of("accent"), IconMode::Accent);
    EXPECT_EQ(icon_mode_of("Mono"), std::nullopt);
}

}  // namespace
}  // namespace kzo::ui::theme
