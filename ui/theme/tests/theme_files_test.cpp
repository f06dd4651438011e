/*
 * Covers the list of selectable themes and the code that keeps it, and the theme in use, in step
 * with the disk. list_themes joins the built-ins, pywal's colours and the themes folder; a poller
 * pass compares the disk with what it saw before and, on a change, publishes a snapshot to a slot
 * under the next generation and asks for a repaint. The poller tests run the passes by hand, so
 * they need no waiting, while the watcher tests let its own thread run them and wait on the slot.
 * Counts of generations, reloads and repaints show that one change is reported once.
 */
#include "ui/theme/theme_files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/runtime/log.hpp"
#include "testing/environment.hpp"
#include "testing/file_text.hpp"
#include "testing/no_new_threads.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::ui::theme {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using kzo::testing::write_file;

constexpr std::string_view kColours =
    R"({"wallpaper": "/w/sea.jpg", "special": {"background": "#101010", "foreground": "#e0e0e0"},
        "colors": {"color1": "#cc3333", "color2": "#33cc33", "color3": "#cccc33", "color4": "#3399ff"}})";
// Differs from kColours in the wallpaper too, so the name of the loaded theme tells which of the
// two texts was read.
constexpr std::string_view kRewritten =
    R"({"wallpaper": "/w/forest.png", "special": {"background": "#202a20", "foreground": "#f0fff0"},
        "colors": {"color1": "#ff0000", "color2": "#00ff00", "color3": "#ffff00", "color4": "#0000ff"}})";

// Keeps the order of the list, so comparing the result checks the order as well as the content.
std::vector<std::pair<std::string, std::string>> ids_and_labels(const std::vector<ThemeListEntry>& list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ThemeListEntry& e : list) out.emplace_back(e.id, e.label);
    return out;
}

// The nine entries that open the list, in this fixed order and not sorted. Later checks rely on
// index 9 being the first entry that comes from disk.
const std::vector<std::pair<std::string, std::string>> kBuiltins{
    {"classic", "Classic"}, {"high-contrast", "High contrast"},
    {"metro", "Metro"},     {"adwaita", "Adwaita"},
    {"breeze", "Breeze"},   {"luna", "Luna"},
    {"aero", "Aero"},       {"aqua", "Aqua"},
    {"emerald", "Emerald"}};

TEST(ThemeList, Order) {
    struct Case {
        std::vector<std::pair<std::string_view, std::string_view>> files;  // within the folder
        bool colours;                                                      // pywal's file exists
        std::vector<std::pair<std::string, std::string>> after_builtins;
    };
    // Folder entries are sorted by id: "Alpha", "mid", "zeta". The label is the name in the file,
    // or the id when there is none, as for Alpha.json with its empty table. Neither notes.txt nor
    // a folder without a theme file gives an entry.
    const Case cases[] = {
        {{}, false, {}},
        {{}, true, {{"pywal", "pywal"}}},
        {{{"zeta.toml", "name = \"Zeta\""},
          {"Alpha.json", "{}"},
          {"mid/theme.json", R"({"name": "Middle"})"},
          {"notes.txt", "x"},
          {"empty/readme", "x"}},
         false,
         {{"Alpha", "Alpha"}, {"mid", "Middle"}, {"zeta", "Zeta"}}},
        // Built-in ids, "native" and the pywal entry: a folder file of the id pywal replaces the colours.
        {{{"metro.toml", "name = \"M\""}, {"native.toml", ""}, {"pywal.json", R"({"name": "Mine"})"}},
         true,
         {{"pywal", "Mine"}}},
        // A file and a folder of one name: the path that sorts first; a folder's theme.toml before .json.
        {{{"a.toml", "name = \"file\""},
          {"a/theme.toml", "name = \"folder\""},
          {"b/theme.toml", "name = \"toml\""},
          {"b/theme.json", R"({"name": "json"})"}},
         false,
         {{"a", "file"}, {"b", "toml"}}},
        // Unreadable texts are listed by id; a scheme by its name.
        {{{"broken.toml", "name = "},
          {"list.json", "[1]"},
          {"s.yml", "scheme: Sea\nbase00: 000\n"},
          {"t.yaml",
           "scheme: Tide\nbase00: 000\nbase01: 111\nbase04: 444\nbase05: fff\nbase08: 800\n"
           "base0A: 880\nbase0B: 080\nbase0D: 008\n"}},
         false,
         {{"broken", "broken"}, {"list", "list"}, {"s", "s"}, {"t", "Tide"}}},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        const fs::path themes = dir.path() / "themes";
        fs::create_directories(themes);
        for (const auto& [file, text] : c.files) write_file(themes / file, text);
        const fs::path colours = dir.path() / "wal" / "colors.json";
        if (c.colours) write_file(colours, kColours);
        auto want = kBuiltins;
        want.insert(want.end(), c.after_builtins.begin(), c.after_builtins.end());
        const auto list = list_themes(themes, colours);
        EXPECT_EQ(ids_and_labels(list), want);
        // The built-ins at 0 to 8 have no path; the entries after them do, pywal's included.
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].path.has_value(), i >= 9) << list[i].id;
    }
    // No data folder: the built-ins alone.
    EXPECT_EQ(ids_and_labels(list_themes(std::nullopt, std::nullopt)), kBuiltins);
}

