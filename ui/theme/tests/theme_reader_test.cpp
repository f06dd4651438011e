/*
 * Feeds JSON tables to apply_theme_table on top of the classic theme and compares the resulting
 * theme and notes. Bad entries must leave a note and the theme as it was; good ones must land in
 * the right variant. The contrast rules and the shared colors table both come before the light and
 * dark tables, so the more specific entry wins wherever it stands in the text. Two further tests
 * run apply_high_contrast by itself and feed the reader randomly damaged tables.
 */
#include "ui/theme/theme_reader.hpp"

#include <gtest/gtest.h>

#include "json/reader.hpp"

namespace kzo::ui::theme {
namespace {

// For literals known to be well formed: value() offers no fallback colour for a bad one.
Colour hex(std::string_view text) {
    return parse_hex_colour(text).value();
}

// The theme that a table gives on top of classic, and its notes.
std::pair<ResolvedTheme, Notes> read(std::string_view json_text) {
    ResolvedTheme theme = classic_theme();
    Notes notes;
    apply_theme_table(json::parse(json_text).value(), theme, notes);
    return {theme, notes};
}

TEST(ThemeReader, NotesEachBadEntryAndSkipsIt) {
    struct Case {
        std::string_view table;
        Notes notes;
    };
    // The value is judged before the key: windw with 5 or true is reported as not a colour, and
    // the unknown key is named only once the value is a good colour. A bad entry in colors gives
    // its note twice, as that table is read into both variants. Notes must match in number and
    // order, not just in content.
    const Case cases[] = {
        {R"({"seeds": 3})", {"seeds: not a table"}},
        {R"({"seeds": {"accent": "blue"}})", {R"(seeds.accent: "blue" is not a colour)"}},
        {R"({"seeds": {"window": "#ffffff"}})", {"seeds.window: not a seed"}},
        {R"({"seeds": {"windw": 5}})", {"seeds.windw: 5 is not a colour"}},
        {R"({"light": []})", {"light: not a table"}},
        {R"({"light": {"window": "#abc"}})",
         {R"(light.window: "#abc" is not a colour (#rrggbb or #rrggbbaa))"}},
        {R"({"light": {"windw": "#ffffff"}})", {"light.windw: not a colour role"}},
        {R"({"light": {"windw": true}})", {"light.windw: true is not a colour (#rrggbb or #rrggbbaa)"}},
        {R"({"dark": {"dark": "yes"}})", {"dark.dark: true or false"}},
        {R"({"light": {"segments.done": ["#ffffff", "#000000"]}})",
         {"light.segments.done: one colour or a list of 13 colours"}},
        {R"({"colors": {"text": 1}})",
         {"colors.text: 1 is not a colour (#rrggbb or #rrggbbaa)",
          "colors.text: 1 is not a colour (#rrggbb or #rrggbbaa)"}},
        {R"({"sizes": {"radius": 500}})", {"sizes.radius: 500 is not a size"}},
        {R"({"sizes": {"radius": "3"}})", {R"(sizes.radius: "3" is not a size)"}},
        {R"({"sizes": {"radius": -1}})", {"sizes.radius: -1 is not a size"}},
        {R"({"sizes": {"radios": 3}})", {"sizes.radios: not a size"}},
        {R"({"sizes": []})", {"sizes: not a table"}},
        {R"({"controls": "flat"})", {"controls: not a table"}},
        {R"({"controls": {"check": "metro"}})", {R"(controls.check: "metro" is not a style of it)"}},
        {R"({"controls": {"knob": "flat", "scroll": 1}})",
         {R"(controls.knob: "flat" is not a style of it)", "controls.scroll: 1 is not a style of it"}},
        {R"({"icons": "grey"})", {R"(icons: "grey" is not color, mono or accent)"}},
        {R"({"icon-set": ["metro"]})", {"icon-set: a set's name"}},
        {R"({"contrast": "higher"})", {R"(contrast: "normal" or "high")"}},
        {R"({"contrast": 1})", {R"(contrast: "normal" or "high")"}},
        {R"({"colour": {}})", {"colour: not a theme key"}},
        {R"({"name": 1, "inherits": "x", "icon-mono": 3})", {}},
    };
    for (const Case& c : cases) {
        const auto [theme, notes] = read(c.table);
        EXPECT_EQ(notes, c.notes) << c.table;
        // The row without notes covers keys that pass silently even with odd values, such as a
        // number for name; its theme is not compared.
        if (c.notes.empty()) continue;
        // A bad entry changes nothing.
        EXPECT_EQ(theme, classic_theme()) << c.table;
    }
}

TEST(ThemeReader, SetsRolesRampsFlagsSizesControlsAndIcons) {
    const auto [t, notes] = read(R"({
        "light": {"window": "#102030", "segments.done": "#ff0000", "access-keys-always": true},
        "dark": {"segments.start": ["#000001", "#000002", "#000003", "#000004", "#000005", "#000006",
                                    "#000007", "#000008", "#000009", "#00000a", "#00000b", "#00000c", "#00000d"]},
        "sizes": {"radius": 0, "tooltip.width": 400, "chevron.width": 1.5},
        "controls": {"caption": "aqua", "header": "luna"},
        "icons": "accent", "icon-set": "mine"})");
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(t.light[Role::Window], hex("#102030"));
    // The same role in the other variant must stay as it was in classic.
    EXPECT_EQ(t.dark[Role::Window], classic_theme().dark[Role::Window]);
    // A single colour fills the whole ramp, while a list sets its 13 steps in order, so index 12
    // below holds the last colour given.
    for (Colour c : t.light.ramp(Ramp::SegmentsDone)) EXPECT_EQ(c, hex("#ff0000"));
    EXPECT_EQ(t.dark.ramp(Ramp::SegmentsStart)[12], hex("#00000d"));
    EXPECT_TRUE(t.light.flag(Flag::AccessKeysAlways));
    EXPECT_EQ(t.sizes[Size::Radius], 0);
    EXPECT_EQ(t.sizes[Size::TooltipWidth], 400);
    EXPECT_EQ(t.sizes[Size::ChevronWidth], 1.5f);
    // A style is held as a number, here 6 for aqua on the caption and 1 for luna on the header, so
    // renumbering the styles shows up here.
    EXPECT_EQ(t.controls[Control::Caption], 6);
    EXPECT_EQ(t.controls[Control::Header], 1);
    EXPECT_EQ(t.icons, IconMode::Accent);
    EXPECT_EQ(t.icon_set, "mine");
}

TEST(ThemeReader, ARampWithOneBadColourKeepsTheRamp) {
    // Twelve colours are good and the thirteenth is not. The list is refused as a whole, so the
    // ramp must not be left with the first twelve written.
    const auto [t, notes] =
        read(R"({"light": {"segments.missing": ["#000001", "#000002", "#000003", "#000004",
        "#000005", "#000006", "#000007", "#000008", "#000009", "#00000a", "#00000b", "#00000c", "red"]}})");
    EXPECT_EQ(notes, Notes{"light.segments.missing: one colour or a list of 13 colours"});
    EXPECT_EQ(t.light.ramps, classic_theme().light.ramps);
}

TEST(ThemeReader, VariantTablesComeAfterTheSharedOnes) {
    // The light table stands first in the text but is applied last: colors sets both variants to
    // #222222, then light replaces its own with #111111.
    const auto [t, notes] = read(R"({"light": {"text": "#111111"}, "colors": {"text": "#222222"}})");
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(t.light[Role::Text], hex("#111111"));
    EXPECT_EQ(t.dark[Role::Text], hex("#222222"));
    // Of a key given twice the last counts.
    EXPECT_EQ(read(R"({"light": {"text": "#111111", "text": "#333333"}})").first.light[Role::Text],
              hex("#333333"));
}

TEST(ThemeReader, SeedsDeriveOnlyTheVariantThatTookOne) {
    const auto [t, notes] = read(R"({"seeds": {"dark": {"background": "#242424", "accent": "#78aeed"}}})");
    EXPECT_TRUE(notes.empty());
    // Compared with classic itself: a variant that took no seed must stay untouched, not be
    // derived again from its own seeds, which need not give the same palette back.
    EXPECT_EQ(t.light, classic_theme().light);
    // The expected palette starts from the seeds read back from classic's dark palette, with the
    // two given ones replaced. Seeds the table leaves out thus keep their classic values.
    Seeds s = seeds_of(classic_theme().dark);
    s.background = hex("#242424");
    s.accent = hex("#78aeed");
    EXPECT_EQ(t.dark, derive(s));
    EXPECT_TRUE(t.dark.flag(Flag::Dark));
}

TEST(ThemeReader, SharedSeedsApplyToBothVariantsAndAVariantsOwnWins) {
    const auto [t, notes] = read(R"({"seeds": {"accent": "#17a673", "bogus": "#000000",
                                               "light": {"accent": "#3ecf8e"}}})");
    // A bad shared entry is noted once, not once per variant.
    EXPECT_EQ(notes, Notes{"seeds.bogus: not a seed"});
    // Light takes its own #3ecf8e over the shared #17a673, and dark, having no accent of its own,
    // takes the shared one.
    Seeds light = seeds_of(classic_theme().light);
    light.accent = hex("#3ecf8e");
    Seeds dark = seeds_of(classic_theme().dark);
    dark.accent = hex("#17a673");
    EXPECT_EQ(t.light, derive(light));
    EXPECT_EQ(t.dark, derive(dark));
}

TEST(ThemeReader, ColourTablesComeAfterTheContrastRules) {
    const auto [t, notes] = read(R"({"contrast": "high", "light": {"field.border": "#ff0000"}})");
    EXPECT_TRUE(notes.empty());
    // The rules set this border to the text colour in both variants. Light then takes the table's
    // red, and dark still shows what the rules gave.
    EXPECT_EQ(t.light[Role::FieldBorder], hex("#ff0000"));
    EXPECT_EQ(t.dark[Role::FieldBorder], classic_theme().dark[Role::Text]);
}

TEST(HighContrast, DrawsEdgesInTextAndFocusInAccent) {
    Palette p = classic_theme().light;
    // The rules change the palette in place, so the expected mixes need the colours from before
    // the call.
    const Palette before = p;
    apply_high_contrast(p);
    for (Role r : {Role::FieldBorder, Role::GroupLine, Role::Chevron, Role::ScrollThumb,
                   Role::ToolkitWindowBorder, Role::SegmentsBorder, Role::HeaderSortArrow})
        EXPECT_EQ(p[r], before[Role::Text]) << role_key(r);
    for (Role r : {Role::FocusRing, Role::ButtonBottom, Role::ButtonDefaultBorder, Role::ScrollThumbPressed})
        EXPECT_EQ(p[r], before[Role::Accent]) << role_key(r);
    EXPECT_EQ(p[Role::Grid], mix_colours(before[Role::Window], before[Role::Text], 0.45f));
    // Muted and disabled text are held to a least contrast, not to an exact colour, and it is
    // measured on the palette as the rules leave it.
    EXPECT_GE(contrast_ratio(p[Role::TextMuted], p[Role::Window]), 7);
    EXPECT_GE(contrast_ratio(p[Role::TextDisabled], p[Role::Window]), 4.5f);
    EXPECT_EQ(p[Role::IconDisabledEnd], p[Role::TextDisabled]);
    EXPECT_EQ(p[Role::MenuHot], mix_colours(before[Role::Menu], before[Role::Accent], 0.3f));
    EXPECT_EQ(p[Role::ButtonPressed], mix_colours(before[Role::Button], before[Role::Accent], 0.35f));
    // What the rules do not name stays.
    for (Role r :
         {Role::Window, Role::Text, Role::Accent, Role::Selection, Role::CaptionClose, Role::ToolkitFaint})
        EXPECT_EQ(p[r], before[r]) << role_key(r);
    EXPECT_EQ(p.flags, before.flags);
}

}  // namespace
}  // namespace kzo::ui::theme

namespace kzo::ui::theme {
namespace {

// Damaged copies of real theme tables: whatever still parses reads to a theme with notes of the form
// "{section or key}: {what is wrong}", and never fails.
TEST(ThemeReader, DamagedTablesOnlyGiveNotes) {
    // Valid as it stands and filling most sections, so that a changed character can hit a seed,
    // colour, ramp, size, control or icon entry.
    const std::string base =
        R"({"name": "X", "seeds": {"accent": "#17a673", "dark": {"background": "#1c1c1c"}},
        "contrast": "high", "colors": {"text": "#111111", "segments.done": "#00ff00", "dark": false},
        "light": {"window": "#ffffff", "segments.start": ["#000001", "#000002", "#000003", "#000004", "#000005",
        "#000006", "#000007", "#000008", "#000009", "#00000a", "#00000b", "#00000c", "#00000d"]},
        "sizes": {"radius": 4, "list.row": 19}, "controls": {"check": "aqua"}, "icons": "mono", "icon-set": "s"})";
    const std::string_view replacements = "\"{}[],:#0a1.-tfn ";
    // A fixed start gives the same 3000 copies on each run, so a failure can be repeated. Unsigned
    // 32-bit arithmetic wraps by definition: the first draw is 12345 * 1664525 + 1013904223 modulo
    // 2^32 = 87628868, and 87628868 % 3 = 2 gives the first copy three edits.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int parsed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = base;
        // Characters are overwritten, so the length stays that of base. The right side of an
        // assignment is evaluated first since C++17, so the replacement is drawn before the
        // position and the sequence does not depend on the compiler.
        for (int k = 0, n = 1 + next() % 3; k < n; ++k)
            text[next() % text.size()] = replacements[next() % replacements.size()];
        const auto doc = json::parse(text);
        // Damage often breaks the JSON itself; such copies say nothing about the theme reader and
        // are not counted.
        if (!doc || !doc->is_object()) continue;
        ++parsed;
        ResolvedTheme theme = classic_theme();
        Notes notes;
        apply_theme_table(*doc, theme, notes);
        for (const std::string& note : notes) EXPECT_NE(note.find(": "), std::string::npos) << note;
    }
    // Without this the test would pass even if no copy ever reached the reader.
    EXPECT_GT(parsed, 100);
}

}  // namespace
}  // namespace kzo::ui::theme
