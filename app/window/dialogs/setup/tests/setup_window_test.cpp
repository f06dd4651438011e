// The welcome window over the fake door, pass by pass: how it looks (two scales and Arabic), its steps and
// buttons and keys, the language it applies, and what the settings keep when it ends.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/setup/setup_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

ViewportId vp() {
    return dialog_window_id(kSetupId);
}

// The wizard opened by the first start's answer: no tools folder, so nothing runs in the background.
struct Welcome {
    FakeWindowModel door;
    WindowsState state;
    explicit Welcome(app::Need need) { door.first_start_answer = {need, std::nullopt}; }
    // The lambda keeps a pointer to this object, so a Welcome has to stay in place and outlive the
    // passes run with its frame.
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { setup_window_step(door, state, root); };
    }
    // No request is queued here: the step opens the window from the door's first start answer, so
    // that answer has to be set before this call. Focus comes after two passes, which give the
    // step the chance to make the window, and before any key is sent.
    void open(Harness& h) {
        h.run(frame(), 2);
        h.focus_window(vp(), true);
        settle(h);
    }
    // Each round runs until idle and then waits up to five seconds for the image thread, because a
    // decoded picture can call for more passes. Four rounds are the limit, a false from wait_idle
    // ends them sooner, and the last run_until_idle takes in what the last wait brought.
    void settle(Harness& h) {
        h.run(frame(), 2);
        for (int i = 0; i < 4; ++i) {
            h.run_until_idle(frame());
            if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
        }
        h.run_until_idle(frame());
    }
    bool is_open(const Harness& h) const {
        for (ViewportId id : h.open_windows())
            if (id == vp()) return true;
        return false;
    }
    // Both flags have to be set, so a window that showed one question still has to record both
    // before this turns true.
    bool asked() const { return door.settings()->language_asked && door.settings()->helpers_asked; }
};

void check_look(float ppp, const char* language, bool helpers_step) {
    LanguageScope scope(language);
    Harness h({.native_ppp = ppp});
    Welcome w({true, true, false});
    w.open(h);
    // The node is named by its caption, so this click works with the English text; the tests below
    // take the helpers step in English alone.
    if (helpers_step) {
        h.click_node("button:Next");
        w.settle(h);
    }
    // Builds the golden files' shared stem: the English helpers step at 1.25 gives
    // dialogs/setup_helpers_ppp1.25, the first step in Arabic at 1 gives dialogs/setup_ar_ppp1.
    // English adds no language part. A change to these pieces cuts the tests off from their stored
    // files.
    const std::string name = std::string("dialogs/setup") + (helpers_step ? "_helpers" : "") +
                             (std::string(language) == "en" ? "" : std::string("_") + language) +
                             (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(h.access_dump(vp()), name + "_access.txt");
    if (h.gpu_skip_reason().empty()) testing::expect_golden(h.screenshot(vp()), name + ".png");
}

TEST(SetupWindow, LooksAtOnePixelPerPoint) {
    check_look(1, "en", false);
}
TEST(SetupWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, "en", false);
}
TEST(SetupWindow, HelpersStepLooksAtOnePixelPerPoint) {
    check_look(1, "en", true);
}
TEST(SetupWindow, HelpersStepLooksAtOneAndAQuarter) {
    check_look(1.25f, "en", true);
}
TEST(SetupWindow, ArabicIsMirrored) {
    check_look(1, "ar", false);
}

// The language step loads every script's font and the next step lets them go: the status line's
// "Tasks → Download video" still has a face that draws the arrow, not the dialog font's empty box.
TEST(SetupWindow, TheHelpersStatusLineKeepsItsArrowOnceTheScriptFontsGo) {
    fonts::reset_fonts_for_tests();
    Harness h({.gpu = false});
    Welcome w({true, true, false});
    w.open(h);
    h.click_node("button:Next");
    w.settle(h);
    ASSERT_NE(h.access_dump(vp()).find("Tasks → Download video from a page."), std::string::npos);
    Fonts& fonts = h.ctx().fonts();
    ASSERT_TRUE(fonts.definitions().data.contains("tahoma")) << "the interface set is the one drawing";
    EXPECT_FALSE(fonts.definitions().data.contains("han-sc")) << "the script fonts are gone";
    // Lays the arrow out alone in the interface font and follows its first cluster to a face
    // number, that face's name and its font data. The glyph is then looked up in that data, as a
    // cluster alone doesn't show that its face has the character.
    const auto block = fonts.line("→", ui_font());
    ASSERT_FALSE(block->rows.empty() || block->rows.front().clusters.empty());
    const std::string face = fonts.face_name(block->rows.front().clusters.front().face);
    ASSERT_TRUE(fonts.definitions().data.contains(face)) << face;
    EXPECT_TRUE(fonts.has_glyph(fonts.definitions().data.at(face), U'→')) << face << " has no arrow";
    fonts::reset_fonts_for_tests();
}

