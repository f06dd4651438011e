// The browser extension window over the fake door, pass by pass: how it looks (two scales and Arabic), the
// rows' buttons and where they lead, the Connected marks, the status line and Set it up, what closes it and
// what "Don't ask again" keeps, the once-per-run offer and the busy user who holds it back.

#include "app/window/dialogs/setup/extension_window.hpp"
#include "app/window/dialogs/setup/setup_window.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "testing/eventually.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

// Passes itself to `DoorWindow` as the template argument, so the shared base can reach these
// static members by name: the step to run, the request that opens the window and the viewport to
// look at.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &extension_window_step;
    static app::WindowRequest request() { return app::named_window("extension"); }
    static ViewportId vp() { return dialog_window_id(kExtensionWindowId); }
};

// Passes until the dump shows `text` (the status is asked on a thread of its own).
bool comes_to_show(Harness& h, Window& w, std::string_view text) {
    // Each try runs a frame first, since an answer from the status thread reaches the dump only
    // when the window is drawn again. The open check comes before the dump, so a closed window
    // counts as not showing the text.
    return ::kzo::testing::eventually([&] {
        h.run(w.frame());
        return Window::is_open(h) && testing::shows(w.dump(h), text);
    });
}

const platform::InstalledBrowser kFirefox{"Mozilla Firefox", "/usr/bin/firefox"};
const platform::InstalledBrowser kBrave{"Brave", "/usr/bin/brave-browser"};
// Has no program path, so opening its page has to go through the desktop rather than a program.
const platform::InstalledBrowser kChromium{"Chromium", std::nullopt};

// Compares three records of one state: the access dump, the painted shapes and the picture. The
// browsers cover a connected row, an unconnected one and one without a program.
void check_look(float ppp, bool arabic) {
    // Lives to the end of the function, so the window's texts and the `translate` call below use
    // the same language.
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.extension_browsers = {kFirefox, kBrave, kChromium};
    w.door.set_extension_status({{"Mozilla Firefox"}, true, true});
    w.open(h);
    // The golden files may be compared only once the status has arrived; before that the dump
    // would depend on how fast the thread answered.
    ASSERT_TRUE(
        comes_to_show(h, w, i18n::translate("Connected: downloads from your browser now come here.")));
    w.settle(h);
    const std::string name = testing::look_name("dialogs/extension_window", ppp, arabic);
    testing::expect_golden_text(w.dump(h), name + "_access.txt");
    testing::expect_golden_text(h.shape_dump(Window::vp()), name + ".txt");
    // Stands after the text comparisons, so a computer without a GPU still checks those and skips
    // only the picture.
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(Window::vp()), name + ".png");
}

