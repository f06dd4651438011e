/*
 * Checks the names of palette entries and the rules that turn a handful of seed colours into a
 * whole palette. Seeds go into derive(), which picks the light or dark variant from the background
 * and fills roles, ramps and flags; seeds_of() goes the other way and reads seeds back from a
 * palette. The expected colours are computed with the same mixing and contrast helpers, so a
 * changed weight in a rule has to be changed here too. Key lookups are tested in both directions,
 * since a key must lead back to the entry it came from.
 */
#include "ui/theme/palette.hpp"

#include <gtest/gtest.h>

#include <set>

#include "ui/theme/resolved_theme.hpp"

namespace kzo::ui::theme {
namespace {

// A text that does not parse makes value() throw, so a mistyped colour fails the test instead of
// passing as some default.
Colour hex(std::string_view text) {
    return parse_hex_colour(text).value();
}

// The header takes the surface colour and the selection is left unset, so derive() falls back to
// the accent for it. A test of a given selection has to set that seed itself.
Seeds seeds(std::string_view background, std::string_view surface, std::string_view text) {
    return {.background = hex(background),
            .surface = hex(surface),
            .header = hex(surface),
            .text = hex(text),
            .accent = hex("#0078d4"),
            .error = hex("#c42b1c"),
            .warning = hex("#9d5d00"),
            .success = hex("#0f7b0f")};
}

TEST(PaletteKeys, EveryKeyNamesItsOwnEntry) {
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < kRoleCount; ++i) {
        const Role r = static_cast<Role>(i);
        EXPECT_EQ(role_of_key(role_key(r)), r);
        // insert() reports false for a key already seen, which catches two roles that share one
        // name.
        EXPECT_TRUE(seen.insert(role_key(r)).second) << role_key(r);
    }
    struct Case {
        std::string_view key;
        std::optional<Role> want;
    };
    // Keys are matched exactly, including letter case and spaces. Ramp and flag names are not role
    // names: "segments.done" and "dark" give no role, just as "window" gives no flag below.
    const Case cases[] = {{"window", Role::Window},
                          {"header.sort-arrow", Role::HeaderSortArrow},
                          {"drop-target.edge", Role::DropTargetEdge},
                          {"toolkit.panel", Role::ToolkitPanel},
                          {"toolkit.widget.border", Role::ToolkitWidgetBorder},
                          {"Window", std::nullopt},
                          {"segments.done", std::nullopt},
                          {"dark", std::nullopt},
                          {"window ", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(role_of_key(c.key), c.want) << c.key;
    EXPECT_EQ(ramp_of_key("segments.start"), Ramp::SegmentsStart);
    EXPECT_EQ(flag_of_key("tree-chevrons"), Flag::TreeChevrons);
    EXPECT_EQ(flag_of_key("window"), std::nullopt);
}

TEST(Derive, DecidesTheVariantByTheBackground) {
    struct Case {
        std::string_view background, surface, text;
        bool dark;
    };
    // The last two backgrounds lie on either side of the switch. Black on #767676 has a contrast
    // of about 4.62 and white 4.54, so it counts as light; on #757575 it is 4.56 against 4.61, so
    // it counts as dark. Their text seed is black both times, which shows that the text does not
    // decide.
    const Case cases[] = {{"#242424", "#1e1e1e", "#ffffff", true},
                          {"#f0f0f0", "#ffffff", "#000000", false},
                          {"#767676", "#808080", "#000000", false},
                          {"#757575", "#808080", "#000000", true}};
    for (const Case& c : cases) {
        const Palette p = derive(seeds(c.background, c.surface, c.text));
        EXPECT_EQ(p.flag(Flag::Dark), c.dark) << c.background;
        EXPECT_EQ(p.flag(Flag::TreeChevrons), c.dark);
        EXPECT_FALSE(p.flag(Flag::FocusLineStraight));
        EXPECT_FALSE(p.flag(Flag::AccessKeysAlways));
    }
}

TEST(Derive, FillsEveryRoleButTheOnesLeftForThemesToSet) {
    // The comparison below works both ways: a role listed here that gains a colour fails, and so
    // does an unlisted role left with alpha 0. A new role that derive() does not fill has to be
    // added to this set.
    const std::set<Role> left_transparent{
        Role::ButtonGlow,           Role::ProgressConnections,   Role::CaptionButton,
        Role::CaptionInactive,      Role::CaptionButtonInactive, Role::CaptionCloseInactive,
        Role::CaptionGlyphInactive, Role::CaptionEdgeInactive};
    for (const Seeds& s : {seeds("#f0f0f0", "#ffffff", "#000000"), seeds("#242424", "#1e1e1e", "#ffffff")}) {
        const Palette p = derive(s);
        for (std::size_t i = 0; i < kRoleCount; ++i) {
            const Role r = static_cast<Role>(i);
            EXPECT_EQ(p[r].a == 0, left_transparent.contains(r)) << role_key(r);
        }
        for (const auto& ramp : p.ramps)
            for (Colour c : ramp) EXPECT_EQ(c.a, 255);
    }
}

TEST(Derive, ComputesTheTableFromTheSeeds) {
    const Seeds light = seeds("#f0f0f0", "#ffffff", "#000000");
    const Palette p = derive(light);
    // Derived roles build on this adjusted accent and not on the seed, so the expectations must
    // use it as well.
    const Colour a = ensure_contrast(light.accent, light.background, 3);
    const Colour button = mix_colours(light.surface, light.background, 0.15f);
    struct Case {
        Role role;
        Colour want;
    };
    const Case cases[] = {
        {Role::Window, light.background},
        {Role::Accent, a},
        {Role::Selection, a},  // no selection seed: the derived accent
        {Role::SelectionText, ink_for(a)},
        {Role::SelectionFocus, ensure_contrast(light.warning, a, 3)},
        {Role::Button, button},
        {Role::ButtonPressed, mix_colours(button, light.text, 0.03f)},
        {Role::EtchLight, mix_colours(light.background, kWhite, 0.8f)},
        {Role::ButtonAccentHot, shift_lightness(a, -0.036f)},
        {Role::FlagEdge, Colour{0, 0, 0, 0x28}},
        {Role::ListMarquee, with_alpha(a, 64)},
        {Role::CaptionHot, with_alpha(light.text, 16)},
        {Role::CaptionClose, hex("#c42b1c")},
        {Role::ChipTorrent, hex("#7e4fd0")},
        {Role::ToolkitPanel, light.background},
        {Role::ToolkitFaint, mix_colours(light.surface, light.text, 0.03f)},
    };
    for (const Case& c : cases) EXPECT_EQ(p[c.role], c.want) << role_key(c.role);
    EXPECT_EQ(p.ramp(Ramp::SegmentsDone)[0], shift_lightness(a, 0.12f));
    // The step is 0.012 per entry, so entry 12 is shifted by 0.08 - 0.144 = -0.064: the ramp
    // begins lighter than the error seed and ends darker.
    EXPECT_EQ(p.ramp(Ramp::SegmentsStart)[12], shift_lightness(light.error, 0.08f - 0.012f * 12));

    Seeds dark = seeds("#242424", "#1e1e1e", "#ffffff");
    // With a selection seed the role takes it unchanged, and the focus colour is measured against
    // it instead of the accent.
    dark.selection = hex("#2a4a6e");
    const Palette q = derive(dark);
    const Colour qa = ensure_contrast(dark.accent, dark.background, 3);
    // Dark buttons start from the background and go toward the text, while light ones start from
    // the surface and go toward the background. The hover of an accent button also turns round:
    // darker by 0.036 in light, lighter by 0.03 in dark.
    const Colour qbutton = mix_colours(dark.background, dark.text, 0.06f);
    EXPECT_EQ(q[Role::Selection], hex("#2a4a6e"));
    EXPECT_EQ(q[Role::SelectionFocus], ensure_contrast(dark.warning, hex("#2a4a6e"), 3));
    EXPECT_EQ(q[Role::Button], qbutton);
    EXPECT_EQ(q[Role::ButtonPressed], mix_colours(qbutton, dark.text, -0.02f));
    EXPECT_EQ(q[Role::EtchLight], mix_colours(dark.background, dark.text, 0.08f));
    EXPECT_EQ(q[Role::ButtonAccentHot], shift_lightness(qa, 0.03f));
    EXPECT_EQ(q[Role::FieldBorder], mix_colours(dark.surface, dark.text, 0.16f));
}

TEST(Derive, SeedsOfAPaletteReadTheirRoles) {
    const Palette& p = classic_theme().light;
    const Seeds s = seeds_of(p);
    EXPECT_EQ(s.background, p[Role::Window]);
    EXPECT_EQ(s.surface, p[Role::Field]);
    EXPECT_EQ(s.selection, p[Role::Selection]);
    // Works on a copy, so the values read from the palette stay as they were.
    Seeds t = s;
    EXPECT_TRUE(set_seed(t, "selection", kWhite));
    EXPECT_TRUE(set_seed(t, "background", kBlack));
    // "window" is the key of a role; the seed behind it is called "background". An unknown seed
    // name is reported by false.
    EXPECT_FALSE(set_seed(t, "window", kBlack));
    EXPECT_EQ(t.selection, kWhite);
    EXPECT_EQ(t.background, kBlack);
}

}  // namespace
}  // namespace kzo::ui::theme
