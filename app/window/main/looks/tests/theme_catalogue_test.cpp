/*
 * Checks the filter that drops built-in looks, then follows theme files from a temporary data
 * folder into the menu. The later two tests call follow_theme_files inside harness frames and poll
 * for up to ten seconds, because the list is published by another thread and added_themes changes
 * only when a frame takes it.
 */
#include "app/window/main/looks/theme_catalogue.hpp"
#include "app/window/main/tests/core_door.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/looks/theme_adding.hpp"
#include "app/window/main/looks/themes_folder.hpp"
#include "app/window/main/main_menus.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ipc/data_folder.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

// Depth first: an entry is compared before its children and the first match wins. The pointer
// points into the passed vector, so that must outlive it.
const menu::MenuEntry* find(const std::vector<menu::MenuEntry>& entries, std::string_view label) {
    for (const auto& e : entries) {
        if (e.label == label) return &e;
        if (const auto* c = find(e.children, label)) return c;
    }
    return nullptr;
}

TEST(ThemeCatalogue, BuiltInLooksAreNotListedTwice) {
    using E = theme::ThemeListEntry;
    // The ids decide: "pywal" stays in the result although it has no file of its own in the themes
    // folder.
    const std::vector<E> listed{{"classic", "Classic", {}}, {"metro", "Metro", {}},
                                {"pywal", "pywal", {"/w"}}, {"ocean", "Ocean", {"/t/ocean.toml"}},
                                {"emerald", "Emerald", {}}, {"deep-sea", "Deep sea", {"/t/deep-sea.json"}}};
    EXPECT_EQ(themes_beyond_builtins(listed), (std::vector<E>{listed[2], listed[3], listed[5]}));
}

// A theme file added while the window runs joins the View menu's Theme list by its own name, and choosing
// it there makes it the theme.
TEST(ThemeCatalogue, AnAddedThemeFileShowsInTheThemeMenu) {
    kzo::testing::TempDir data{"data"};
    // Set before the first frame, because follow_theme_files asks for themes_folder() only when it
    // creates the watch.
    ipc::set_data_folder_override(data.path());
    ASSERT_TRUE(themes_folder());
    main_testing::MainHarness m;
    m.h.run([&](Ui& ui) { follow_theme_files(ui.ctx()); });
    kzo::testing::TempDir picked{"picked"};
    // File name and inner name differ on purpose: the stem gives the id "ocean", the inner name
    // gives the label, whose "&" the menu doubles.
    std::ofstream(picked.path() / "Ocean.toml") << "name = \"Ocean & Sand\"\n";
    auto door = m.core.door();
    add_theme_file(door, picked.path() / "Ocean.toml");
    ASSERT_EQ(m.core.settings()->theme, "ocean");
    // The frame has to run on each try, since follow_theme_files is what copies the published list
    // into added_themes.
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            m.h.run([&](Ui& ui) { follow_theme_files(ui.ctx()); });
            return !added_themes().empty();
        },
        std::chrono::seconds(10)));
    const MainMenu view = build_menus(m.core.door(), m.window.layout, 3);
    const menu::MenuEntry* entry = find(view.entries, "Ocean && Sand");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->checked);
    EXPECT_EQ(view.command_of(entry->action), app::Command::theme("ocean"));
    EXPECT_FALSE(find(view.entries, "Classic")->checked);
    // After the built-in looks and a separator of its own.
    const auto& themes = find(view.entries, "Theme")->children;
    const auto at = std::ranges::find(themes, std::string_view("Ocean && Sand"), &menu::MenuEntry::label);
    ASSERT_NE(at, themes.end());
    // Two entries must come before this one, or the at - 1 and at - 2 below would step outside the
    // list.
    ASSERT_GE(at - themes.begin(), 2);
    EXPECT_EQ((at - 1)->kind, menu::EntryKind::Separator) << "a separator before the first theme file";
    EXPECT_EQ((at - 2)->label, "Emerald");
}

// A theme file dropped into the themes folder while nobody touches the window (a menu left open, say) is
// listed in the frame the watch itself asks for: no input comes to bring one.
TEST(ThemeCatalogue, ANewThemeFileBringsAFrameOfItsOwn) {
    kzo::testing::TempDir data{"data"};
    ipc::set_data_folder_override(data.path());
    const auto folder = themes_folder();
    ASSERT_TRUE(folder);
    main_testing::MainHarness m;
    const auto frame = [&](Ui& ui) { follow_theme_files(ui.ctx()); };
    m.h.run(frame);
    // Waits for start-up work to settle, so that a later frame can be put down to the new file.
    ASSERT_TRUE(
        kzo::testing::eventually([&] { return m.h.run_until_idle(frame) == 0; }, std::chrono::seconds(10)));
    fs::create_directories(*folder);
    // Written under another extension and then renamed, so the .toml name appears with its content
    // already complete.
    std::ofstream(*folder / "quiet.toml.new") << "name = \"Newly added\"\n";
    fs::rename(*folder / "quiet.toml.new", *folder / "quiet.toml");
    // Searches by id, which is the stem "quiet", not by the name inside the file.
    const auto listed = [&] {
        return std::ranges::find(added_themes(), std::string_view("quiet"), &theme::ThemeListEntry::id) !=
               added_themes().end();
    };
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            // No frame is forced here as m.h.run does in the test above, so the list changes only
            // if something asked for one.
            m.h.run_until_idle(frame);
            return listed();
        },
        std::chrono::seconds(10)))
        << "no frame came to list the new file";
}

}  // namespace
}  // namespace kzo::window
