// The "Add an account" window over the fake door: what each service offers, a pasted token handed to the
// door as typed, OK offered once the sign-in's slot holds the account and then appending it under the next
// id, the code and its count-down while the browser sign-in waits, closing it then setting the stop flag
// with nothing added, and the window's looks.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core/tests/refused_thread.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_subwindows.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using kit_testing::LanguageScope;
using testing::Harness;
using Stage = app::AccountSignIn::Stage;

// The tests open Options and put the account window over it, so the step, the request and the
// viewport here are those of Options. Passing the struct to its own base lets DoorWindow reach
// these static members without virtual calls.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options, 4}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

// Spells out the id the account window is opened under. If the two ids parted, queries, clicks and
// dumps would look in a window that isn't there.
ViewportId account_vp() {
    return dialog_window_id("opt-account");
}

// The list is kept in a local because both the search and the end it is compared with must come
// from the same vector.
bool shown(const Harness& h) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, account_vp()) != open.end();
}

// Finds a control by "role:label" in the last drawn frame and clicks its centre, so callers settle
// first when the content has just changed. ASSERT_NE returns from this helper alone: a missing
// control is recorded with the whole dump, and the calling test goes on.
void click_in(Harness& h, std::string_view query) {
    const AccessNode* n = h.ctx().access().query(account_vp(), query);
    ASSERT_NE(n, nullptr) << query << "\n" << h.access_dump(account_vp());
    h.click(n->bounds.centre(), account_vp());
}

// Plain substring search: a part ending at its closing quote also matches a control with "
// disabled" after it.
bool has(const std::string& dump, std::string_view part) {
    return dump.find(part) != std::string::npos;
}

// The window asked for as the Accounts page's "Add..." asks, for `service`; its state's slot and flag.
app::AccountDialogState open_account(Harness& h, Window& w, model::DebridService service) {
    // Replaces the whole list with a single account before Options opens, so the edited copy
    // starts with it. Its id is 3 rather than 1, which lets a test tell the next id (4) from a
    // mere count of accounts.
    w.door.change_settings([](model::Settings& s) {
        model::DebridAccount a;
        a.id = 3;
        a.user = "old";
        s.debrid_accounts = {a};
    });
    // Options must be open before the request below is made, because open_options_state gives null
    // without it.
    w.open(h);
    OptionsSubwindow r;
    r.kind = OptionsSubwindow::Kind::Account;
    r.account = app::new_account_dialog_state();
    r.account.service = service;
    // Copied before the request is moved away. The tests post through this copy's slot and read
    // its stop flag, and rely on both being shared with the state the window holds.
    app::AccountDialogState kept = r.account;
    // Puts the request where Options looks for it; the settle that follows lets Options take it
    // and draw the account window.
    open_options_state(h.ctx())->request = std::move(r);
    w.settle(h);
    return kept;
}

TEST(AccountWindow, EachServiceOffersItsWaysOfSigningIn) {
    struct Case {
        model::DebridService service;
        // A part may end in a line break to show that nothing follows the label: TorBox's browser
        // button must be enabled, while Premiumize's must carry " disabled".
        std::vector<std::string> parts;
        std::vector<std::string> absent;
    } cases[] = {
        {model::DebridService::TorBox,
         {"combo-box \"TorBox\"", "button \"Sign in in the browser\"\n",
          "Or paste your API token:", "button \"OK\" disabled", "button \"Use the token\" disabled"},
         {"User name:"}},
        {model::DebridService::Premiumize,
         {"button \"Sign in in the browser\" disabled",
          "Paste your API key (from the service's Account page):"},
         {}},
        {model::DebridService::MegaDebrid,
         {"text-input \"User name:\"", "text-input \"Password:\"", "button \"Sign in\" disabled",
          "Or paste an application's API key:"},
         {"Sign in in the browser"}},
    };
    // A new harness and window for each service, so nothing chosen or typed for one is seen by the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(app::debrid_service_name(c.service));
        Harness h({.gpu = false});
        Window w;
        (void)open_account(h, w, c.service);
        // Without this stop a window that never opened would give a dump in which the absent parts
        // are rightly not found.
        ASSERT_TRUE(shown(h));
        const std::string dump = h.access_dump(account_vp());
        for (const std::string& part : c.parts) EXPECT_TRUE(has(dump, part)) << part << "\n" << dump;
        for (const std::string& part : c.absent) EXPECT_FALSE(has(dump, part)) << part << "\n" << dump;
    }
}

