#include "app/window/main/looks/font_follow.hpp"
#include "app/window/main/tests/core_door.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"
#include "ui/theme/fonts/text_drawing.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

const fs::path kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The stored font comes back at the start, a refused file is a notice and leaves the font that draws, and
// the system font is taken at once.
TEST(InterfaceFont, FollowsTheSettings) {
    if (!fs::is_regular_file(kFont)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    main_testing::MainHarness m;
    auto door = m.core.door();
    m.core.change_settings([](model::Settings& s) { s.interface_font = kFont; });
    const auto pass_until = [&](const std::function<bool()>& done) {
        return kzo::testing::eventually(
            [&] {
                m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
                return done();
            },
            std::chrono::seconds(20));
    };
    ASSERT_TRUE(pass_until([] { return fonts::chosen_font() == kFont; }));
    EXPECT_FALSE(m.core.tick_notice()) << "a restored font is checked quietly";

    kzo::testing::TempDir dir{"fonts"};
    const fs::path bad = dir.path() / "bad.ttf";
    std::ofstream(bad) << "not a font";
    m.core.change_settings([&](model::Settings& s) { s.interface_font = bad; });
    ASSERT_TRUE(pass_until([&] { return m.core.tick_notice().has_value(); }));
    EXPECT_EQ(m.core.tick_notice()->title, "Choose a font file");
    EXPECT_EQ(m.core.tick_notice()->text, "This file can't be used as a font.");
    EXPECT_EQ(m.core.settings()->interface_font, kFont) << "the menu names the font that draws";
    EXPECT_EQ(fonts::chosen_font(), kFont);

    testing::run_on_core(m.core, m.window, app::Command::plain(app::CommandKind::InterfaceFontSystem));
    ASSERT_TRUE(pass_until([] { return !fonts::chosen_font(); }));
    EXPECT_EQ(m.core.settings()->interface_font, std::nullopt);
}

// What a list saved at the last run holds is drawn from the first frame; the Text menu's choice at once.
TEST(InterfaceFont, SmoothTextAndTextSizeFollowTheSettings) {
    main_testing::MainHarness m;
    auto door = m.core.door();
    m.core.change_settings([](model::Settings& s) { s.interface_text_size = 125; });
    m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
    EXPECT_EQ(text_size_percent(), 125);
    EXPECT_FALSE(fonts::smooth_text());
    testing::run_on_core(m.core, m.window, app::Command::flag(app::CommandKind::SmoothText, true));
    m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
    EXPECT_TRUE(fonts::smooth_text());
    testing::run_on_core(m.core, m.window, app::Command::flag(app::CommandKind::SmoothText, false));
    m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
    EXPECT_FALSE(fonts::smooth_text());
    m.core.change_settings([](model::Settings& s) { s.interface_text_size = 100; });
    m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
    EXPECT_EQ(text_size_percent(), 100);
}

// A language chosen from the Language menu loads the fonts of its script, as the Language window's choice
// does.
TEST(InterfaceFont, ALanguageChosenFromTheMenuLoadsItsFonts) {
    fonts::reset_fonts_for_tests();
    std::vector<std::string> builds;
    fonts::set_font_set_builder([&builds](std::string_view language, bool all_scripts) {
        builds.push_back(std::string(language) + (all_scripts ? "+all" : ""));
        auto defs = font_definitions_from_file(kDefaultFontFile);
        return defs ? std::move(*defs) : FontDefinitions{};
    });
    main_testing::MainHarness m;
    auto door = m.core.door();
    m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
    builds.clear();
    testing::run_on_core(m.core, m.window, app::Command::language(std::string("ja")));
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
            return std::ranges::find(builds, "ja") != builds.end();
        },
        std::chrono::seconds(10)))
        << builds.size();
    testing::run_on_core(m.core, m.window, app::Command::language(std::nullopt));
    m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
    fonts::reset_fonts_for_tests();
}

}  // namespace
}  // namespace kzo::window
