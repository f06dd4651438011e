/*
 * Checks how a picked theme file becomes a theme: its file name is turned into a slug, the file is
 * copied into the themes folder under a free name, and that name is chosen in the settings and
 * loaded on another thread. copy_theme_file is tested on a temporary folder, add_theme_file
 * through a real core's door and through a fake one that counts calls. The data folder override
 * and the pending theme are shared by the whole process, so each test sets its own folder first,
 * and tests that add a theme through the door collect its load and remove the copies.
 */
#include "app/window/main/looks/theme_adding.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/looks/themes_folder.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/theme/theme_load_thread.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

// Has no "name" key and gives six of pywal's sixteen colours, yet must be accepted as a theme
// file.
constexpr std::string_view kPywal =
    R"({"special": {"background": "#101010", "foreground": "#e0e0e0"},
        "colors": {"color0": "#000", "color1": "#cc3333", "color2": "#33cc33", "color3": "#cccc33",
                   "color4": "#3399ff", "color8": "#999999"}})";

// A complete base16 scheme in YAML, base00 to base0F. Its title "Ocean" must not become the
// theme's name, which comes from the file's own name.
constexpr std::string_view kBase16 =
    "scheme: \"Ocean\"\nbase00: \"2b303b\"\nbase01: \"343d46\"\nbase02: \"4f5b66\"\nbase03: \"65737e\"\n"
    "base04: \"a7adba\"\nbase05: \"c0c5ce\"\nbase06: \"dfe1e8\"\nbase07: \"eff1f5\"\nbase08: \"bf616a\"\n"
    "base09: \"d08770\"\nbase0A: \"ebcb8b\"\nbase0B: \"a3be8c\"\nbase0C: \"96b5b4\"\nbase0D: \"8fa1b3\"\n"
    "base0E: \"b48ead\"\nbase0F: \"ab7967\"\n";

// Creates missing parent folders and returns the path, so a call can stand as an argument. The
// stream is closed before the return, and binary mode keeps the bytes as given for the later
// comparison.
fs::path write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a text
// mismatch.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder that does not exist counts as empty instead of throwing, so a refusal may leave the
// themes folder uncreated.
std::size_t files_in(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ThemeAdding, NameSlugs) {
    // Letters become lower case, outside ASCII too, underscores stay, and a run of other
    // characters becomes one hyphen, dropped at either end. So "  --My__Theme!!v2--  " loses its
    // edges, "!!" turns into "-", and "my__theme-v2" is left. A byte that is not valid UTF-8
    // separates like punctuation. Some literals are split because a hex escape would otherwise
    // take in the "b" that follows it.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Solarized Dark", "solarized-dark"},
        {"  --My__Theme!!v2--  ", "my__theme-v2"},
        {"!!!", ""},
        {"\xc3\x9c"
         "ber Gr\xc3\xbcn",
         "\xc3\xbc"
         "ber-gr\xc3\xbcn"},
        {"\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c", "\xd0\xbd\xd0\xbe\xd1\x87\xd1\x8c"},
        {"a\xff"
         "b",
         "a-b"},
    };
    for (const auto& [text, slug] : cases) EXPECT_EQ(theme_name_slug(text), slug) << text;
}

