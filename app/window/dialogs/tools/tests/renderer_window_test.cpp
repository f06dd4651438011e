// The software renderer window over the fake door, pass by pass: how it looks (two scales and Arabic),
// what each look-up answer shows and chooses for the next start, what closes it in each stage, and the
// growth a longer message asks for.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tools/renderer_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

// The fake answer carries this path and the installed row looks for the same text in the window,
// so the test shows that the path reaches the screen unchanged.
constexpr std::string_view kDriver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
constexpr std::string_view kMissing =
    "Mesa's software renderer isn't installed: install the package libgl1-mesa-dri and start KZO again";

// The type hands itself to its base as a template argument, so the base can reach the step, the
// request and the window id without virtual calls. The tests then work through the inherited door,
// state, open, settle, dump and is_open.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &software_renderer_window_step;
    static app::WindowRequest request() { return {app::WindowKind::Renderer}; }
    static ViewportId vp() { return dialog_window_id(kRendererId); }
};

app::MesaOffer installed() {
    return app::MesaOffered{std::string(kDriver)};
}

// The language scope is made before the harness and the window and so outlives both: every pass
// draws in the same language. The two text dumps are compared before the GPU is asked for, so a
// machine without one still checks them and misses only the picture.
void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    // Set before the window opens, so that the look is that of the answered state and not of the
    // look-up.
    w.door.mesa_answer = installed();
    w.open(h);
    const std::string name = testing::look_name("dialogs/software_renderer", ppp, arabic);
    testing::expect_golden_text(w.dump(h), name + "_access.txt");
    testing::expect_golden_text(h.shape_dump(Window::vp()), name + ".txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(Window::vp()), name + ".png");
}

