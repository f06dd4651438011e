/*
 * Tests turning foreign colour schemes, Base16 YAML and pywal JSON, into theme tables. An import
 * gives either the table paired with its notes or one error text. Tables are compared as JSON text
 * or looked up member by member, and raising faint text for contrast is tested on its own through
 * an array of roles.
 */
#include "ui/theme/colour_schemes.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace kzo::ui::theme {
namespace {

Colour hex(std::string_view text) {
    return parse_hex_colour(text).value();
}

// A scheme whose colours read well: no contrast note.
constexpr std::string_view kOldLayout = R"(scheme: "Old Name"
author: someone # a comment
base00: "1d1f21"
base01: '282a2e'
base02: 373b41
base04: b4b7b4
base05: c5c8c6
base08: cc6666
base0A: f0c674
base0B: b5bd68
base0D: 81a2be
base0f: "a3685a"  # lower-case f is the same entry
)";

// Holds the same colours as the old layout amid things the reader must get past: a byte order
// mark, CRLF line ends and document markers. The base05 under "other" must not replace the
// palette's, and base10 is no entry the theme uses, so its bad value does no harm. The missing
// base02 and base0F don't matter either.
constexpr std::string_view kNewLayout =
    "\xEF\xBB\xBF---\r\n"
    "system: \"base16\"\r\n"
    "name: \"Old Name\"\r\n"
    "other:\r\n"
    "  base05: 000000\r\n"
    "palette:\r\n"
    "  base00: \"#1d1f21\"\r\n"
    "  base01: \"#282a2e\" # comment\r\n"
    "  base04: \"#b4b7b4\"\r\n"
    "  base05: \"#c5c8c6\"\r\n"
    "  base08: \"#cc6666\"\r\n"
    "  base0A: \"#f0c674\"\r\n"
    "  base0B: \"#b5bd68\"\r\n"
    "  base0D: \"#81a2be\"\r\n"
    "  base10: \"not even a colour\"\r\n"
    "...\r\n";

// Works on a copy so the caller's table keeps its order. The expected text below shows the seeds
// in their own order, not alphabetical, so that order is compared too.
std::string table_text(const json::Value& v) {
    json::Value sorted = v;
    sorted.sort_members();
    return json::to_text(sorted);
}

TEST(ColourSchemes, SchemeColoursAreOpaqueHexOfThreeOrSix) {
    // Three digits are doubled, "abc" to "#aabbcc". Eight are refused, since a scheme colour has
    // no alpha.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"abc", "#aabbcc"},         {" ##ABC ", "#aabbcc"}, {"#1d1f21", "#1d1f21"},
        {"aabbccdd", std::nullopt}, {"ab", std::nullopt},   {"#ggg", std::nullopt},
        {"", std::nullopt},         {"#", std::nullopt},    {"12 34 56", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        const auto got = parse_scheme_colour(text);
        ASSERT_EQ(got.has_value(), want.has_value()) << text;
        if (want) {
            EXPECT_EQ(*got, hex(*want)) << text;
        }
    }
}

TEST(ColourSchemes, Base16BothLayoutsGiveOneTheme) {
    const auto old_layout = import_base16("old.yaml", kOldLayout);
    const auto new_layout = import_base16("new.yml", kNewLayout);
    ASSERT_TRUE(old_layout.has_value()) << old_layout.error();
    ASSERT_TRUE(new_layout.has_value()) << new_layout.error();
    // The second half of the pair holds the notes; these colours contrast well enough that nothing
    // was raised.
    EXPECT_TRUE(old_layout->second.empty());
    EXPECT_EQ(table_text(old_layout->first), table_text(new_layout->first));
    EXPECT_EQ(table_text(old_layout->first),
              R"({"colors":{"text.muted":"#b4b7b4"},"inherits":"classic","name":"Old Name","seeds":{)"
              R"("background":"#282a2e","surface":"#1d1f21","header":"#282a2e","text":"#c5c8c6",)"
              R"("accent":"#81a2be","selection":"#81a2be","error":"#cc6666","warning":"#f0c674",)"
              R"("success":"#b5bd68"}})");
}

TEST(ColourSchemes, Base16Refusals) {
    const std::string full(kOldLayout);
    const std::pair<std::string, std::string_view> cases[] = {
        {"name: x\n", "not a Base16 scheme: no base00 to base0F"},
        {"base10: 000000\nbase17: 111111\n",
         "the scheme lacks base00, base01, base04, base05, base08, base0A, base0B, base0D"},
        {"base00: 000000\nbase01: 000000\nbase04: 000000\nbase05: 000000\nbase08: 000000\nbase0B: 000000\n",
         "the scheme lacks base0A, base0D"},
        {full + "base0D: 'abc\n", "line 13: a quote isn't closed"},
        {full + "base0D: \"abc\" d\n", "line 13: text after a quoted value"},
        {"\n\nnot a line\n", "line 3: not a key: value line"},
        {"BASE05: #zzzzzz # comment\n", "line 1: base05: #zzzzzz is not a colour"},
        {"base05: red#1\n", "line 1: base05: red#1 is not a colour"},
    };
    for (const auto& [text, error] : cases) {
        const auto got = import_base16("s.yaml", text);
        ASSERT_FALSE(got.has_value()) << text;
        EXPECT_EQ(got.error(), error) << text;
    }
}

TEST(ColourSchemes, Base16NameOrder) {
    // Cuts off the scheme and author lines, so the name can only come from the lines of each case
    // or from the file.
    const std::string colours(kOldLayout.substr(kOldLayout.find("base00")));
    // "name" beats "scheme" whichever comes first. A repeated "scheme" keeps the first value, a
    // repeated "name" the last. An empty or absent name falls back to the file name without folder
    // and extension.
    const std::pair<std::string, std::string_view> cases[] = {
        {"name: First\nscheme: Second\n", "First"},
        {"scheme: Second\nname: First\n", "First"},
        {"scheme: One\nscheme: Two\n", "One"},
        {"name: One\nname: Two\n", "Two"},
        {"name:\n", "my-scheme"},
        {"", "my-scheme"},
    };
    for (const auto& [lines, name] : cases) {
        const auto got = import_base16("/x/my-scheme.yaml", lines + colours);
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*member_value(sorted_members(got->first), "name")->if_string(), name) << lines;
    }
}