TEST(SetupWindow, NothingToAskOpensNothing) {
    Harness h({.gpu = false});
    Welcome w({false, false, false});
    // An answer without a Need differs from a Need whose flags are all false. The constructor can
    // pass just the latter, so the Need is taken out here, before the window's first pass.
    w.door.first_start_answer.need.reset();
    w.open(h);
    EXPECT_FALSE(w.is_open(h));
    // Several passes have run by now, yet the door was asked once, so the question is not repeated
    // on each pass.
    EXPECT_EQ(w.door.first_start_asks, 1);
    EXPECT_FALSE(w.asked()) << "the settings stay as they were";
}

TEST(SetupWindow, ButtonsAndKeysMoveBetweenStepsAndEndIt) {
    struct Case {
        std::string what;
        // The first flag asks for the language step and the second for the helpers step: {true,
        // true, false} makes two steps, {false, true, false} makes one.
        app::Need need;
        std::function<void(Harness&, Welcome&)> act;
        bool open;         // after the act
        const char* step;  // the strip's text then, when open
    } cases[] = {
        {"Next moves on",
         {true, true, false},
         [](Harness& h, Welcome&) { h.click_node("button:Next"); },
         true,
         "Step 2 of 2: Video helpers"},
        {"Back on the first step does nothing",
         {true, true, false},
         [](Harness& h, Welcome&) { h.click_node("button:Back"); },
         true,
         "Step 1 of 2: Language"},
        {"Next then Back",
         {true, true, false},
         [](Harness& h, Welcome& w) {
             h.click_node("button:Next");
             // The passes between the clicks bring up the second step; without them Back would be
             // clicked on the first, where it does nothing.
             w.settle(h);
             h.click_node("button:Back");
         },
         true,
         "Step 1 of 2: Language"},
        {"Close",
         {true, true, false},
         [](Harness& h, Welcome&) { h.click_node("button:Close"); },
         false,
         nullptr},
        {"Escape", {true, true, false}, [](Harness& h, Welcome&) { h.key(Key::Escape); }, false, nullptr},
        {"the close box",
         {true, true, false},
         [](Harness& h, Welcome&) { h.close_window(vp()); },
         false,
         nullptr},
        {"Enter on the last step finishes",
         {false, true, false},
         [](Harness& h, Welcome&) { h.key(Key::Enter); },
         false,
         nullptr},
        {"Finish",
         {false, true, false},
         [](Harness& h, Welcome&) { h.click_node("button:Finish"); },
         false,
         nullptr},
        {"Escape on the last step",
         {false, true, false},
         [](Harness& h, Welcome&) { h.key(Key::Escape); },
         false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        Welcome w(c.need);
        w.open(h);
        // Checked before the act, since a window that never opened would also count as closed in
        // the closing cases.
        ASSERT_TRUE(w.is_open(h));
        c.act(h, w);
        w.settle(h);
        EXPECT_EQ(w.is_open(h), c.open);
        EXPECT_EQ(w.asked(), !c.open) << "the settings keep both questions asked once it ended";
        if (c.step) {
            EXPECT_NE(h.access_dump(vp()).find(c.step), std::string::npos) << h.access_dump(vp());
        }
    }
}

TEST(SetupWindow, ASingleStepHasFinishAndNoClose) {
    Harness h({.gpu = false});
    Welcome w({false, true, false});
    w.open(h);
    const std::string dump = h.access_dump(vp());
    EXPECT_NE(dump.find("button \"Finish\""), std::string::npos) << dump;
    // Back stays in the tree but disabled, while Close is gone from it altogether; the quotes keep
    // the search to a whole caption.
    EXPECT_EQ(dump.find("\"Close\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("button \"Back\" disabled"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Step 1 of 1: Video helpers"), std::string::npos) << dump;
}

TEST(SetupWindow, TheChosenLanguageIsAppliedOnNextAndTheCurrentOneFollowsTheSystem) {
    struct Case {
        std::optional<std::string> picked;
        std::optional<std::string> saved;
        bool applied;
    } cases[] = {
        {"de", "de", true},
        // The language already reported is not reported again.
        {current_language_code(), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.value_or("-"));
        LanguageScope scope("en");
        Harness h({.gpu = false});
        Welcome w({true, true, false});
        w.open(h);
        SetupState* state = open_setup_state(h.ctx());
        ASSERT_NE(state, nullptr);
        // The pick is written straight into the open window's state, which is why that state is
        // fetched after open; Next then takes it as the chosen language.
        state->picker->selected = c.picked;
        h.click_node("button:Next");
        w.settle(h);
        EXPECT_EQ(w.door.settings()->language, c.saved);
        // Applying a language marks its question asked at once, while the window is still open.
        // With the current language, Next leaves both the saved language and the flag alone.
        EXPECT_EQ(w.door.settings()->language_asked, c.applied);
        if (c.applied) {
            EXPECT_EQ(i18n::active_language_code(), "de");
        }
        EXPECT_TRUE(w.is_open(h)) << "the window stays on its next step";
    }
}

}  // namespace
}  // namespace kzo::window