// The fake door just records the request. The test then plays the sign-in itself: it posts the
// result to the slot, asks for a repaint and confirms with OK.
TEST(AccountWindow, APastedTokenGoesToTheDoorAsTypedAndOkAddsTheConfirmedAccount) {
    Harness h({.gpu = false});
    Window w;
    const app::AccountDialogState s = open_account(h, w, model::DebridService::TorBox);
    click_in(h, "text-input:Or paste your API token:");
    w.settle(h);
    // The spaces around the token are deliberate: they show further down that the window hands
    // over the text untrimmed.
    h.type(" tok-1 ");
    w.settle(h);
    // The dump must not give away the token, although the field holds it and the door gets it in
    // full.
    EXPECT_FALSE(has(h.access_dump(account_vp()), "tok-1")) << "masked";
    click_in(h, "button:Use the token");
    w.settle(h);
    ASSERT_EQ(w.door.account_sign_ins.size(), 1u);
    const app::AccountSignInRequest& asked = w.door.account_sign_ins[0];
    EXPECT_EQ(asked.way, app::AccountSignInWay::Token);
    EXPECT_EQ(asked.token, " tok-1 ");
    EXPECT_EQ(asked.service, model::DebridService::TorBox);
    app::AccountSignIn in;
    in.stage = Stage::SignedIn;
    in.user = "c@x.org";
    // 3 * 86400 + 600 is 259800 seconds, three days and ten minutes, which the status line words
    // as "3 days left": the part of a day is dropped.
    in.standing = {true, 3 * 86400 + 600};
    in.secret = R"({"kind":"token","token":"tok-1"})";
    s.slot->post(in);
    // Calls the callback that came with the request, after the post, so that the frame it asks for
    // already finds the result in the slot.
    asked.repaint();
    w.settle(h);
    const std::string dump = h.access_dump(account_vp());
    // The user name and the standing are wrapped in Unicode isolates, which keep their direction
    // apart from the sentence around them; the expected text has to hold these invisible marks.
    EXPECT_TRUE(has(dump, "Signed in as \u2066c@x.org\u2069 (\u2068premium, 3 days left\u2069)")) << dump;
    EXPECT_FALSE(has(dump, "button \"OK\" disabled")) << dump;
    click_in(h, "button:OK");
    w.settle(h);
    EXPECT_FALSE(shown(h));
    // Reads the edited copy that Options holds, not the door's settings: OK in the account window
    // changes this copy alone.
    const auto& accounts = open_options_state(h.ctx())->open.edited.debrid_accounts;
    ASSERT_EQ(accounts.size(), 2u);
    // The seeded account has id 3, so the added one gets 4, and it stands after the old one.
    EXPECT_EQ(accounts[1].id, 4u);
    EXPECT_EQ(accounts[1].user, "c@x.org");
    EXPECT_EQ(accounts[1].secret, in.secret);
    // Closing by OK is no cancellation, so the flag stays clear here, unlike when the window is
    // closed during the wait.
    EXPECT_FALSE(s.stop->load());
    EXPECT_EQ(w.door.settings()->debrid_accounts.size(), 1u) << "nothing stored before the Options OK";
}

TEST(AccountWindow, ClosingWhileTheCodeWaitsStopsTheSignInAndAddsNothing) {
    Harness h({.gpu = false});
    Window w;
    const app::AccountDialogState s = open_account(h, w, model::DebridService::RealDebrid);
    click_in(h, "button:Sign in in the browser");
    w.settle(h);
    ASSERT_EQ(w.door.account_sign_ins.size(), 1u);
    EXPECT_EQ(w.door.account_sign_ins[0].way, app::AccountSignInWay::Browser);
    app::AccountSignIn code;
    code.stage = Stage::Code;
    code.code = "ABCD";
    code.address = "https://real-debrid.com/device";
    // Ten minutes ahead on the steady clock, so the code can't run out while the test draws its
    // frames.
    code.deadline = std::chrono::steady_clock::now() + 600s;
    s.slot->post(code);
    w.settle(h);
    const std::string dump = h.access_dump(account_vp());
    // While the code waits, the service and the browser button are locked, so neither a second
    // sign-in nor a change of service can come between.
    for (std::string_view part :
         {"ABCD", "button \"Copy code\"", "button \"Open the page\"",
          "button \"Sign in in the browser\" disabled", "combo-box \"Real-Debrid\" collapsed disabled"})
        EXPECT_TRUE(has(dump, part)) << part << "\n" << dump;
    h.close_window(account_vp());
    w.settle(h);
    EXPECT_FALSE(shown(h));
    EXPECT_TRUE(s.stop->load()) << "the waiting sign-in is told to stop";
    // The one account left is the seeded one.
    EXPECT_EQ(open_options_state(h.ctx())->open.edited.debrid_accounts.size(), 1u);
}