TEST(ColourSchemes, FaintTextIsRaisedWithOneNote) {
    // Entries 0 to 2 are the faces and entry 3 is the text read on them. #dddddd on white is only
    // about 1.4:1, so it must be raised.
    SchemeRoles roles{hex("#ffffff"), hex("#ffffff"), hex("#fafafa"), hex("#dddddd"), hex("#333333"),
                      hex("#0066cc"), hex("#cc0000"), hex("#ccaa00"), hex("#00aa00")};
    const SchemeRoles before = roles;
    const Notes notes = raise_scheme_contrast(roles);
    // One note covers the text although it is too faint on three faces.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], fmt::format("contrast: text #dddddd made {} to read at 4.5:1", colour_hex(roles[3])));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_GE(contrast_ratio(roles[3], roles[i]), 4.5f);
    EXPECT_LT(relative_luminance(roles[3]), relative_luminance(before[3]));
    // Only the text moves: entry 7, #ccaa00, stays although it reaches just about 2.25:1 on white.
    for (std::size_t i : {0, 1, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(roles[i], before[i]) << i;
}

TEST(ColourSchemes, PywalColours) {
    struct Case {
        std::string_view json;
        std::string_view error;  // empty: imports
        std::string_view name{};
        std::string_view muted{};
    };
    // The name takes the last part of the wallpaper path; a path ending in "None" or a value that
    // isn't a string leaves plain "pywal". Missing entries are reported together, but a bad colour
    // comes first: with foreground 12 the absent colors aren't mentioned. Even color9, which isn't
    // required, is checked when present. color0 may be absent.
    const Case cases[] = {
        {R"({"wallpaper": "/home/me/Pictures/sea.jpg", "special": {"background": "#101010", "foreground": "#e0e0e0"},
            "colors": {"color0": "#000", "color1": "#cc3333", "color2": "#33cc33", "color3": "#cccc33",
                       "color4": "#3399ff", "color8": "#999999"}})",
         "", "pywal: sea.jpg", "#999999"},
        {R"({"wallpaper": "C:\\pics\\None", "special": {"background": "#000000", "foreground": "#ffffff"},
            "colors": {"color1": "#c33", "color2": "#3c3", "color3": "#cc3", "color4": "#39f"}})",
         "", "pywal", ""},
        {R"({"wallpaper": 3, "special": {"background": "#000000", "foreground": "#ffffff"},
            "colors": {"color1": "#c33", "color2": "#3c3", "color3": "#cc3", "color4": "#39f"}})",
         "", "pywal", ""},
        {R"({"colors": {"color0": "#000000", "color1": "#c33", "color2": "#3c3", "color3": "#cc3", "color4": "#39f"}})",
         "pywal's colours lack special.background, special.foreground"},
        {R"({"special": {"background": "#000000"}, "colors": {"color1": "#c33", "color2": "#3c3", "color4": "#39f"}})",
         "pywal's colours lack special.foreground, colors.color3"},
        {R"({"special": {"background": "#000000", "foreground": 12}})",
         "special.foreground: 12 is not a colour"},
        {R"({"special": {"background": "#000000", "foreground": "#fff"}, "colors": {"color9": "#aabbccdd"}})",
         R"(colors.color9: "#aabbccdd" is not a colour)"},
    };
    for (const Case& c : cases) {
        const auto got = import_pywal(json::parse(c.json).value());
        if (!c.error.empty()) {
            ASSERT_FALSE(got.has_value()) << c.json;
            EXPECT_EQ(got.error(), c.error);
            continue;
        }
        ASSERT_TRUE(got.has_value()) << got.error();
        const json::Members m = sorted_members(got->first);
        EXPECT_EQ(*member_value(m, "name")->if_string(), c.name);
        const json::Members colours = sorted_members(*member_value(m, "colors"));
        const json::Value* muted = member_value(colours, "text.muted");
        // Without color8 the muted text is a mix of foreground and background.
        const Colour want =
            c.muted.empty() ? mix_colours(hex("#ffffff"), hex("#000000"), 0.35f) : hex(c.muted);
        EXPECT_EQ(parse_hex_colour(*muted->if_string()), want) << c.json;
    }
}

}  // namespace
}  // namespace kzo::ui::theme