// Members are initialised in the order they are declared: the two paths need dir, and the variable
// needs colours. The callback from config() points back here, so a Fixture must be declared before
// the poller or watcher that uses it and so outlive it.
struct Fixture {
    testing::TempDir dir;
    fs::path themes = dir.path() / "themes";
    fs::path colours = dir.path() / "wal" / "colors.json";
    // The reload looks pywal's colours up as every load does.
    testing::ScopedVariable cache{"PYWAL_CACHE_DIR", colours.parent_path().string()};
    // Atomic because the watcher's thread adds to it while the test's thread reads it.
    std::atomic<int> repaints = 0;

    // The choice is captured by value and handed out unchanged at each pass, as if nobody had yet
    // taken up a reload. A pass comes every 2000 ms, which is why a wait of 2500 ms below covers
    // one more.
    ThemeFilesConfig config(ThemeChoice choice) {
        return ThemeFilesConfig{themes, colours, [choice] { return choice; }, [this] { ++repaints; }, 2000ms};
    }
};

// The folder's own time moves on by a second, as it would after the edit on a coarse clock.
void touch_folder(const fs::path& folder) {
    fs::last_write_time(folder, fs::last_write_time(folder) + 1s);
}

TEST(ThemeFilesPoller, RelistsOnlyWhenTheFolderChanges) {
    Fixture f;
    write_file(f.themes / "one.toml", "name = \"One\"");
    ThemeFilesPoller poller(f.config({}));
    ThemeFilesSlot slot;
    poller.pass(slot);
    auto [gen, snap] = slot.read();
    EXPECT_EQ(gen, 1u);
    ASSERT_TRUE(snap.has_value());
    EXPECT_EQ(snap->themes.back().label, "One");
    EXPECT_FALSE(snap->in_use.has_value());
    // Nothing has changed on disk, so the second pass leaves the generation at 1 and asks for no
    // repaint.
    poller.pass(slot);
    EXPECT_EQ(slot.read().first, 1u);
    EXPECT_EQ(f.repaints, 1);
    // A new name inside the file is not seen until the folder itself changes.
    write_file(f.themes / "one.toml", "name = \"Uno\"");
    poller.pass(slot);
    EXPECT_EQ(slot.read().second->themes.back().label, "One");
    write_file(f.themes / "two.toml", "");
    touch_folder(f.themes);
    poller.pass(slot);
    const auto [gen2, snap2] = slot.read();
    EXPECT_EQ(gen2, 2u);
    // Nine built-ins, "one" and "two". Listing again reads the files again, so the earlier edit to
    // "Uno" shows up now; the empty two.toml is labelled by its id.
    ASSERT_EQ(snap2->themes.size(), 11u);
    EXPECT_EQ(snap2->themes[9].label, "Uno");
    EXPECT_EQ(snap2->themes[10].id, "two");
    EXPECT_EQ(f.repaints, 2);
    EXPECT_EQ(poller.reloads(), 0u);
}