// However the window's state goes while the code waits, the sign-in's token is cancelled with it: the
// window replaced by a page's new request ("Add..." again) or the whole Options window closed.
TEST(AccountWindow, ASignInIsCancelledWhenItsWindowIsReplacedOrOptionsCloses) {
    enum class Way { Replaced, OptionsClosed };
    for (const Way way : {Way::Replaced, Way::OptionsClosed}) {
        Harness h({.gpu = false});
        Window w;
        const app::AccountDialogState s = open_account(h, w, model::DebridService::RealDebrid);
        click_in(h, "button:Sign in in the browser");
        w.settle(h);
        ASSERT_EQ(w.door.account_sign_ins.size(), 1u);
        // The token is copied out because the window's state is gone by the time it is asked again
        // at the end of the loop.
        const platform::CancelToken cancel = w.door.account_sign_ins[0].cancel;
        app::AccountSignIn code;
        code.stage = Stage::Code;
        code.code = "ABCD";
        code.deadline = std::chrono::steady_clock::now() + 600s;
        s.slot->post(code);
        w.settle(h);
        ASSERT_TRUE(has(h.access_dump(account_vp()), "ABCD"));
        // Checked before anything is closed; otherwise a token cancelled from the start would pass
        // the last check too.
        EXPECT_FALSE(cancel.is_cancelled()) << "running while its window shows the code";
        if (way == Way::Replaced) {
            open_options_state(h.ctx())->page = 7;  // Accounts
            w.settle(h);
            h.click_node("button:Add...");
            w.settle(h);
            EXPECT_TRUE(shown(h)) << "a fresh account window in its place";
            // The new window must start from its own state: the old code showing here would mean
            // the earlier slot was still being read.
            EXPECT_FALSE(has(h.access_dump(account_vp()), "ABCD")) << h.access_dump(account_vp());
        } else {
            h.close_window(Window::vp());
            w.settle(h);
            EXPECT_EQ(open_options_state(h.ctx()), nullptr);
            EXPECT_FALSE(shown(h));
        }
        EXPECT_TRUE(cancel.is_cancelled()) << "way " << static_cast<int>(way);
    }
}

// A sign-in whose thread the system refused keeps that failure; the status line words it as the window
// draws, so it follows a change of language.
TEST(AccountWindow, ASignInThatCouldNotStartFollowsALanguageChange) {
    // No button is pressed here: the failure is posted straight into the slot, as a sign-in that
    // never got its thread would leave it.
    Harness h({.gpu = false});
    Window w;
    const app::AccountDialogState s = open_account(h, w, model::DebridService::TorBox);
    app::AccountSignIn failed;
    failed.stage = Stage::Failed;
    failed.failure = app::no_thread_left();
    s.slot->post(failed);
    w.settle(h);
    EXPECT_TRUE(
        has(h.access_dump(account_vp()), "The sign-in could not start: Resource temporarily unavailable"))
        << h.access_dump(account_vp());
    // Nothing is posted again after the switch, so the German sentence has to come from the
    // failure already held. The system's own text after the colon stays as it was in both
    // languages.
    LanguageScope german("de");
    w.settle(h);
    EXPECT_TRUE(has(h.access_dump(account_vp()),
                    "Die Anmeldung konnte nicht starten: Resource temporarily unavailable"))
        << h.access_dump(account_vp());
}

// The language is set before the harness and the window exist, so that the first frame is already
// laid out in it.
void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    const app::AccountDialogState s = open_account(h, w, model::DebridService::TorBox);
    app::AccountSignIn in;
    in.stage = Stage::SignedIn;
    in.user = "c@x.org";
    // Premium with no remaining time given, so the picture holds no count of days.
    in.standing = {true, std::nullopt};
    s.slot->post(in);
    w.settle(h);
    const std::string name = testing::look_name("dialogs/opt-account", ppp, arabic);
    testing::expect_look(h, account_vp(), name);
}

TEST(AccountWindowLooks, AtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(AccountWindowLooks, AtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(AccountWindowLooks, InArabic) {
    check_look(1, true);
}

}  // namespace
}  // namespace kzo::window
