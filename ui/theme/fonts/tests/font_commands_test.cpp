/*
 * Tests the way from a chosen file to the interface font as the window sees it. The choice starts
 * a check on another thread, a later frame calls take_font_check, and then either the file is the
 * chosen font or the earlier font stays and a refusal may be shown. The chosen font, the pending
 * path and the loading state are global, so the fixture resets them around each test.
 */
#include "ui/theme/fonts/font_commands.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"
#include "ui/theme/fonts/tests/font_fixtures.hpp"

namespace kzo::ui::fonts {
namespace {

using testing::check_font;

// Waits for the "ui-font" thread's result like the window's frames do.
std::optional<FontRefusal> frames_until_settled(Context& ctx, const std::filesystem::path& file) {
    // Gives up after about 2.5 seconds, 500 rounds of 5 ms. An empty answer can thus mean that the
    // file was accepted or that time ran out, so the caller must look at chosen_font() too.
    for (int i = 0; i < 500; ++i) {
        auto refusal = take_font_check(ctx);
        if (refusal || chosen_font() == file) return refusal;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

class FontCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_fonts_for_tests(); }
    void TearDown() override {
        // Runs even when an ASSERT ended the test early, so a font chosen there can't lead the
        // sets of the next test.
        set_chosen_font(std::nullopt);
        set_pending_font_path(std::nullopt);
        reset_fonts_for_tests();
    }
};

TEST_F(FontCommandsTest, AGoodFileBecomesTheInterfaceFontAndTheSystemFontComesBack) {
    // Declared before the harness, so the folder goes only after it.
    const testing::FontsDir dir(
        {{"NotoSans-Regular.ttf", "NotoSans-Regular.ttf"}, {"tahoma.ttf", "tahoma.ttf"}});
    ::kzo::ui::testing::Harness h;
    const auto file = check_font("good.ttf");
    choose_interface_font(h.ctx(), PendingFont{file, 2}, true);
    EXPECT_FALSE(frames_until_settled(h.ctx(), file));
    ASSERT_EQ(chosen_font(), file);
    h.run([](Ui&) {});
    const auto& defs = h.ctx().fonts().definitions();
    // The chosen file is stored under the base font's name, "segoe-ui", and leads "tahoma"; the
    // byte count shows that the entry holds this file and not the base font.
    EXPECT_EQ(defs.families.at(Family{Family::Named, "tahoma"}).front(), "segoe-ui");
    EXPECT_EQ(defs.data.at("segoe-ui").bytes->size(), std::filesystem::file_size(file));

    // Going back to the system font has no file to check, so it holds at once and needs no
    // polling.
    choose_interface_font(h.ctx(), std::nullopt, true);
    EXPECT_EQ(chosen_font(), std::nullopt);
    h.run([](Ui&) {});
    EXPECT_EQ(h.ctx().fonts().definitions().families.at(Family{Family::Named, "tahoma"}).front(), "tahoma");
}

TEST_F(FontCommandsTest, ARefusedChoiceIsReportedOnlyWhenTheUserJustMadeIt) {
    ::kzo::ui::testing::Harness h;
    const auto bad = check_font("truncated.ttf");
    for (const bool report : {true, false}) {
        choose_interface_font(h.ctx(), PendingFont{bad, 0}, report);
        std::optional<FontRefusal> refusal;
        // Without a report no refusal arrives, so this loop runs all its 200 rounds, about one
        // second, which gives the check time to end.
        for (int i = 0; i < 200 && !refusal; ++i) {
            refusal = take_font_check(h.ctx());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(refusal.has_value(), report);
        if (refusal) {
            // The user gets one general text; the path and the reason go to the log.
            EXPECT_EQ(refusal->title, "Choose a font file");
            EXPECT_EQ(refusal->text, "This file can't be used as a font.");
        }
        EXPECT_EQ(chosen_font(), std::nullopt) << "the system font stays";
    }
}

// The window runs a pass only when something asks for one: the check's outcome must ask, or a refusal
// waits for the user's next input.
TEST_F(FontCommandsTest, TheCheckWakesAnIdleWindowWithItsOutcome) {
    const testing::FontsDir dir(
        {{"NotoSans-Regular.ttf", "NotoSans-Regular.ttf"}, {"tahoma.ttf", "tahoma.ttf"}});
    struct Case {
        const char* file;
        bool refused;
    };
    for (const Case c : {Case{"truncated.ttf", true}, Case{"good.ttf", false}}) {
        ::kzo::ui::testing::Harness h;
        (void)h.run_until_idle([](Ui&) {});
        // The window is idle from here on, so a later pass runs only because the choice or its
        // check asked for one.
        const auto file = check_font(c.file);
        choose_interface_font(h.ctx(), PendingFont{file, 0}, true);
        std::optional<FontRefusal> refusal;
        bool settled = false;
        for (int i = 0; i < 400 && !settled; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Passes run only when one is due, as in the window's loop.
            (void)h.run_until_idle([&](Ui& ui) {
                // One call may run several passes; the guard keeps a refusal already taken from
                // being overwritten by the empty answer of the next.
                if (!refusal) refusal = take_font_check(ui.ctx());
                settled = refusal.has_value() || chosen_font() == file;
            });
        }
        EXPECT_TRUE(settled) << c.file << ": no pass ran for the check's outcome";
        EXPECT_EQ(refusal.has_value(), c.refused) << c.file;
        // TearDown comes only after both cases, so each clears the global choice itself.
        set_chosen_font(std::nullopt);
        set_pending_font_path(std::nullopt);
    }
}

}  // namespace
}  // namespace kzo::ui::fonts