TEST(ExtensionWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(ExtensionWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(ExtensionWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// One row has a program and the other has none, so the two clicks must end in different lists:
// Firefox in `program_opens`, Chromium in `desktop_opens`. Checking that each list holds exactly
// one entry also shows that no click went both ways.
TEST(ExtensionWindow, RowsLeadToTheStoreOrTheGuide) {
    Harness h({.gpu = false});
    Window w;
    w.door.extension_browsers = {kFirefox, kChromium};
    w.door.set_extension_status({{}, false, true});
    w.open(h);
    ASSERT_TRUE(comes_to_show(h, w, "Once it is added, this window says so."));
    const std::string dump = w.dump(h);
    EXPECT_TRUE(testing::shows(dump, "Add the extension to Mozilla Firefox")) << dump;
    EXPECT_TRUE(testing::shows(dump, "Show me how to add the extension to Chromium"))
        << "no store id in this build";
    h.click_node("button:Add the extension to Mozilla Firefox");
    w.settle(h);
    h.click_node("button:Show me how to add the extension to Chromium");
    w.settle(h);
    // The records are guarded by this mutex, so it is held for all the reads that follow. It is
    // taken only after the last `settle`, when no more frames have to run.
    std::lock_guard lock(w.door.extension_world->mutex);
    ASSERT_EQ(w.door.extension_world->program_opens.size(), 1u);
    EXPECT_EQ(w.door.extension_world->program_opens[0],
              (std::pair<std::string, std::string>{
                  "/usr/bin/firefox", "https://addons.mozilla.org/firefox/addon/kivo-download-manager/"}));
    ASSERT_EQ(w.door.extension_world->desktop_opens.size(), 1u)
        << "a row without a program: the desktop opens it";
    EXPECT_TRUE(w.door.extension_world->desktop_opens[0].find("guide-catch-browser-downloads") !=
                std::string::npos)
        << w.door.extension_world->desktop_opens[0];
}

// Each case has one row and one connection name, and checks whether that name marks the row. A
// connection named "Google Chrome" marks Vivaldi, but neither Chromium nor Microsoft Edge; "Brave
// Browser" marks the shorter row name "Brave".
TEST(ExtensionWindow, ConnectedMarksFollowTheConnectionNames) {
    struct Case {
        std::string row;
        std::string connected_as;
        bool marked;
    };
    const std::vector<Case> cases = {
        {"Brave", "Brave Browser", true},
        {"Vivaldi", "Google Chrome", true},
        {"Vivaldi", "Chromium", true},
        {"Chromium", "Chromium", true},
        {"Chromium", "Google Chrome", false},
        {"Microsoft Edge", "Google Chrome", false},
        {"Microsoft Edge", "Microsoft Edge", true},
        {"Mozilla Firefox", "Mozilla Firefox", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row + " as " + c.connected_as);
        // A new harness and window for each case, so no mark or status carries over from the one
        // before.
        Harness h({.gpu = false});
        Window w;
        w.door.extension_browsers = {{c.row, "/usr/bin/browser"}};
        w.door.set_extension_status({{c.connected_as}, true, true});
        w.open(h);
        // The status line speaks of a connection in every case, even when the row stays unmarked:
        // the line and the mark are decided separately.
        ASSERT_TRUE(comes_to_show(h, w, "Connected: downloads from your browser now come here."));
        const std::string dump = w.dump(h);
        // The status line holds "Connected:" too; the mark is a label of its own.
        EXPECT_EQ(testing::shows(dump, "\"Connected\""), c.marked) << dump;
        EXPECT_FALSE(testing::shows(dump, "Don't ask again")) << "an extension has connected: Close alone";
    }
}

// The last flag of the status is the one that matters here: false brings the set-up message and
// its button, true the ordinary waiting line.
TEST(ExtensionWindow, SetItUpShowsUntilTheHostIsReady) {
    Harness h({.gpu = false});
    Window w;
    w.door.extension_browsers = {kFirefox};
    w.door.set_extension_status({{}, false, false});
    w.open(h);
    ASSERT_TRUE(comes_to_show(h, w, "Browser integration isn't set up on this computer"));
    h.click_node("button:Set it up");
    w.settle(h);
    // Exactly one click, exactly one set-up started.
    EXPECT_EQ(w.door.extension_world->setups.load(), 1u);
    // The set-up registered the host: the page asks again at once and the button goes.
    w.door.set_extension_status({{}, false, true});
    // The new status is in place before the count moves, so a query prompted by the count cannot
    // pick up the old answer.
    ++w.door.extension_world->setups;
    ASSERT_TRUE(comes_to_show(h, w, "Once it is added, this window says so."));
    EXPECT_FALSE(testing::shows(w.dump(h), "Set it up"));
}

// Five ways to close the window, of which only "Don't ask again" may change the setting. The test
// uses a status without a connection, because a connected extension leaves Close alone.
TEST(ExtensionWindow, WhatClosesItAndWhatItKeeps) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        bool never_ask;
    };
    const std::vector<Case> cases = {
        {"Close", [](Harness& h) { h.click_node("button:Close"); }, false},
        {"Enter", [](Harness& h) { h.key(Key::Enter); }, false},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, false},
        {"Don't ask again", [](Harness& h) { h.click_node("button:Don't ask again"); }, true},
        {"close box", [](Harness& h) { h.close_window(Window::vp()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.door.set_extension_status({{}, false, true});
        w.open(h);
        // Waits for the button itself, since one of the cases clicks it.
        ASSERT_TRUE(comes_to_show(h, w, "Don't ask again"));
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        // Checked for both values: a plain close must leave the setting false, or the window would
        // never be offered again.
        EXPECT_EQ(w.door.settings()->extension_never_ask, c.never_ask);
    }
}

// A first start whose welcome window carried the extension step has weighed it: once the wizard ends (its
// questions now answered) the extension window does not come up again in the same run.
TEST(ExtensionWindow, NotOfferedAgainInARunWhoseFirstStartWeighedIt) {
    Harness h({.gpu = false});
    Window w;
    w.door.set_extension_status({{}, false, true});
    w.door.change_settings([](model::Settings& s) {
        s.language_asked = false;
        s.helpers_asked = false;
    });
    // Only the last flag is set, so the welcome window has the extension step and no other.
    w.door.first_start_answer.need = app::Need{false, false, true};
    // Runs both windows in one frame, the welcome window first, so its decision is already made
    // when the extension window considers its offer.
    const auto both = [&](Ui& root) {
        setup_window_step(w.door, w.state, root);
        extension_window_step(w.door, w.state, root);
    };
    h.run(both, 3);
    ASSERT_TRUE(open_setup_state(h.ctx())) << "the welcome window with its extension step";
    EXPECT_FALSE(Window::is_open(h));
    // The user ends the wizard as its close box would: the questions count as answered.
    w.door.change_settings([](model::Settings& s) {
        s.language_asked = true;
        s.helpers_asked = true;
    });
    // The status and the answered questions are now those under which the next test sees the
    // window open. What holds it back here is that the first start has weighed the extension.
    h.run(both, 3);
    EXPECT_FALSE(Window::is_open(h)) << "weighed once in this run already";
}

// Takes one run through its stages: questions open, user busy, user free, window closed. No
// request to open is sent, so the window has to come up by itself.
TEST(ExtensionWindow, OfferedOncePerRunAfterTheFirstStartQuestions) {
    Harness h({.gpu = false});
    Window w;
    w.door.set_extension_status({{}, false, true});
    w.door.change_settings([](model::Settings& s) { s.language_asked = false; });
    h.run(w.frame(), 3);
    EXPECT_FALSE(Window::is_open(h)) << "not while the first start still asks";
    w.door.change_settings([](model::Settings& s) {
        s.language_asked = true;
        s.helpers_asked = true;
    });
    // A busy user holds it back; it opens once the busy time is over.
    w.state.hold.enabled = true;
    w.state.hold.reason = HoldReason::FullScreenApp;
    h.run(w.frame(), 3);
    EXPECT_FALSE(Window::is_open(h)) << "held back while the user is busy";
    w.state.hold.reason.reset();
    // Dates the end of the busy time two seconds back, so the test need not wait for it to count
    // as over.
    w.state.hold.clear_since = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    h.run(w.frame(), 2);
    ASSERT_TRUE(Window::is_open(h));
    h.click_node("button:Close");
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    // Close leaves `extension_never_ask` false, so it is the once-per-run rule and not the setting
    // that keeps the window shut in these frames.
    h.run(w.frame(), 3);
    EXPECT_FALSE(Window::is_open(h)) << "once per run";
}

}  // namespace
}  // namespace kzo::window