TEST(ThemeFilesPoller, DeletedColoursGiveOneReloadWithItsError) {
    Fixture f;
    fs::create_directories(f.themes);
    write_file(f.colours, kColours);
    // The stamp is that of the file as it stands, so the first pass finds the colours unchanged
    // and has nothing to reload.
    ThemeFilesPoller poller(f.config({"pywal", PywalSource{f.colours, file_stamp(f.colours)}, {}}));
    ThemeFilesSlot slot;
    poller.pass(slot);
    EXPECT_EQ(poller.reloads(), 0u);
    EXPECT_EQ(slot.read().second->themes.back().id, "pywal");
    fs::remove(f.colours);
    // The choice carries the old stamp in all three passes, so the poller itself must remember
    // that it has reported the loss. Otherwise the count would be 3.
    for (int i = 0; i < 3; ++i) poller.pass(slot);
    EXPECT_EQ(poller.reloads(), 1u);
    const auto [gen, snap] = slot.read();
    // The shorter list and the failed reload arrive in one snapshot, so the generation moves by
    // one and not by two.
    EXPECT_EQ(gen, 2u);
    ASSERT_TRUE(snap->in_use.has_value());
    EXPECT_EQ(snap->in_use->chosen, "pywal");
    ASSERT_FALSE(snap->in_use->result.has_value());
    EXPECT_EQ(snap->in_use->result.error(), "pywal: no such theme");
    EXPECT_FALSE(snap->in_use->current.has_value());
    EXPECT_EQ(snap->themes.size(), 9u);
}

TEST(ThemeFilesWatcher, APywalRewriteGivesOneReloadAndOnePublish) {
    Fixture f;
    fs::create_directories(f.themes);
    write_file(f.colours, kColours);
    ThemeFilesWatcher watcher(f.config({"pywal", PywalSource{f.colours, file_stamp(f.colours)}, {}}));
    const auto& slot = *watcher.slot();
    // Returns as soon as the generation is past 0; the 5 s only bound a failing run. The first
    // snapshot must be out before the rewrite, or both changes could fall into one.
    ASSERT_EQ(slot.wait_past(0, 5s), 1u);
    EXPECT_FALSE(slot.read().second->in_use.has_value());
    // pywal writes a new file in place of the old one.
    write_file(f.colours.parent_path() / "colors.json.new", kRewritten);
    // A rename within a folder replaces the file in one step, so a pass reads the old text or the
    // new one, never half of it.
    fs::rename(f.colours.parent_path() / "colors.json.new", f.colours);
    ASSERT_EQ(slot.wait_past(1, 5s), 2u);
    const auto [gen, snap] = slot.read();
    ASSERT_TRUE(snap->in_use.has_value());
    ASSERT_TRUE(snap->in_use->result.has_value()) << snap->in_use->result.error();
    EXPECT_EQ(snap->in_use->result->theme.name, "pywal: forest.png");
    EXPECT_EQ(snap->in_use->current, file_stamp(f.colours));
    ASSERT_TRUE(snap->in_use->reported.has_value());
    EXPECT_EQ(snap->in_use->reported->stamp, file_stamp(f.colours));
    // Passes go on (one more at least) without another reload or publish.
    EXPECT_EQ(slot.wait_past(2, 2500ms), 2u);
    // The choice still has the stamp from before the rewrite, yet the later pass does not reload:
    // the new stamp has already been reported.
    EXPECT_EQ(watcher.reloads(), 1u);
    EXPECT_EQ(f.repaints, 2);
}

// No thread can start once the address space has no room for its stack (in a child process of its own): the
// watch says so in the log and its slot stays empty.
TEST(ThemeFilesWatcher, AWatchWithoutAThreadSaysSoAndPublishesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // In this style the child starts the test program afresh instead of going on from a fork, so
    // threads of earlier tests play no part in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto without_threads = [] {
        Fixture f;
        // EAGAIN is the error of a thread that can't be created for lack of resources. Its text is
        // taken from the system library, so the test does not depend on the platform's wording.
        const std::string expected = "theme files: no thread to read it (" +
                                     std::error_code(EAGAIN, std::generic_category()).message() +
                                     "), not followed\n";
        log::Capture capture;
        kzo::testing::leave_no_room_for_threads();
        bool empty = false;
        {
            // The watcher is gone before the log is compared, so the single expected line also
            // covers its shutdown.
            ThemeFilesWatcher watcher(f.config({}));
            empty = !watcher.slot()->read().second.has_value();
        }
        // The exit code tells the outcomes apart: 1 for another log text, 2 for a slot that held a
        // snapshot, 0 when both are as expected.
        std::_Exit(capture.text() == expected ? (empty ? 0 : 2) : 1);
    };
    EXPECT_EXIT(without_threads(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace kzo::ui::theme
