/*
 * Checks the built-in themes from three sides: the registry that hands out the finished themes,
 * the TOML text each is read from, and the reader, which returns a theme together with its notes.
 * Where a colour isn't set by hand, the expected value is computed: the text's seeds are applied
 * to a copy of the classic look and the result is compared with the registered theme. Two tests
 * measure contrast in both variants of the registered themes instead of naming colours. The
 * reader's failure cases share one rule, that a text that can't be used yields the plain classic
 * look and exactly one note.
 */
#include "ui/theme/builtin_themes.hpp"

#include <gtest/gtest.h>

#include <array>

#include "json/reader.hpp"
#include "ui/theme/toml_document.hpp"

namespace kzo::ui::theme {
namespace {

// Throws when the text is no colour, so a typo in one of the tables fails its test instead of
// comparing against some default.
Colour hex(std::string_view text) {
    return parse_hex_colour(text).value();
}

// The id must be a registered one, because the result is dereferenced unchecked and an unknown id
// gives null. The reference is used after the pointer from the lookup is gone, so it relies on the
// theme being kept alive beyond this call.
const ResolvedTheme& builtin(std::string_view id) {
    return *find_builtin_theme(id);
}

TEST(BuiltinThemes, TheRegistryHoldsNineInOrder) {
    const auto registry = theme_registry();
    // Fatal on purpose: the loop below indexes up to 8 and would run past the end of a shorter
    // registry.
    ASSERT_EQ(registry.size(), 9u);
    const std::string_view ids[] = {"classic", "high-contrast", "metro", "adwaita", "breeze",
                                    "luna",    "aero",          "aqua",  "emerald"};
    // The order is part of the contract, not just the set of ids: moving a theme within the
    // registry fails here.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(registry[i]->id, ids[i]);
    EXPECT_EQ(*registry[0], classic_theme());
    // Made once: asking again hands out the same instances.
    EXPECT_EQ(theme_registry()[4].get(), registry[4].get());
    // Ids match by exact case: "metro" is registered, "Metro" finds nothing.
    EXPECT_EQ(find_builtin_theme("Metro"), nullptr);
}

TEST(BuiltinThemes, EachTextReadsWithoutANote) {
    // The first key is left out because classic leads the list, and the checks below ask for
    // palettes that differ from classic's, which classic itself can't meet.
    for (std::string_view key : builtin_theme_keys().subspan(1)) {
        ASSERT_FALSE(builtin_theme_text(key).empty()) << key;
        const auto [theme, notes] = read_builtin_theme(key, builtin_theme_text(key));
        EXPECT_TRUE(notes.empty()) << key << ": " << (notes.empty() ? "" : notes.front());
        EXPECT_EQ(theme.id, key);
        // None of them falls back to a second classic.
        EXPECT_NE(theme.light, classic_theme().light) << key;
        // Light and dark are compared apart, since a text could set up one variant and leave the
        // other as classic's.
        EXPECT_NE(theme.dark, classic_theme().dark) << key;
    }
}

// The carried texts are theme files in the themes folder's own format: each reads as TOML (not as JSON),
// and a damaged one gives the classic look with a note that names the theme.
TEST(BuiltinThemes, TheTextsAreTomlThemeFiles) {
    for (std::string_view key : builtin_theme_keys().subspan(1)) {
        const std::string_view text = builtin_theme_text(key);
        const auto doc = parse_toml_document(text);
        ASSERT_TRUE(doc) << key << ": " << doc.error();
        EXPECT_TRUE(doc->find("seeds")) << key;
        // If a text also parsed as JSON, the test couldn't tell which format it was carried in.
        EXPECT_FALSE(json::parse(text)) << key;
    }
    const std::string metro(builtin_theme_text("metro"));
    // Four ways to break a good text. The first keeps "[siz", the four characters of the header
    // that the + 4 lets through, so the bracket never closes.
    const std::vector<std::string> damaged = {
        metro.substr(0, metro.find("[sizes]") + 4),                     // cut inside a table header
        std::string(metro).replace(metro.find("name = "), 7, "name "),  // a key without its "="
        "name = \"again\"\n" + metro,                                   // a key given twice
        "\x01\xff",
    };
    for (const std::string& text : damaged) {
        const auto [theme, notes] = read_builtin_theme("metro", text);
        // The whole theme must equal classic, so nothing read before the damage may survive: the
        // text cut at "[sizes]" still holds valid lines ahead of the cut, and they must not leave
        // a half-applied metro.
        EXPECT_EQ(theme, classic_theme());
        // Fatal because front() on an empty list is undefined.
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_TRUE(notes.front().starts_with("metro: ")) << notes.front();
    }
}

TEST(BuiltinThemes, NamesIconsAndControls) {
    struct Case {
        std::string_view id, name;
        IconMode icons;
        std::optional<std::string> icon_set;
        // Each number is the style index that control_style_of gives for that control. In aqua's
        // row, progress 3 is "gloss", button 4 is "aqua" and check 6 is "aqua". The same number
        // means different styles in different columns, and classic has 0 throughout.
        std::array<std::uint8_t, kControlCount> controls;  // header, ui-font, field-focus, scroll, focus,
                                                           // progress, button, check, caption
    };
    const Case cases[] = {
        {"classic", "Classic", IconMode::Color, std::nullopt, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"high-contrast", "High contrast", IconMode::Mono, std::nullopt, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"metro", "Metro", IconMode::Mono, "metro", {0, 0, 1, 1, 0, 1, 0, 1, 1}},
        {"adwaita", "Adwaita", IconMode::Mono, "adwaita", {0, 0, 2, 0, 1, 0, 0, 2, 2}},
        {"breeze", "Breeze", IconMode::Mono, "breeze", {0, 0, 1, 0, 2, 0, 1, 3, 3}},
        {"luna", "Luna", IconMode::Color, "luna", {1, 1, 1, 2, 0, 2, 2, 4, 4}},
        {"aero", "Aero", IconMode::Color, "aero", {0, 0, 1, 1, 0, 3, 3, 5, 5}},
        {"aqua", "Aqua", IconMode::Color, "aqua", {0, 0, 2, 1, 1, 3, 4, 6, 6}},
        {"emerald", "Emerald", IconMode::Mono, "metro", {0, 0, 2, 0, 1, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const ResolvedTheme& t = builtin(c.id);
        EXPECT_EQ(t.name, c.name);
        EXPECT_EQ(t.icons, c.icons) << c.id;
        // The icon set needn't carry the theme's own id: emerald uses the "metro" set, while
        // classic and high-contrast name none.
        EXPECT_EQ(t.icon_set, c.icon_set) << c.id;
        // The whole array is compared. Should kControlCount grow, the rows above are padded with
        // 0, so a theme that gives the new control another style fails here until its row says so.
        EXPECT_EQ(t.controls.values, c.controls) << c.id;
    }
}

TEST(BuiltinThemes, Sizes) {
    struct Case {
        std::string_view id;
        Size size;
        float want;
    };
    // The last two rows expect the values classic has as well (320 and 1.2), so they hold whether
    // a theme's text repeats the size or leaves it alone. The comparison is exact, which means 1.2
    // must be read as the very float that 1.2f denotes.
    const Case cases[] = {
        {"metro", Size::Radius, 0},
        {"adwaita", Size::RadiusFlyout, 12},
        {"breeze", Size::RadiusPopup, 5},
        {"luna", Size::FontUi, 11},
        {"luna", Size::FontUiBold, 12},
        {"aero", Size::RadiusCheck, 0},
        {"aqua", Size::RadiusMenuItem, 0},
        {"emerald", Size::ListRow, 19},
        {"emerald", Size::ListHeader, 26},
        {"emerald", Size::RadiusButton, 6},
        {"high-contrast", Size::FocusLine, 3},
        {"high-contrast", Size::Radius, 3},
        {"aqua", Size::TooltipWidth, 320},
        {"metro", Size::ChevronWidth, 1.2f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(builtin(c.id).sizes[c.size], c.want) << c.id << " " << size_key(c.size);
}

TEST(BuiltinThemes, HandSetColours) {
    struct Case {
        std::string_view id;
        Role role;
        std::optional<std::string_view> light, dark;  // none: derived from the seeds
    };
    const Case cases[] = {
        {"metro", Role::Caption, "#2672ec", "#1f1f1f"},
        {"metro", Role::ProgressBar, "#06b025", "#06b025"},
        {"metro", Role::Button, "#e1e1e1", "#333333"},
        {"metro", Role::ButtonDefaultBorder, "#2672ec", std::nullopt},
        {"adwaita", Role::Menubar, "#ebebeb", "#303030"},
        {"adwaita", Role::Caption, "#ebebeb", "#303030"},
        {"adwaita", Role::ButtonAccent, std::nullopt, "#1c71d8"},
        {"breeze", Role::Menubar, "#dee0e2", "#292c30"},
        {"breeze", Role::Caption, "#dee0e2", "#292c30"},
        {"breeze", Role::FocusRing, "#1891d1", "#3daee9"},
        {"luna", Role::Menubar, "#ece9d8", "#1f2533"},
        {"luna", Role::Caption, "#0054e3", "#0b3fa8"},
        {"luna", Role::MenuHot, "#c1d2ee", "#2d4170"},
        {"aero", Role::Menubar, "#e3ecf7", "#1f2a36"},
        {"aero", Role::Caption, "#9cc0e6", "#2a3a4f"},
        {"aero", Role::MenuHot, "#dce9f8", "#2f4a66"},
        {"aqua", Role::Menubar, "#cbcbcb", "#363636"},
        {"aqua", Role::Caption, "#cbcbcb", "#3a3a3a"},
        {"aqua", Role::MenuHot, "#cddcf6", "#2c5aa0"},
        {"emerald", Role::ButtonAccent, "#3ecf8e", std::nullopt},
        {"emerald", Role::FocusRing, "#17a673", "#3ecf8e"},
        {"emerald", Role::CheckOn, "#3ecf8e", std::nullopt},
    };
    for (const Case& c : cases) {
        const ResolvedTheme& t = builtin(c.id);
        // Copied into a value because the parsed document is a temporary that ends with this
        // statement; a reference into it would dangle in the lines below.
        const json::Value seeds = *parse_toml_document(builtin_theme_text(c.id))->find("seeds");
        // Starting from classic matters: a role the seeds don't touch then keeps classic's colour
        // in the expected palette.
        ResolvedTheme derived = classic_theme();
        Notes notes;
        apply_seeds(seeds, derived, notes);
        // An empty entry asserts that the text doesn't override that role in that variant. For
        // metro's ButtonDefaultBorder, light must be #2672ec, while dark must be exactly what the
        // seeds alone produce.
        EXPECT_EQ(t.light[c.role], c.light ? hex(*c.light) : derived.light[c.role])
            << c.id << " " << role_key(c.role);
        EXPECT_EQ(t.dark[c.role], c.dark ? hex(*c.dark) : derived.dark[c.role])
            << c.id << " " << role_key(c.role);
    }
}

TEST(BuiltinThemes, HighContrastIsTheDerivedLookWithTheContrastRules) {
    const ResolvedTheme& t = builtin("high-contrast");
    ResolvedTheme want = classic_theme();
    Notes notes;
    // The seeds go in first and the contrast rules then work on the seeded palettes, separately
    // for light and dark. Here the temporary document lives until the call returns, so no copy is
    // needed.
    apply_seeds(*parse_toml_document(builtin_theme_text("high-contrast"))->find("seeds"), want, notes);
    apply_high_contrast(want.light);
    apply_high_contrast(want.dark);
    EXPECT_EQ(t.light, want.light);
    EXPECT_EQ(t.dark, want.dark);
    EXPECT_EQ(t.sizes[Size::FocusLine], 3);
    EXPECT_TRUE(t.dark.flag(Flag::Dark));
    EXPECT_FALSE(t.light.flag(Flag::Dark));
}

// Ink that must read on its face in every built-in variant.
TEST(BuiltinThemes, InkReadsOnItsFace) {
    struct Pair {
        Role ink, face;
        float ratio;
    };
    // The limits follow WCAG: 4.5:1 for ordinary text, 3:1 for graphical marks such as the tick
    // and for large text, the limit used here for the caption.
    const Pair pairs[] = {
        {Role::Text, Role::Window, 4.5f},
        {Role::ButtonText, Role::Button, 4.5f},
        {Role::MenuText, Role::Menu, 4.5f},
        {Role::SelectionText, Role::Selection, 4.5f},
        {Role::ButtonAccentText, Role::ButtonAccent, 4.5f},
        {Role::CheckMark, Role::CheckOn, 3},
        {Role::CaptionText, Role::Caption, 3},
        {Role::Link, Role::Window, 4.5f},
        {Role::TextMuted, Role::Window, 4.5f},
    };
    // Nine themes in two variants against nine pairs make 162 checks. The address comparison in
    // the message only tells which of the two palettes failed.
    for (const ThemePtr& t : theme_registry())
        for (const Palette* p : {&t->light, &t->dark})
            for (const Pair& pair : pairs)
                EXPECT_GE(contrast_ratio((*p)[pair.ink], (*p)[pair.face]), pair.ratio)
                    << t->id << (p == &t->light ? " light " : " dark ") << role_key(pair.ink) << " on "
                    << role_key(pair.face);
}

// The tick of a ticked box or the dot of a chosen radio, in the colour and on the face its theme's check
// style paints it with, normal, hot and pressed: a ticked box must not look unticked.
TEST(BuiltinThemes, AStateMarkReadsOnItsBox) {
    // Ink and face are matched by position: entry 0 is normal, 1 hot, 2 pressed, and ink[s] is
    // measured on face[s] only.
    struct Mark {
        std::string_view style;
        std::array<Role, 3> ink, face;
    };
    const std::array<Role, 3> on = {Role::CheckOn, Role::CheckOnHot, Role::CheckOnPressed};
    const std::array<Role, 3> box = {Role::Check, Role::CheckHot, Role::CheckPressed};
    // The field has the same face in each state, so only the ink changes along this row.
    const std::array<Role, 3> field = {Role::Field, Role::Field, Role::Field};
    const std::array<Role, 3> mark = {Role::CheckMark, Role::CheckMark, Role::CheckMark};
    const Mark marks[] = {
        {"luna", on, box},    // tick and dot in the "on" colour on the box's own gradient
        {"aero", on, field},  // the chosen radio's dot on the field
        {"aero", mark, box},  // the tick on the box
        {"square", on, box},  // the tick in the "on" colour on the box
    };
    for (const ThemePtr& t : theme_registry())
        for (const Mark& m : marks) {
            // Style names become indices and only themes using that style are measured. Aero
            // matches two rows, for its dot and its tick; aqua's style 6 is in no row, so it is
            // passed over. A name unknown to control_style_of gives nullopt, which equals no
            // theme's style, so a new row must be spelt exactly.
            if (t->controls[Control::Check] != control_style_of(Control::Check, m.style)) continue;
            for (const Palette* p : {&t->light, &t->dark})
                for (std::size_t s = 0; s < 3; ++s)
                    EXPECT_GE(contrast_ratio((*p)[m.ink[s]], (*p)[m.face[s]]), 3)
                        << t->id << (p == &t->light ? " light " : " dark ") << role_key(m.ink[s]) << " on "
                        << role_key(m.face[s]);
        }
}

TEST(BuiltinThemes, ATextThatCannotBeABuiltInGivesClassic) {
    struct Case {
        std::string_view text;
        std::string_view note;
    };
    // The prefix tells whom a note blames: inheriting "metro" is reported under the parent's name,
    // the next two under the theme being read. An empty note means that only the count is checked,
    // as the wording then comes from the TOML parser.
    const Case cases[] = {
        {"inherits = \"metro\"\nname = \"X\"\n", "metro: a built-in theme inherits the classic look only"},
        {"inherits = \"mine\"\nname = \"X\"\n", "mine: a theme can't inherit itself"},
        {"inherits = 3\n", "mine: inherits names a theme"},
        {"[1, 2]\n", ""},
        {"name = ", ""},
    };
    for (const Case& c : cases) {
        const auto [theme, notes] = read_builtin_theme("mine", c.text);
        EXPECT_EQ(theme, classic_theme()) << c.text;
        ASSERT_EQ(notes.size(), 1u) << c.text;
        if (!c.note.empty()) {
            EXPECT_EQ(notes[0], c.note);
        }
    }
    // Inheriting classic by name is allowed, and a text without a name gets its id as the display
    // name.
    const ResolvedTheme named = builtin_theme("mine", "inherits = \"classic\"\n");
    EXPECT_EQ(named.id, "mine");
    EXPECT_EQ(named.name, "mine");
}

}  // namespace
}  // namespace kzo::ui::theme
