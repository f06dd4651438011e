/*
 * Runs follow_interface_font one frame at a time in a MainHarness and checks which font, text size
 * and text drawing result. A setting is changed directly or by a command, and the change shows
 * only after a later frame has run. A font file is checked on another thread, so those tests
 * repeat frames until a condition holds or time runs out. The chosen font, smooth text and
 * interface language are read through free functions and outlive one harness, so the tests put
 * them back at the end.
 */
#include "app/window/main/looks/font_follow.hpp"
#include "app/window/main/tests/core_door.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_menus.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"
#include "ui/theme/fonts/text_drawing.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

// Both are absolute paths on the machine running the tests. A test whose font is absent skips
// itself instead of failing.
const fs::path kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const fs::path kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The stored font comes back at the start, a refused file is a notice and leaves the font that draws, and
// the system font is taken at once.
TEST(InterfaceFont, FollowsTheSettings) {
    if (!fs::is_regular_file(kFont)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    main_testing::MainHarness m;
    auto door = m.core.door();
    // Set before the first frame runs, so that frame meets the path as the stored choice and not
    // as a later change. That is what makes the restore quiet.
    m.core.change_settings([](model::Settings& s) { s.interface_font = kFont; });
    // Each attempt draws a frame first and then asks the condition. Waiting without frames would
    // leave both the new setting and the finished check unnoticed.
    const auto pass_until = [&](const std::function<bool()>& done) {
        return kzo::testing::eventually(
            [&] {
                m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
                return done();
            },
            std::chrono::seconds(20));
    };
    // The rest of the test needs this font in use, since it is what the refused file must fall
    // back to.
    ASSERT_TRUE(pass_until([] { return fonts::chosen_font() == kFont; }));
    EXPECT_FALSE(m.core.tick_notice()) << "a restored font is checked quietly";

    kzo::testing::TempDir dir{"fonts"};
    const fs::path bad = dir.path() / "bad.ttf";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // setting names the file. The path exists and ends in .ttf; only its contents are not a font.
    std::ofstream(bad) << "not a font";
    m.core.change_settings([&](model::Settings& s) { s.interface_font = bad; });
    ASSERT_TRUE(pass_until([&] { return m.core.tick_notice().has_value(); }));
    EXPECT_EQ(m.core.tick_notice()->title, "Choose a font file");
    EXPECT_EQ(m.core.tick_notice()->text, "This file can't be used as a font.");
    // The setting held bad.ttf a moment ago, so this shows it being written back and not merely
    // left alone.
    EXPECT_EQ(m.core.settings()->interface_font, kFont) << "the menu names the font that draws";
    EXPECT_EQ(fonts::chosen_font(), kFont);

    // Sent as a command, the way a menu choice arrives. An empty setting then stands for the
    // system font.
    testing::run_on_core(m.core, m.window, app::Command::plain(app::CommandKind::InterfaceFontSystem));
    ASSERT_TRUE(pass_until([] { return !fonts::chosen_font(); }));
    EXPECT_EQ(m.core.settings()->interface_font, std::nullopt);
}

// A chosen font file's menu titles are measured in it: each title ends before the next one begins.
TEST(InterfaceFont, AChosenFontsMenuTitlesDoNotRunIntoEachOther) {
    const fs::path mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (!fs::is_regular_file(mono)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    main_testing::MainHarness m;
    auto door = m.core.door();
    m.core.change_settings([&](model::Settings& s) { s.interface_font = mono; });
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
            return fonts::chosen_font() == mono;
        },
        std::chrono::seconds(20)));
    m.h.run([&](Ui& ui) {
        const auto titles = menu_bar_captions(ui.ctx());
        // Compares neighbours, so the last title has no check of its own. Writing i + 1 on the
        // left keeps an empty list from wrapping the unsigned size below zero.
        for (std::size_t i = 0; i + 1 < titles.size(); ++i) {
            // The width is taken from the plain caption, without its access key mark, and added to
            // where the text starts, which is not the title's left edge x.
            const float text_end =
                titles[i].text_x +
                menu::menu_label_width(ui.ctx(), parse_access_key(titles[i].caption).plain);
            EXPECT_LE(text_end, titles[i + 1].x)
                << titles[i].caption << " runs into " << titles[i + 1].caption;
        }
    });
    // Goes back to the system font so the next test does not start in the monospaced one. This is
    // only tidying up, so the result of the wait is not checked.
    m.core.change_settings([](model::Settings& s) { s.interface_font = std::nullopt; });
    kzo::testing::eventually(
        [&] {
            m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
            return !fonts::chosen_font();
        },
        std::chrono::seconds(20));
}

