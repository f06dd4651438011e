/*
 * Tests how a theme is found, read and laid over the theme it inherits. A load follows the chain
 * of parents down to a built-in, a scheme or pywal's colours, then applies each file's keys on the
 * way back, so the file asked for has the last word. It ends in a theme with a list of warnings,
 * or in one error text that names the theme or file at fault. The PywalSource argument is filled
 * when pywal's colours file was used, directly or through a parent. Each test writes its files to
 * a temporary folder of its own.
 */
#include "ui/theme/theme_loader.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fstream>

#include "testing/environment.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::ui::theme {
namespace {

namespace fs = std::filesystem;

// value() throws on a text that is no colour, so a mistyped constant fails the test instead of
// being compared.
Colour hex(std::string_view text) {
    return parse_hex_colour(text).value();
}

// Makes the folders on the way, so a test can name "me/theme.toml" directly. The stream is a
// temporary that closes at the end of the statement, so the text is on disk before any load.
// Binary mode keeps the line ends as written.
void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Holds views only: the texts must outlive the table, as string literals do.
struct File {
    std::string_view path;  // within the themes folder
    std::string_view text;
};

// "{dir}" in an expected text stands for the themes folder.
std::string in_dir(std::string_view text, const fs::path& dir) {
    std::string out(text);
    for (auto at = out.find("{dir}"); at != std::string::npos; at = out.find("{dir}"))
        out.replace(at, 5, dir.string());
    return out;
}

// The chain c0 <- c1 <- ... <- c8, whose last inherits classic: nine files.
void write_chain(const fs::path& dir) {
    // c0 inherits c1 and so on up to c7, which inherits c8. Each sets the radius to its own
    // number, so the value that survives tells which file was applied last.
    for (int i = 0; i < 8; ++i)
        write(dir / fmt::format("c{}.toml", i),
              fmt::format("inherits = \"c{}\"\nsizes.radius = {}\n", i + 1, i));
    write(dir / "c8.toml", "light.text = \"#000008\"\n");
    write(dir / "c9.toml", "sizes.radius = 9\n");
}

TEST(ThemeLoader, RefusesWithOneText) {
    struct Case {
        std::vector<File> files;
        std::string_view name;
        std::string_view error;
    };
    // The text names the theme where the load stopped, not always the one asked for: "me"
    // inheriting "nobody" gives "nobody: no such theme". In the loop of two files the depth starts
    // at 0 for "a", so "b" has the odd depths and is the one refused at 9; starting from "b", it
    // is "a".
    const Case cases[] = {
        {{}, "missing", "missing: no such theme"},
        // The file exists beside the themes folder: a name never leaves the folder.
        {{{"../outside.toml", "name = \"out\""}}, "../outside", "../outside: no such theme"},
        {{{"sub/x.toml", "name = \"sub\""}}, "sub/x", "sub/x: no such theme"},
        {{{"x.toml", "inherits = \"../outside\""}, {"../outside.toml", ""}},
         "x",
         "../outside: no such theme"},
        {{{"me.toml", "inherits = \"me\""}}, "me", "me: a theme can't inherit itself"},
        {{{"me.toml", "inherits = 3"}}, "me", "me: inherits names a theme"},
        {{{"me.json", "[1, 2]"}}, "me", "me: a theme is a table of keys"},
        {{{"me.toml", "inherits = \"nobody\""}}, "me", "nobody: no such theme"},
        // Two files that inherit each other: the tenth load (depth 9) is named.
        {{{"a.toml", "inherits = \"b\""}, {"b.toml", "inherits = \"a\""}},
         "a",
         "b: too many themes inherit one another"},
        {{{"a.toml", "inherits = \"b\""}, {"b.toml", "inherits = \"a\""}},
         "b",
         "a: too many themes inherit one another"},
        {{{"bad.toml", "name = \"x\"\nname = \"y\"\n"}}, "bad", "{dir}/bad.toml: line 2, "},
        {{{"bad.json", "{\"a\": }"}}, "bad", "{dir}/bad.json: "},
    };
    for (const Case& c : cases) {
        testing::TempDir root;
        // The themes folder lies one level down, so that "../outside.toml" still lands inside the
        // temporary folder and goes away with it.
        const fs::path dir = root.path() / "themes";
        fs::create_directories(dir);
        for (const File& f : c.files) write(dir / f.path, f.text);
        std::optional<PywalSource> pywal;
        // The third argument is the depth of this file in a chain; 0 stands for the theme asked
        // for.
        const auto got = load_theme_file(dir, c.name, 0, pywal);
        ASSERT_FALSE(got.has_value()) << c.name;
        // A parse error ends in the reader's own words; the start is ours.
        EXPECT_TRUE(got.error().starts_with(in_dir(c.error, dir))) << got.error();
        EXPECT_FALSE(pywal.has_value());
    }
}

TEST(ThemeLoader, NineFilesChainButATenthIsRefused) {
    testing::TempDir dir;
    write_chain(dir.path());
    // c9 is not in the chain yet: c0 sits on c1 ... c8 on classic.
    std::optional<PywalSource> pywal;
    // c0 to c8 take the depths 0 to 8, the deepest that is allowed.
    const auto nine = load_theme_file(dir.path(), "c0", 0, pywal);
    ASSERT_TRUE(nine.has_value()) << nine.error();
    EXPECT_EQ(nine->theme.id, "c0");
    // c0 is applied last, so its 0 replaces the 1 to 7 of its parents. The text colour comes from
    // c8, eight steps down, as no file in between sets it.
    EXPECT_EQ(nine->theme.sizes[Size::Radius], 0);
    EXPECT_EQ(nine->theme.light[Role::Text], hex("#000008"));
    // Renaming the chain's bottom to inherit c9 makes ten files: the tenth is named in the refusal.
    write(dir.path() / "c8.toml", "inherits = \"c9\"\n");
    // c9 now stands at depth 9 and is refused. Started from c1, it stands at 8 and loads.
    const auto ten = load_theme_file(dir.path(), "c0", 0, pywal);
    ASSERT_FALSE(ten.has_value());
    EXPECT_EQ(ten.error(), "c9: too many themes inherit one another");
    // Loaded from one step up, the same files fit again.
    EXPECT_TRUE(load_theme_file(dir.path(), "c1", 0, pywal).has_value());
}

TEST(ThemeLoader, LookupOrder) {
    struct Case {
        std::vector<File> files;
        std::string_view name;
        std::string_view display;  // the file that answered says its name
    };
    // A built-in id is taken before any file. After that, .toml comes before .json, .yaml before
    // .yml, and files directly in the folder before a subfolder of that name. An empty display
    // marks the case where the file that answers is refused.
    const Case cases[] = {
        {{{"me.toml", "name = \"toml\""}, {"me.json", R"({"name": "json"})"}}, "me", "toml"},
        {{{"me.json", R"({"name": "json"})"}, {"me/theme.toml", "name = \"folder\""}}, "me", "json"},
        {{{"me/theme.toml", "name = \"folder toml\""}, {"me/theme.json", R"({"name": "folder json"})"}},
         "me",
         "folder toml"},
        {{{"me/theme.json", R"({"name": "folder json"})"}}, "me", "folder json"},
        {{{"me.yaml", "base00: 000000"}, {"me.yml", "x"}, {"me/theme.toml", "name = \"folder\""}}, "me", ""},
        // A built-in id is never a file; another letter case is.
        {{{"aero.toml", "name = \"mine\""}}, "aero", "Aero"},
        {{{"Aero.toml", "name = \"mine\""}}, "Aero", "mine"},
        {{{"me.toml", ""}}, "me", "me"},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        for (const File& f : c.files) write(dir.path() / f.path, f.text);
        std::optional<PywalSource> pywal;
        const auto got = load_theme_file(dir.path(), c.name, 0, pywal);
        // The first file found decides, even if it can't be used: there is no falling back to the
        // next candidate.
        if (c.display.empty()) {
            // The YAML file answered (and lacks entries): neither the .yml nor the folder was read.
            ASSERT_FALSE(got.has_value());
            EXPECT_TRUE(got.error().starts_with((dir.path() / "me.yaml").string() + ": the scheme lacks"))
                << got.error();
            continue;
        }
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(got->theme.name, c.display) << c.name;
    }
}

TEST(ThemeLoader, WarningTextsInheritedFirst) {
    testing::TempDir dir;
    // Each entry holds one mistake. The [colors] table applies to both variants, so its bad text
    // colour is reported twice, once for light and once for dark.
    write(dir.path() / "base.toml", R"(
        contrast = "higher"
        [colors]
        text = 1
        [light]
        windw = "#ffffff"
    )");
    // Mixes refused values with a valid one: a border of 0 is a size, a radius of 500 is not. The
    // ramp gets two colours where one or thirteen are accepted.
    write(dir.path() / "top.json", R"({"inherits": "base", "seeds": {"windw": 5, "dark": {"accent": "x"}},
        "light": {"segments.done": ["#ffffff", "#000000"]}, "sizes": {"radius": 500, "border": 0},
        "icons": "grey", "icon-set": 1, "controls": {"check": "metro"}, "colour": {}})");
    std::optional<PywalSource> pywal;
    const auto got = load_theme_file(dir.path(), "top", 0, pywal);
    ASSERT_TRUE(got.has_value()) << got.error();
    // The first four come from base.toml, the other eight from top.json. Within a file, contrast
    // and seeds come ahead of the other keys, which follow by name and not in the order of the
    // text: colour, controls, icon-set, icons, light, sizes. The accent under seeds.dark is
    // reported as plain "seeds.accent".
    const Notes expected{
        R"(contrast: "normal" or "high")",
        "colors.text: 1 is not a colour (#rrggbb or #rrggbbaa)",
        "colors.text: 1 is not a colour (#rrggbb or #rrggbbaa)",
        "light.windw: not a colour role",
        "seeds.windw: 5 is not a colour",
        R"(seeds.accent: "x" is not a colour)",
        "colour: not a theme key",
        R"(controls.check: "metro" is not a style of it)",
        "icon-set: a set's name",
        R"(icons: "grey" is not color, mono or accent)",
        "light.segments.done: one colour or a list of 13 colours",
        "sizes.radius: 500 is not a size",
    };
    EXPECT_EQ(got->warnings, expected);
    // A bad value costs only itself: the border beside the refused radius is still applied, and
    // the refused ramp stays as classic has it.
    EXPECT_EQ(got->theme.sizes[Size::Border], 0);
    EXPECT_EQ(got->theme.light.ramp(Ramp::SegmentsDone), classic_theme().light.ramp(Ramp::SegmentsDone));
}

