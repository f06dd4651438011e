// Choosing the theme "native" from the View menu's Theme list: it is kept in the settings, the menu shows it
// chosen, the desktop's accent (here the test override) colours the look at once, and a theme file chosen
// just before, still loading, never takes its place.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_menus.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/temp_dir.hpp"
#include "ui/theme/theme_access.hpp"
#include "ui/theme/theme_load_thread.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;

const menu::MenuEntry* find_entry(const std::vector<menu::MenuEntry>& entries, std::string_view label) {
    for (const auto& e : entries) {
        if (e.label == label) return &e;
        if (const auto* c = find_entry(e.children, label)) return c;
    }
    return nullptr;
}

TEST(NativeLook, ChoosingNativeTakesTheDesktopsAccentAndALateThemeFileNeverUndoesIt) {
    kzo::testing::TempDir dir("kzo-native-look");
    // Should this start the process's look thread, it reads a plain light look.
    std::ofstream(dir.path() / "look") << "dark=0\n";
    ::setenv("KZO_PERSONALIZE_KEY", (dir.path() / "look").c_str(), 0);
    ::setenv("KZO_NATIVE_ACCENT", "#c42b1c", 1);
    const theme::ThemePtr before = theme::current_theme_ptr();
    testing::FakeWindowModel door;
    MainWindow window;

    run_window_command(door, window, app::Command::theme("native"));
    EXPECT_EQ(door.settings()->theme, "native");
    EXPECT_EQ(theme::current_theme().id, "native");
    EXPECT_EQ(theme::current_theme().name, "Native");
    EXPECT_EQ(theme::current_theme().light[theme::Role::Accent], Rgba8::opaque(0xc4, 0x2b, 0x1c));
    const auto menus = build_menus(door, window.layout, 3).entries;
    ASSERT_TRUE(find_entry(menus, "Native"));
    EXPECT_TRUE(find_entry(menus, "Native")->checked);
    EXPECT_FALSE(find_entry(menus, "Classic")->checked);

    // A theme file, then native before the file's thread is done: the file's result is dropped.
    std::ofstream(dir.path() / "late.toml") << "name = \"Late\"\n";
    run_window_command(door, window, app::Command::theme((dir.path() / "late.toml").string()));
    run_window_command(door, window, app::Command::theme("native"));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(theme::collect_theme_load().has_value());
    EXPECT_EQ(theme::current_theme().id, "native");
    EXPECT_EQ(door.settings()->theme, "native");

    // Classic, chosen later, replaces it whole.
    run_window_command(door, window, app::Command::theme("classic"));
    EXPECT_EQ(theme::current_theme().id, "classic");
    ::unsetenv("KZO_NATIVE_ACCENT");
    theme::set_current_theme(before);
}

}  // namespace
}  // namespace kzo::window
