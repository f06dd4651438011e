/*
 * Checks which strings may serve as theme names, which file names yield one, and what listing a
 * folder returns. The folder tests create real files in a temporary directory and compare the
 * whole list, so they pin the choice of entries as well as their order. A folder counts as a theme
 * through the theme file inside it.
 */
#include "ui/theme/theme_names.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"

namespace kzo::ui::theme {
namespace {

namespace fs = std::filesystem;

// Files named .toml get "{}" too, which is not TOML: the lists below go by paths, not by whether
// the contents parse.
void touch(const fs::path& p) {
    std::ofstream(p) << "{}";
}

TEST(ThemeNames, ANameIsOnePathComponent) {
    struct Case {
        std::string_view name;
        bool valid;
    };
    // The NUL row needs its explicit length: a view made from the plain literal would stop at "a",
    // a valid name.
    const Case cases[] = {
        {"sea", true},
        {"Sea Breeze", true},
        {"mer-été", true},
        {"v1.2", true},
        {"", false},
        {"a/b", false},
        {"/etc", false},
        {"a\\b", false},
        {"..", false},
        {".", false},
        {"a..b", false},
        {"../up", false},
        {std::string_view("a\0b", 3), false},
        {"\xff\xfe", false},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_theme_name(c.name), c.valid) << c.name;
}

TEST(ThemeNames, FileNamesByExtension) {
    struct Case {
        std::string_view file;
        std::optional<std::string> want;
    };
    // The extension matches whatever its case, while the name keeps its own. Taking .toml off
    // "..toml" leaves ".", which the test above refuses.
    const Case cases[] = {
        {"themes/Sea.toml", "Sea"},
        {"a.JSON", "a"},
        {"b.Yml", "b"},
        {"c.yaml", "c"},
        {"notes.txt", std::nullopt},
        {"toml", std::nullopt},
        {"x.toml.bak", std::nullopt},
        {"..toml", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(theme_file_name(c.file), c.want) << c.file;
}

TEST(ThemeNames, AFolderListsItsThemesByName) {
    kzo::testing::TempDir dir;
    touch(dir.path() / "Sea.toml");
    fs::create_directory(dir.path() / "a");
    touch(dir.path() / "a" / "theme.json");
    fs::create_directory(dir.path() / "b");
    touch(dir.path() / "notes.txt");
    fs::create_directory(dir.path() / "both");
    touch(dir.path() / "both" / "theme.json");
    // With both formats present the folder is listed once, by its theme.toml.
    touch(dir.path() / "both" / "theme.toml");
    fs::create_directory(dir.path() / "x.toml");  // a folder named like a file, holding nothing
    const std::vector<ThemeEntry> want{
        {"Sea", dir.path() / "Sea.toml"},  // byte order: upper case first
        {"a", dir.path() / "a" / "theme.json"},
        {"both", dir.path() / "both" / "theme.toml"},
    };
    EXPECT_EQ(folder_themes(dir.path()), want);
    EXPECT_TRUE(folder_themes(dir.path() / "missing").empty());
}

TEST(ThemeNames, EqualNamesAreOrderedByFile) {
    kzo::testing::TempDir dir;
    touch(dir.path() / "me.toml");
    touch(dir.path() / "me.json");
    fs::create_directory(dir.path() / "me");
    touch(dir.path() / "me" / "theme.toml");
    const auto themes = folder_themes(dir.path());
    // This is the order of the paths as text: '.' (0x2E) sorts before '/' (0x2F). Comparing
    // fs::path values would go by component and put the folder's file first, as "me" is less than
    // "me.json".
    const std::vector<ThemeEntry> want{{"me", dir.path() / "me.json"},
                                       {"me", dir.path() / "me.toml"},
                                       {"me", dir.path() / "me" / "theme.toml"}};
    EXPECT_EQ(themes, want);
}

}  // namespace
}  // namespace kzo::ui::theme