TEST(ThemeLoader, DarkSeedsOnlyKeepTheInheritedLightVariant) {
    testing::TempDir dir;
    // Sets a window colour in both variants, to show which of them survives the child's dark
    // seeds.
    write(dir.path() / "parent.toml", "light.window = \"#123456\"\ndark.window = \"#654321\"\n");
    write(dir.path() / "child.toml", R"(
        inherits = "parent"
        [seeds.dark]
        accent = "#ff8800"
        background = "#101010"
        [dark]
        text = "#eeeeee"
    )");
    std::optional<PywalSource> pywal;
    const auto got = load_theme_file(dir.path(), "child", 0, pywal);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_TRUE(got->warnings.empty());
    EXPECT_EQ(got->theme.light, load_theme_file(dir.path(), "parent", 0, pywal)->theme.light);
    // Builds the expected dark palette by hand, in the loader's order: seeds taken from the
    // parent's dark palette, the child's two seeds over them, a fresh palette derived from these,
    // and the child's own text colour last. Set before the derivation, that colour would be lost.
    Seeds seeds = seeds_of(load_theme_file(dir.path(), "parent", 0, pywal)->theme.dark);
    ASSERT_TRUE(set_seed(seeds, "accent", hex("#ff8800")));
    ASSERT_TRUE(set_seed(seeds, "background", hex("#101010")));
    Palette dark = derive(seeds);
    dark[Role::Text] = hex("#eeeeee");
    EXPECT_EQ(got->theme.dark, dark);
    // New seeds replace the whole dark palette, so the parent's explicit dark window colour does
    // not carry over.
    EXPECT_NE(got->theme.dark[Role::Window], hex("#654321"));
}

