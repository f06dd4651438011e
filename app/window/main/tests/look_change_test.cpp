// A change of look shows at once: a theme chosen, or the dark look switched, in the middle of a pass
// brings the next pass without any input, and that pass draws in the new colours.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/looks/look_follow.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/no_new_threads.hpp"
#include "testing/temp_dir.hpp"
#include "ui/theme/theme_access.hpp"
#include "ui/theme/theme_files.hpp"
#include "ui/theme/theme_load_thread.hpp"

namespace kzo::window {
namespace {

class LookChange : public main_testing::MainFrameTest {
  protected:
    void TearDown() override {
        theme::set_dark_mode_active(false);
        theme::set_current_theme(before);
        MainFrameTest::TearDown();
    }
    // The colour the last pass filled the window with.
    Rgba8 window_fill() {
        for (const auto& s : h.ctx().shapes(Context::root())->shapes) {
            if (const auto* r = std::get_if<Shape::RectFill>(&s.what)) return r->fill;
            if (const auto* c = std::get_if<Shape::RectCrisp>(&s.what)) return c->fill;
        }
        return {};
    }
    theme::ThemePtr before = theme::current_theme_ptr();
};

TEST_F(LookChange, AChosenThemeOrTheDarkLookIsDrawnWithoutFurtherInput) {
    theme::set_current_theme(theme::find_builtin_theme("classic"));
    build(app::testing::empty_store());
    const Rgba8 classic_light = window_fill();
    ASSERT_EQ(classic_light, theme::find_builtin_theme("classic")->light[theme::Role::Window]);
    struct Case {
        const char* what;
        app::Command command;
        std::string_view theme;
        bool dark;
    } cases[] = {
        {"a theme from the menu", app::Command::theme("metro"), "metro", false},
        {"the dark look switched on", app::Command::plain(app::CommandKind::ToggleAlwaysDark), "metro", true},
        {"another theme while dark", app::Command::theme("classic"), "classic", true},
        {"the dark look switched off", app::Command::plain(app::CommandKind::ToggleAlwaysDark), "classic",
         false},
    };
    for (const auto& c : cases) {
        // The command comes in during a pass, after the window was drawn, as a click on a menu entry does.
        h.run([&](Ui& root) {
            testing::frame_on_core(*core, window, root);
            auto door = core->door();
            run_window_command(door, window, c.command);
        });
        const int passes = h.run_until_idle(frame());
        EXPECT_GE(passes, 1) << c.what << ": no pass came after the change";
        const theme::ThemePtr wanted = theme::find_builtin_theme(c.theme);
        EXPECT_EQ(window_fill(), (c.dark ? wanted->dark : wanted->light)[theme::Role::Window]) << c.what;
        EXPECT_EQ(theme::dark_mode_active(), c.dark) << c.what;
    }
}

// A theme file that cannot be read keeps the look in use, says so in the log and in a notice, and keeps the
// choice; one that loads with issues logs each of them.
TEST_F(LookChange, AThemeFileThatCannotBeReadKeepsTheLookInUseAndSaysSo) {
    kzo::testing::TempDir folder("look-change");
    const std::filesystem::path broken = folder.path() / "broken.toml";
    const std::filesystem::path odd = folder.path() / "odd.toml";
    ASSERT_TRUE(platform::write_text_file(broken, "[colors\nwindow = "));
    ASSERT_TRUE(platform::write_text_file(odd, "name = \"Odd\"\ncontrols = 5\n"));
    theme::set_current_theme(theme::find_builtin_theme("metro"));
    build(app::testing::empty_store());
    const struct {
        std::filesystem::path file;
        std::string_view log_line_end;
        bool kept;
    } cases[] = {{broken, "; the look in use kept", true}, {odd, "controls: not a table", false}};
    for (const auto& c : cases) {
        theme::set_current_theme(theme::find_builtin_theme("metro"));
        log::Capture log;
        h.run([&](Ui& root) {
            testing::frame_on_core(*core, window, root);
            auto door = core->door();
            run_window_command(door, window, app::Command::theme(c.file.string()));
        });
        ASSERT_TRUE(kzo::testing::eventually([&] {
            h.run_until_idle(frame());
            return log.text().find(c.log_line_end) != std::string::npos;
        })) << c.file
            << "\n"
            << log.text();
        EXPECT_NE(log.text().find("theme " + c.file.string() + ": "), std::string::npos) << log.text();
        EXPECT_EQ(theme::current_theme_ptr()->id == "metro", c.kept) << theme::current_theme_ptr()->id;
        EXPECT_EQ(core->settings()->theme, c.file.string());
        // The notice window shows it.
        std::optional<app::Notice>& notice = window.frame.windows.pending_notice;
        ASSERT_EQ(notice.has_value(), c.kept) << c.file;
        if (!notice) continue;
        EXPECT_EQ(notice->title, "Theme");
        EXPECT_EQ(
            notice->text.shown().rfind("This file can't be used as a theme: " + c.file.string() + ": ", 0),
            0u)
            << notice->text;
        notice.reset();
    }
}

// The theme "pywal" follows pywal's colours file: a rewrite is read again by the "theme files" thread and the
// window draws in the new colours, with a log line saying why.
TEST_F(LookChange, ThePywalThemeFollowsItsColoursFileWhenPywalRewritesIt) {
    kzo::testing::TempDir folder("look-pywal");
    const std::filesystem::path colours = folder.path() / "wal" / "colors.json";
    kzo::testing::ScopedVariable cache{"PYWAL_CACHE_DIR", colours.parent_path().string()};
    std::filesystem::create_directories(colours.parent_path());
    const auto write_colours = [&](std::string_view background) {
        ASSERT_TRUE(platform::write_text_file(
            colours,
            std::string(R"({"special": {"background": ")") + std::string(background) +
                R"(", "foreground": "#e0e0e0"}, "colors": {"color1": "#cc3333", "color2": "#33cc33", "color3": "#cccc33", "color4": "#3399ff"}})"));
    };
    write_colours("#101010");
    build(app::testing::empty_store());
    h.run([&](Ui& root) {
        testing::frame_on_core(*core, window, root);
        auto door = core->door();
        run_window_command(door, window, app::Command::theme("pywal"));
    });
    Rgba8 first{};
    ASSERT_TRUE(kzo::testing::eventually([&] {
        h.run_until_idle(frame());
        first = window_fill();
        return theme::current_theme_ptr()->id == "pywal";
    })) << theme::current_theme_ptr()->id;
    log::Capture log;
    // Another size as well as another time, so a coarse file clock still sees the rewrite.
    write_colours("#20302a  ");
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            h.run_until_idle(frame());
            return window_fill() != first;
        },
        std::chrono::seconds(20)))
        << log.text();
    EXPECT_NE(log.text().find("theme pywal: pywal's colours changed, read again"), std::string::npos)
        << log.text();
    EXPECT_EQ(theme::current_theme_ptr()->id, "pywal");
}