TEST(ThemeAdding, CopiesUnderAFreeName) {
    kzo::testing::TempDir dir{"themes"};
    const fs::path themes = dir.path() / "data" / "themes";
    const fs::path picked = write(dir.path() / "in" / "Solarized Dark.TOML", "name = \"Solarized\"\n");
    struct Case {
        fs::path file;
        std::string_view text;
        std::string_view name;  // the theme it becomes
        std::size_t files;      // in the themes folder afterwards
    };
    // The rows share one folder and run in order, so each name and count depends on the rows
    // before it. "solarized dark.toml" meets the slug of the first row with other contents and
    // gets "-2"; "Solarized_Dark.yml" keeps its underscore, so its name is still free.
    const Case cases[] = {
        {picked, "name = \"Solarized\"\n", "solarized-dark", 1},
        // The same file again: the copy there is chosen, nothing is written.
        {picked, "name = \"Solarized\"\n", "solarized-dark", 1},
        // Another file with the same stem and a file named like a theme of the program.
        {dir.path() / "other" / "solarized dark.toml", "name = \"Other\"\n", "solarized-dark-2", 2},
        {dir.path() / "third" / "Solarized_Dark.yml", kBase16, "solarized_dark", 3},
        {dir.path() / "in" / "classic.toml", "name = \"Mine\"\n", "classic-2", 4},
        {dir.path() / "in" / "pywal.toml", "name = \"Mine\"\n", "pywal-2", 5},
        {dir.path() / "in" / "!!!.toml", "name = \"Mine\"\n", "theme", 6},
        // pywal's colours without a "name": "theme" is taken, so "theme-2".
        {dir.path() / "wal" / "colors.json", kPywal, "theme-2", 7},
    };
    for (const Case& c : cases) {
        // The picked file was written above and is left untouched, so the second row really offers
        // the same file again.
        if (c.file != picked) write(c.file, c.text);
        const auto added = copy_theme_file(themes, c.file);
        ASSERT_TRUE(added) << c.file << ": " << theme_add_failure_text(added.error());
        EXPECT_EQ(*added, c.name) << c.file;
        EXPECT_EQ(files_in(themes), c.files) << c.file;
        // The copy's ending is expected in lower case: ".TOML" loses its dot and becomes "toml",
        // giving solarized-dark.toml. Each row's file has an ending, which substr(1) needs.
        std::string kind = c.file.extension().string().substr(1);
        std::ranges::transform(kind, kind.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        EXPECT_EQ(read_text(themes / (std::string(c.name) + "." + kind)), c.text) << c.file;
    }
}

TEST(ThemeAdding, RefusesWhatIsNoTheme) {
    kzo::testing::TempDir dir{"themes"};
    const fs::path themes = dir.path() / "themes";
    // The contents would pass as a theme table, so the refusal can only be due to the .txt ending.
    const fs::path text = write(dir.path() / "notes.txt", "name = \"x\"\n");
    const fs::path broken = write(dir.path() / "broken.toml", "name = = =\n[[[\n");
    // Reads as a table but names a parent theme there is none of: refused when loaded, and the copy goes.
    const fs::path orphan = write(dir.path() / "orphan.toml", "inherits = \"no-such-theme\"\n");
    // Puts both outcomes into words, so a file added by mistake shows its new name in the failed
    // comparison.
    const auto why = [](const std::expected<std::string, ThemeAddFailure>& added) {
        return added ? "added as " + *added : theme_add_failure_text(added.error());
    };
    // The same file fails for its ending in the next check, so this answer shows that the missing
    // folder is reported first.
    EXPECT_EQ(why(copy_theme_file(std::nullopt, text)), "KZO has no data folder");
    EXPECT_EQ(why(copy_theme_file(themes, text)),
              text.string() + ": not a theme file (.toml, .json, .yaml, .yml)");
    const auto gone = copy_theme_file(themes, dir.path() / "gone.toml");
    // Must stop the test on success, because error() may not be called on a result that holds a
    // value.
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().io.kind, platform::IoErrorKind::NotFound);
    EXPECT_EQ(why(gone), (dir.path() / "gone.toml").string() + ": No such file or directory (os error 2)");
    EXPECT_FALSE(copy_theme_file(themes, broken));
    EXPECT_FALSE(copy_theme_file(themes, orphan));
    // Counted after all the refusals, so a copy left behind by any of them would show here.
    EXPECT_EQ(files_in(themes), 0u);
}

TEST(ThemeAdding, TheAddedThemeIsChosenAndAFailureIsANotice) {
    // The process's data folder is a test's own, never the user's.
    static kzo::testing::TempDir data{"data"};
    ipc::set_data_folder_override(data.path());
    ASSERT_TRUE(themes_folder());
    kzo::testing::TempDir dir{"themes"};
    main_testing::MainHarness m;
    auto door = m.core.door();
    const fs::path refused = write(dir.path() / "notes.txt", "x");
    add_theme_file(door, refused);
    ASSERT_TRUE(m.core.tick_notice());
    EXPECT_EQ(m.core.tick_notice()->title, "Add a theme file");
    EXPECT_EQ(m.core.tick_notice()->text, "This file can't be used as a theme: " + refused.string() +
                                              ": not a theme file (.toml, .json, .yaml, .yml)");
    // A fresh harness supplies the untouched setting to compare with, so the test does not spell
    // out the default theme.
    EXPECT_EQ(m.core.settings()->theme, main_testing::MainHarness().core.settings()->theme);

    // Clears the first refusal, so that the next check for a notice speaks for the second file
    // alone.
    m.core.drop_tick_notice();
    const fs::path picked = write(dir.path() / "Deep Sea.toml", "name = \"Deep sea\"\n");
    add_theme_file(door, picked);
    EXPECT_FALSE(m.core.tick_notice());
    EXPECT_EQ(m.core.settings()->theme, "deep-sea");
    // A theme from a file is not in place at once: its name stays pending while the file loads on
    // its thread.
    EXPECT_EQ(theme::pending_theme_path(), std::optional<std::string>("deep-sea"));
    // The name is found in the themes folder, not in the working directory.
    std::optional<theme::ThemeLoadOutcome> loaded;
    // The outcome is kept the moment it arrives, because the check after the wait needs its result
    // and its error.
    ASSERT_TRUE(kzo::testing::eventually([&] { return (loaded = theme::collect_theme_load()).has_value(); },
                                         std::chrono::seconds(10)));
    EXPECT_TRUE(loaded->result) << loaded->result.error();

    // Through the open dialog: it offers the theme kinds, and its answer is added and chosen.
    const fs::path second = write(dir.path() / "Night Owl.json", R"({"name": "Night owl"})");
    std::optional<platform::ChooserRequest> asked;
    m.h.run([&](Ui& ui) {
        // The function takes the dialog's place: it keeps the request for the checks below and
        // answers at once with the second file. It refers to asked and second, so both must live
        // until the answer has been taken.
        start_theme_file_pick(ui, [&](const platform::ChooserRequest& r) {
            asked = r;
            return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {second}};
        });
    });
    // The answer is picked up by a frame, so frames are repeated until the setting names the new
    // theme.
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            m.h.run([&](Ui& ui) { take_theme_file_pick(door, ui); });
            return m.core.settings()->theme == "night-owl";
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, "Add a theme file");
    // Asserted before the first filter is read by index. Its patterns are the same four endings
    // that the refusal text lists.
    ASSERT_EQ(asked->filters.size(), 2u);
    EXPECT_EQ(asked->filters[0].globs, (std::vector<std::string>{"*.toml", "*.json", "*.yaml", "*.yml"}));
    EXPECT_TRUE(fs::is_regular_file(*themes_folder() / "night-owl.json"));
    // The error code overload keeps a file that is already gone from throwing during the tidying
    // up.
    std::error_code ec;
    fs::remove(*themes_folder() / "deep-sea.toml", ec);
    fs::remove(*themes_folder() / "night-owl.json", ec);
}