TEST(SoftwareRendererWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(SoftwareRendererWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(SoftwareRendererWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// Looking up shows Cancel; the system's driver is chosen for the next start and named; none leaves the
// renderer as it was and names the package. The look-up is asked once.
TEST(SoftwareRendererWindow, TheLookUpsAnswerDecidesTheNextStartsRenderer) {
    // An empty answer keeps the window in its looking-up state. The text is searched for in the
    // access dump, and chosen tells whether the door must have been given a renderer for the next
    // start.
    struct Case {
        std::string name;
        std::optional<app::MesaOffer> answer;
        std::string text, button;
        bool chosen;
    } cases[] = {
        {"looking up", std::nullopt, "Looking up Mesa's software renderer...", "button:Cancel", false},
        {"installed", installed(), std::string(kDriver), "button:OK", true},
        {"not offered", app::MesaOffer(app::MesaNotOffered{}), std::string(kMissing), "button:OK", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        // The answer comes only after the window has opened, so the answered rows also show that a
        // window already on screen picks up a late answer.
        w.door.mesa_answer = c.answer;
        w.settle(h);
        ASSERT_TRUE(Window::is_open(h));
        EXPECT_TRUE(w.state.waiting.empty()) << "the request no longer waits";
        const std::string dump = w.dump(h);
        EXPECT_TRUE(testing::shows(dump, c.text)) << dump;
        // The query names a node by its role and label, as in "button:Cancel", and gives null when
        // the window has no such node.
        EXPECT_NE(h.ctx().access().query(Window::vp(), c.button), nullptr) << dump;
        // Many passes have run by now. A step that asked the door on each pass instead of once per
        // opening would push this count above one.
        EXPECT_EQ(w.door.mesa_lookups, 1);
        if (c.chosen) {
            EXPECT_EQ(w.door.next_renderer, std::pair(model::RendererKind::OpenGl, true));
            EXPECT_TRUE(testing::shows(dump, "KZO draws with it from its next start.")) << dump;
        } else {
            // Neither a pending look-up nor a refused one may touch the choice, so the optional
            // has to be still empty.
            EXPECT_FALSE(w.door.next_renderer);
        }
    }
}

TEST(SoftwareRendererWindow, WhatClosesItInEachStage) {
    struct Case {
        std::string name;
        std::optional<app::MesaOffer> answer;
        // The action gets only the harness. It finds the window by its static id, so one plain
        // lambda serves for keys, buttons and the close box.
        std::function<void(Harness&)> act;
        // False in one row only: Enter during the look-up has nothing to confirm and must leave
        // the window open, while Enter after an answer closes it.
        bool closes;
    } cases[] = {
        {"Cancel while looking up", std::nullopt, [](Harness& h) { h.click_node("button:Cancel"); }, true},
        {"Escape while looking up", std::nullopt, [](Harness& h) { h.key(Key::Escape); }, true},
        {"Enter while looking up", std::nullopt, [](Harness& h) { h.key(Key::Enter); }, false},
        {"the close box while looking up", std::nullopt, [](Harness& h) { h.close_window(Window::vp()); },
         true},
        {"OK once installed", installed(), [](Harness& h) { h.click_node("button:OK"); }, true},
        {"Enter once installed", installed(), [](Harness& h) { h.key(Key::Enter); }, true},
        {"Escape once installed", installed(), [](Harness& h) { h.key(Key::Escape); }, true},
        {"Enter once not offered", app::MesaOffer(app::MesaNotOffered{}),
         [](Harness& h) { h.key(Key::Enter); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        // Set before opening, unlike in the test above, so that the input of the "once" rows meets
        // a window that already has its answer.
        w.door.mesa_answer = c.answer;
        w.open(h);
        c.act(h);
        w.settle(h);
        EXPECT_EQ(Window::is_open(h), !c.closes);
        // The row that stays open can't show a second opening, so it ends here.
        if (!c.closes) continue;
        // Opened again: a fresh look-up.
        w.door.mesa_answer.reset();
        w.open(h);
        EXPECT_TRUE(testing::shows(w.dump(h), "Looking up Mesa's software renderer...")) << w.dump(h);
        // Two openings make two look-ups. A count of one would mean that the second window lived
        // on what the first had learnt.
        EXPECT_EQ(w.door.mesa_lookups, 2);
    }
}

// The missing driver is worded as the window draws: a language switch while it is shown follows.
TEST(SoftwareRendererWindow, TheMissingDriverFollowsAChangeOfLanguage) {
    Harness h({.gpu = false});
    Window w;
    w.door.mesa_answer = app::MesaOffer(app::MesaNotOffered{});
    w.open(h);
    w.settle(h);
    EXPECT_TRUE(testing::shows(w.dump(h), kMissing)) << w.dump(h);
    {
        // The scope ends with this block, which brings English back for the last check. The window
        // stays open throughout, so the same stored answer is worded three times: English, German,
        // English.
        LanguageScope german("de");
        w.settle(h);
        EXPECT_TRUE(
            testing::shows(w.dump(h),
                           "Mesas Software-Renderer ist nicht installiert: Installieren Sie das Paket "
                           "libgl1-mesa-dri und starten Sie KZO neu"))
            << w.dump(h);
    }
    w.settle(h);
    EXPECT_TRUE(testing::shows(w.dump(h), kMissing)) << w.dump(h);
}

// A message of five lines makes the window 26 points higher than one of three or fewer.
TEST(SoftwareRendererWindow, AFiveLineMessageGrowsTheWindowByTwoLines) {
    Harness h({.gpu = false});
    // The blank at the end gives the text a place to wrap after each word, so the message grows by
    // small steps and can't jump over a line count.
    const std::string word = "renderer ";
    std::string five;
    // The dialog is drawn straight from a view, with no door, request or window state, so the
    // message is the only thing that changes its height.
    SoftwareRendererView view;
    // The loop has no step of its own: lines is measured anew in each round, and starting from 0
    // makes the first round run.
    for (int lines = 0; lines < 5;) {
        five += word;
        view.message = five;
        h.run([&](Ui& root) { software_renderer_dialog(root, view, {0, 0}); }, 2);
        // Three lines fit without growth and each further one adds 13 points: no growth gives 3,
        // 13 gives 4 and 26 gives 5, which ends the loop.
        lines = 3 + static_cast<int>(grown_height(h.ctx(), kRendererId).value_or(0) / 13);
        // Keeps the loop finite if the dialog never grows. A word has 9 characters, so the 445th
        // makes 4005 and fails the test.
        ASSERT_LT(five.size(), 4000u);
    }
    // The division above rounds down, so the loop would also end at 30 or 39 points. This check
    // pins the growth to exactly two lines of 13.
    EXPECT_EQ(grown_height(h.ctx(), kRendererId), std::optional<float>(26));
    view.message = "Short.";
    h.run([&](Ui& root) { software_renderer_dialog(root, view, {0, 0}); }, 2);
    // Growth has to be given back when the message gets shorter. No entry and an entry of 0 count
    // alike.
    EXPECT_EQ(grown_height(h.ctx(), kRendererId).value_or(0), 0);
}

}  // namespace
}  // namespace kzo::window