TEST(ThemeLoader, ByPathLoadsFromTheFilesFolder) {
    testing::TempDir dir;
    write(dir.path() / "else/mine.toml", "inherits = \"sib\"\n");
    write(dir.path() / "else/sib.json", R"({"name": "Sibling", "sizes": {"radius": 7}})");
    write(dir.path() / "else/notes.txt", "x");
    std::optional<PywalSource> pywal;
    // No themes folder is given, so "sib" can be found only in the folder of the file itself.
    const auto got = load_theme(dir.path() / "else/mine.toml", std::nullopt, pywal);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->theme.id, "mine");
    // A display name is not inherited: without one of its own the theme goes by its id, although
    // the radius of 7 does come from the sibling.
    EXPECT_EQ(got->theme.name, "mine");
    EXPECT_EQ(got->theme.sizes[Size::Radius], 7);
    const auto txt = load_theme(dir.path() / "else/notes.txt", std::nullopt, pywal);
    ASSERT_FALSE(txt.has_value());
    EXPECT_EQ(txt.error(), (dir.path() / "else/notes.txt").string() + ": not a .toml or .json file");
    // A name goes to the themes folder.
    const auto named = load_theme("sib", dir.path() / "else", pywal);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->theme.name, "Sibling");
}

// Text of #dddddd on white has a contrast of about 1.4 to 1, so this scheme can't be used as it
// stands and makes the loader change a colour and note it.
constexpr std::string_view kFaintScheme = R"(scheme: Faint
base00: ffffff
base01: ffffff
base04: 333333
base05: dddddd
base08: cc0000
base0A: ccaa00
base0B: 00aa00
base0D: 0066cc
)";