// A theme file follows its rewrites as pywal's colours do, through the file it inherits as well; a rewrite of
// a file the chosen theme was not read from changes nothing.
TEST_F(LookChange, TheChosenThemeFileIsDrawnAgainWhenItIsRewritten) {
    kzo::testing::TempDir folder("look-file");
    const std::filesystem::path mine = folder.path() / "mine.toml";
    const std::filesystem::path base = folder.path() / "base.toml";
    const std::filesystem::path other = folder.path() / "other.toml";
    // Each rewrite has another size as well as another time, so a coarse file clock still sees it.
    const auto write_theme = [](const std::filesystem::path& file, std::string_view text) {
        ASSERT_TRUE(platform::write_text_file(file, std::string(text)));
    };
    write_theme(mine, "name = \"Mine\"\ninherits = \"base\"\nlight.window = \"#402020\"\n");
    write_theme(base, "light.text = \"#101010\"\n");
    write_theme(other, "light.window = \"#204020\"\n");
    theme::set_current_theme(theme::find_builtin_theme("classic"));
    build(app::testing::empty_store());
    h.run([&](Ui& root) {
        testing::frame_on_core(*core, window, root);
        auto door = core->door();
        run_window_command(door, window, app::Command::theme(mine.string()));
    });
    ASSERT_TRUE(kzo::testing::eventually([&] {
        h.run_until_idle(frame());
        return window_fill() == Rgba8{0x40, 0x20, 0x20, 0xff};
    })) << theme::current_theme_ptr()->id;
    const struct {
        const char* what;
        std::filesystem::path file;
        std::string_view text;
        Rgba8 fill;
    } cases[] = {
        {"the chosen file",
         mine,
         "name = \"Mine\"\ninherits = \"base\"\nlight.window = \"#008080\"\n",
         {0x00, 0x80, 0x80, 0xff}},
        {"the file it inherits", base, "light.window = \"#e0ffff\"\n", {0x00, 0x80, 0x80, 0xff}},
        {"the file it inherits, its own colour gone",
         mine,
         "name = \"Mine\"\ninherits = \"base\"\n",
         {0xe0, 0xff, 0xff, 0xff}},
    };
    for (const auto& c : cases) {
        log::Capture log;
        write_theme(c.file, c.text);
        ASSERT_TRUE(kzo::testing::eventually(
            [&] {
                h.run_until_idle(frame());
                return log.text().find("theme " + mine.string() + ": its file changed, read again") !=
                       std::string::npos;
            },
            std::chrono::seconds(20)))
            << c.what << "\n"
            << log.text();
        h.run_until_idle(frame());
        EXPECT_EQ(window_fill(), c.fill) << c.what;
    }
    // The theme that was not chosen: its rewrite is never read into the window.
    const std::uint64_t reloads = theme::hold_theme_files(std::nullopt, {})->reloads();
    log::Capture log;
    write_theme(other, "light.window = \"#ff00ff\"\n\n");
    // A rewrite of the chosen file after it is a mark that the watcher's passes have seen the other one.
    write_theme(mine, "name = \"Mine\"\ninherits = \"base\"\n\n");
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            h.run_until_idle(frame());
            return log.text().find("its file changed, read again") != std::string::npos;
        },
        std::chrono::seconds(20)))
        << log.text();
    EXPECT_EQ(window_fill(), (Rgba8{0xe0, 0xff, 0xff, 0xff}));
    EXPECT_EQ(theme::hold_theme_files(std::nullopt, {})->reloads(), reloads + 1);
    EXPECT_EQ(theme::current_theme_ptr()->name, "Mine");
}