// What a list saved at the last run holds is drawn from the first frame; the Text menu's choice at once.
TEST(InterfaceFont, SmoothTextAndTextSizeFollowTheSettings) {
    main_testing::MainHarness m;
    auto door = m.core.door();
    m.core.change_settings([](model::Settings& s) { s.interface_text_size = 125; });
    // One frame is enough here: size and smoothness need no file check, so nothing has to be
    // waited for.
    m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
    EXPECT_EQ(text_size_percent(), 125);
    EXPECT_FALSE(fonts::smooth_text());
    testing::run_on_core(m.core, m.window, app::Command::flag(app::CommandKind::SmoothText, true));
    m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
    EXPECT_TRUE(fonts::smooth_text());
    // Smoothness and then the size return to their starting values, which checks the way back and
    // leaves them as they were for other tests.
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
    // Records each build by name: ("ja", false) gives "ja" and ("ja", true) gives "ja+all", so the
    // search below accepts only a build for that one language. The function holds a reference to
    // builds and must not be called after this test returns.
    fonts::set_font_set_builder([&builds](std::string_view language, bool all_scripts) {
        builds.push_back(std::string(language) + (all_scripts ? "+all" : ""));
        // The default font file serves for every language, so the test does not depend on which
        // script fonts are installed. If it cannot be loaded, empty definitions are returned.
        auto defs = font_definitions_from_file(kDefaultFontFile);
        return defs ? std::move(*defs) : FontDefinitions{};
    });
    main_testing::MainHarness m;
    auto door = m.core.door();
    m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
    // Drops whatever the first frame built, so that a "ja" found later comes from the command.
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

// The window loads its fonts before the program's core applies the stored language; the first frame then
// loads the stored language's script font, as a language chosen later would.
TEST(InterfaceFont, AStartInChineseLoadsItsScriptFont) {
    if (!fs::is_regular_file(kCjk)) GTEST_SKIP() << "fonts-noto-cjk is not installed";
    const struct {
        const char* language;
        const char* row;
        const char* line;  // the log's account of it
    } cases[] = {
        {"zh-hans", "han-sc", R"(fonts: Chinese \(Simplified\) from NotoSansCJK-Regular\.ttc face \d+)"},
        {"zh-hant", "han-tc", R"(fonts: Chinese \(Traditional\) from NotoSansCJK-Regular\.ttc face \d+)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        fonts::reset_fonts_for_tests();
        // The order matters: fonts start while English is active, and the language changes before
        // the first frame. That frame must therefore notice the difference by itself.
        i18n::apply_language_choice("en");
        main_testing::MainHarness m;
        auto door = m.core.door();
        fonts::start_interface_fonts(m.h.ctx());
        i18n::apply_language_choice(c.language);  // the stored language, as the core applies it
        // Opened after the fonts have started, so the search below sees just the lines logged from
        // here on.
        log::Capture capture;
        m.h.run([&](Ui& ui) { follow_interface_font(door, ui.ctx()); });
        // A second, empty frame gives definitions handed over during the first one time to come
        // into use before they are read.
        m.h.run([](Ui&) {});
        const FontDefinitions& defs = m.h.ctx().fonts().definitions();
        EXPECT_TRUE(defs.data.contains(c.row));
        // Loaded font data alone draws nothing; the text's family must list it too. The row is
        // looked for anywhere in the list, since it is a fallback and need not come first.
        const auto dialog = defs.families.find(Family{Family::Named, "tahoma"});
        ASSERT_NE(dialog, defs.families.end());
        EXPECT_NE(std::ranges::find(dialog->second, c.row), dialog->second.end()) << "a fallback of the text";
        bool logged = false;
        // One matching Info record is enough. regex_match compares the whole message, so "fonts:
        // Chinese (Simplified) from NotoSansCJK-Regular.ttc face 2" passes in the first case,
        // while extra words at the end would not. The face number is left open.
        for (const auto& r : capture.records())
            logged |= r.level == log::Level::Info && std::regex_match(r.message, std::regex(c.line));
        EXPECT_TRUE(logged) << capture.text();
    }
    i18n::apply_language_choice("en");
    fonts::reset_fonts_for_tests();
}

}  // namespace
}  // namespace kzo::window