TEST(ThemeLoader, SchemesLoadAsThemesWithTheirNotesFirst) {
    testing::TempDir dir;
    write(dir.path() / "faint.yaml", kFaintScheme);
    write(dir.path() / "child.toml", "inherits = \"faint\"\nshade = 1\n");
    // Leaves out two of the eight entries that kFaintScheme has, base0A and base0D.
    write(dir.path() / "short.yml",
          "base00: 000000\nbase01: 000000\nbase04: 000000\nbase05: ffffff\n"
          "base08: 000000\nbase0B: 000000\n");
    std::optional<PywalSource> pywal;
    const auto child = load_theme_file(dir.path(), "child", 0, pywal);
    ASSERT_TRUE(child.has_value()) << child.error();
    ASSERT_EQ(child->warnings.size(), 2u);
    // Only the start is compared, since the colour that replaces #dddddd is computed. This note
    // comes from the parent scheme and so stands before the child's own warning.
    EXPECT_TRUE(child->warnings[0].starts_with("contrast: text #dddddd made #")) << child->warnings[0];
    EXPECT_EQ(child->warnings[1], "shade: not a theme key");
    EXPECT_EQ(child->theme.name, "child");
    const auto faint = load_theme_file(dir.path(), "faint", 0, pywal);
    ASSERT_TRUE(faint.has_value());
    EXPECT_EQ(faint->theme.name, "Faint");
    // The same seeds serve both variants.
    EXPECT_EQ(faint->theme.light, faint->theme.dark);
    // Reaching 4.5 against white means the text was made darker than the scheme's #dddddd.
    EXPECT_GE(contrast_ratio(faint->theme.light[Role::Text], hex("#ffffff")), 4.5f);
    const auto lacking = load_theme_file(dir.path(), "short", 0, pywal);
    ASSERT_FALSE(lacking.has_value());
    // All the missing entries are named in one error, not just the first.
    EXPECT_EQ(lacking.error(), (dir.path() / "short.yml").string() + ": the scheme lacks base0A, base0D");
    EXPECT_FALSE(pywal.has_value());
}