// The theme's text sizes reach the toolkit's text styles in the window's next pass.
TEST_F(LookChange, TheThemesTextSizesReachTheToolkitsTextStyles) {
    build(app::testing::empty_store());
    EXPECT_FLOAT_EQ(h.ctx().text_style(TextStyle::Body).size_pt, 12);
    theme::ResolvedTheme sized = theme::classic_theme();
    sized.id = "sized";
    sized.sizes[theme::Size::FontSmall] = 9;
    sized.sizes[theme::Size::FontBody] = 18;
    sized.sizes[theme::Size::FontHeading] = 28;
    theme::set_current_theme(std::move(sized));
    h.run(frame());
    EXPECT_FLOAT_EQ(h.ctx().text_style(TextStyle::Small).size_pt, 9);
    EXPECT_FLOAT_EQ(h.ctx().text_style(TextStyle::Body).size_pt, 18);
    EXPECT_FLOAT_EQ(h.ctx().text_style(TextStyle::Heading).size_pt, 28);
}

// A theme file chosen when no thread can start (the address space has no room for its stack, in a child
// process of its own) is not loaded: the log says so, the look in use and its recorded choice stay, and no
// load is left pending.
TEST(ThemeChoice, AThemeFileWithoutAThreadKeepsTheLookInUse) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kzo::testing::TempDir folder("no-thread");
    const std::string file = (folder.path() / "red.toml").string();
    ASSERT_TRUE(platform::write_text_file(file, "name = \"Red\"\n[light]\nwindow = \"#ff0000\"\n"));
    const auto without_threads = [&] {
        apply_theme_choice("metro", {});
        log::Capture log;
        kzo::testing::leave_no_room_for_threads();
        apply_theme_choice(file, {});
        const bool said = log.text() == "theme " + file + ": no thread to load it (" +
                                            std::error_code(EAGAIN, std::generic_category()).message() +
                                            "); the look in use kept\n";
        const bool kept =
            theme::current_theme_ptr()->id == "metro" && theme::recorded_theme_choice().name == "metro";
        std::_Exit(!said ? 1 : !kept ? 2 : theme::collect_theme_load() ? 4 : 0);
    };
    EXPECT_EXIT(without_threads(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace kzo::window