// The window's side: the door is told the choice (saved in the settings, drawn at once) or the refusal.
TEST(ThemeAdding, TheDoorKeepsTheChoiceAndHearsTheRefusal) {
    static kzo::testing::TempDir data{"data"};
    ipc::set_data_folder_override(data.path());
    ASSERT_TRUE(themes_folder());
    kzo::testing::TempDir dir{"themes"};
    testing::FakeWindowModel door;
    add_theme_file(door, write(dir.path() / "notes.txt", "x"));
    ASSERT_EQ(door.notices.size(), 1u);
    EXPECT_EQ(door.notices[0].title, "Add a theme file");
    // A refusal must leave the settings alone, not write the same theme into them again.
    EXPECT_EQ(door.settings_changes, 0);

    add_theme_file(door, write(dir.path() / "Coral Reef.toml", "name = \"Coral\"\n"));
    // Still the one notice from the refusal, so a successful addition is silent and changes the
    // settings exactly once.
    EXPECT_EQ(door.notices.size(), 1u);
    EXPECT_EQ(door.settings_changes, 1);
    // The name comes from the file "Coral Reef.toml", not from the "Coral" written inside it.
    EXPECT_EQ(door.live->theme, "coral-reef");
    EXPECT_EQ(theme::pending_theme_path(), std::optional<std::string>("coral-reef"));
    // Waits for the load and takes its outcome, so none is left for a later test to collect, and
    // the file is removed only after it was read.
    ASSERT_TRUE(kzo::testing::eventually([&] { return theme::collect_theme_load().has_value(); },
                                         std::chrono::seconds(10)));
    std::error_code ec;
    fs::remove(*themes_folder() / "coral-reef.toml", ec);
}

// The refusal's notice is worded in the language active where it is shown, whatever was active when it was
// posted; its log line stays English.
TEST(ThemeAdding, ARefusalIsToldInTheInterfaceLanguageAndLoggedInEnglish) {
    static kzo::testing::TempDir data{"data"};
    ipc::set_data_folder_override(data.path());
    ASSERT_TRUE(themes_folder());
    kzo::testing::TempDir dir{"themes"};
    const fs::path refused = write(dir.path() / "notes.txt", "x");
    testing::FakeWindowModel door;
    log::Capture capture;
    add_theme_file(door, refused);
    ASSERT_EQ(door.notices.size(), 1u);
    {
        // German is active only inside this block. The notice was posted before it, so German
        // words here prove that the wording happens when the notice is shown.
        kit_testing::LanguageScope german("de");
        EXPECT_EQ(i18n::translate(door.notices[0].title), "Theme-Datei hinzuf\u00fcgen");
        EXPECT_EQ(door.notices[0].text.shown(),
                  "Diese Datei kann nicht als Theme verwendet werden: " + refused.string() +
                      ": keine Theme-Datei (.toml, .json, .yaml, .yml)");
    }
    // The same notice object again, now in English: showing it in German did not fix its wording.
    EXPECT_EQ(door.notices[0].text.shown(), "This file can't be used as a theme: " + refused.string() +
                                                ": not a theme file (.toml, .json, .yaml, .yml)");
    // Compares everything captured, so the refusal must log exactly one line, without the notice's
    // opening sentence.
    EXPECT_EQ(capture.text(),
              "add a theme file: " + refused.string() + ": not a theme file (.toml, .json, .yaml, .yml)\n");
    // This failure concerns no file, so its text carries no path in front.
    EXPECT_EQ(theme_add_failure_text(ThemeAddFailure{ThemeAddFailure::Kind::NoDataFolder, {}, {}, {}}),
              "KZO has no data folder");
}

}  // namespace
}  // namespace kzo::window