TEST(ThemeLoader, PywalColoursFileLocation) {
    // nullopt leaves a variable unset, while an empty string sets it to nothing; the rows use
    // both.
    struct Case {
        std::optional<std::string> pywal, xdg, home;
        std::optional<std::string> path;
    };
    // The first variable with a value decides, and an empty one is passed over like an unset one.
    // PYWAL_CACHE_DIR names the folder of colors.json itself, "wal" is added below XDG_CACHE_HOME,
    // and ".cache/wal" below HOME. With no value in any of them there is no path.
    const Case cases[] = {
        {"/p", "/x", "/h", "/p/colors.json"},
        {"", "/x", "/h", "/x/wal/colors.json"},
        {std::nullopt, "", "/h", "/h/.cache/wal/colors.json"},
        {std::nullopt, std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        // All three are set in each round, so the environment the tests are run from can't change
        // the result. The folders need not exist, as only a path is worked out.
        testing::ScopedVariable a("PYWAL_CACHE_DIR", c.pywal), b("XDG_CACHE_HOME", c.xdg), h("HOME", c.home);
        const auto got = pywal_colors_path();
        EXPECT_EQ(got, c.path ? std::optional<fs::path>(*c.path) : std::nullopt) << c.path.value_or("none");
    }
}

TEST(ThemeLoader, PywalNameReadsTheColoursFileOnlyWhenNoFileAnswers) {
    testing::TempDir dir;
    const fs::path colours = dir.path() / "wal" / "colors.json";
    write(colours,
          R"({"wallpaper": "/w/sea.jpg", "special": {"background": "#101010", "foreground": "#e0e0e0"},
        "colors": {"color1": "#cc3333", "color2": "#33cc33", "color3": "#cccc33", "color4": "#3399ff"}})");
    // Leads the loader to the file written above instead of the user's own pywal cache.
    testing::ScopedVariable env("PYWAL_CACHE_DIR", (dir.path() / "wal").string());
    const fs::path themes = dir.path() / "themes";
    fs::create_directories(themes);
    std::optional<PywalSource> pywal;
    const auto got = load_theme("pywal", themes, pywal);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->theme.id, "pywal");
    EXPECT_EQ(got->theme.name, "pywal: sea.jpg");
    ASSERT_TRUE(pywal.has_value());
    EXPECT_EQ(pywal->file, colours);
    // The stamp describes the file as it was loaded, so a later comparison with file_stamp can
    // tell whether the colours have changed since.
    EXPECT_EQ(pywal->stamp, file_stamp(colours));
    EXPECT_TRUE(pywal->stamp.has_value());
    // A child of "pywal" fills the source too.
    write(themes / "mine.toml", "inherits = \"pywal\"\n");
    // A fresh variable for this load, so a value left from the one before can't pass for the one
    // the child should fill.
    std::optional<PywalSource> through_child;
    ASSERT_TRUE(load_theme("mine", themes, through_child).has_value());
    EXPECT_EQ(through_child, pywal);
    // A theme file called pywal wins over pywal's colours.
    write(themes / "pywal.toml", "name = \"my pywal\"\n");
    // Has to stay empty: the colours file still exists, but the theme did not come from it.
    std::optional<PywalSource> none;
    const auto file = load_theme("pywal", themes, none);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->theme.name, "my pywal");
    EXPECT_FALSE(none.has_value());
    // Without the colours file, the name is no theme.
    fs::remove(themes / "pywal.toml");
    // Both sources have to go: with either one left, the name "pywal" would still load.
    fs::remove(colours);
    EXPECT_EQ(load_theme("pywal", themes, none).error(), "pywal: no such theme");
}

}  // namespace
}  // namespace kzo::ui::theme
