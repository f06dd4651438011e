// The Options sub-windows over the fake door: a page's button opens its window in the same frame, the
// window's OK writes into the Options window's working copy (nothing stored before the Options OK), Cancel,
// Escape and the close box leave it, a waiting window blocks the Options OK, a new request replaces the open
// window; the DNS window's look and its Test against a DNS server on loopback; the login and exception
// windows.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_subwindows.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/options/tests/subwindow_fixture.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/eventually.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/lists/text_row_list.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace subwindow_testing;

// Page 4 is the Connection page, so tests can click its buttons right after open without choosing
// a tab first. The static members are what the DoorWindow base works with.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options, 4}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

// Puts a request where a page's button leaves its own, overwriting one already there. The Options
// window must be open, since the state pointer is used without a check, and nothing shows until
// the next frame runs.
void ask(Harness& h, OptionsSubwindow r) {
    open_options_state(h.ctx())->request = std::move(r);
}

// Fills the DNS fields from the settings passed in, so a test can still change single fields of
// the result before handing it to ask().
OptionsSubwindow dns_request(const model::Settings& s) {
    OptionsSubwindow r;
    r.kind = Kind::Dns;
    r.dns = app::dns_dialog_state(s);
    return r;
}

TEST(OptionsSubwindows, SettingsOnTheConnectionPageOpensTheDnsWindowInTheSameFrame) {
    Harness h({.gpu = false});
    Window w;
    // Set before the window opens, because its pages and sub-windows work on a copy of the
    // settings rather than on the live ones.
    w.door.change_settings([](model::Settings& s) {
        s.dns_mode = 2;
        s.dns_provider = "quad9";
    });
    w.open(h);
    h.click_node("button:" + std::string(i18n::translate("Settings...")));
    // Exactly one frame: settling here would also pass if the window came up a frame late.
    h.run(w.frame(), 1);
    EXPECT_TRUE(shown(h, Kind::Dns)) << "in the frame of the click";
    w.settle(h);
    const std::string dump = h.access_dump(sub_vp(Kind::Dns));
    EXPECT_NE(dump.find("dns.quad9.net"), std::string::npos) << dump;
    // If this Enter were taken as the Options window's own OK, that window would close and the
    // last check would fail.
    h.key(Key::Enter);
    w.settle(h);
    EXPECT_TRUE(Window::is_open(h)) << "the Options window stays while its sub-window is open";
}

TEST(OptionsSubwindows, AWaitingWindowBlocksTheOptionsOkAndItsOwnAnswerEndsIt) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        // Whether the answer reaches the working copy. Only the OK case expects dns_mode 3 and the
        // typed address; the other three must leave mode 0 and an empty address.
        bool applied;
    } cases[] = {
        {"OK", [](Harness& h) { click_in(h, Kind::Dns, "button:OK"); }, true},
        {"Cancel", [](Harness& h) { click_in(h, Kind::Dns, "button:Cancel"); }, false},
        {"Escape",
         [](Harness& h) {
             // The keyboard focus was last put on the Options window, so the sub-window has to
             // take it before Escape can be meant for it.
             h.focus_window(sub_vp(Kind::Dns), true);
             h.key(Key::Escape);
         },
         false},
        {"the close box", [](Harness& h) { h.close_window(sub_vp(Kind::Dns)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        // Only the provider is set and dns_mode stays 0, so a 3 seen later can come only from the
        // sub-window's OK.
        w.door.change_settings([](model::Settings& s) { s.dns_provider = "custom"; });
        w.open(h);
        OptionsSubwindow r = dns_request(*w.door.settings());
        r.dns.doh_url = " https://dns.example/dns-query ";
        ask(h, r);
        w.settle(h);
        ASSERT_TRUE(shown(h, Kind::Dns));
        // The Options window's OK waits for the sub-window.
        h.focus_window(Window::vp(), true);
        // This Enter would confirm the Options window if no request were waiting; the counter
        // staying at 0 shows it was held back, not merely delayed past the settle.
        h.key(Key::Enter);
        w.settle(h);
        EXPECT_TRUE(Window::is_open(h));
        EXPECT_EQ(w.door.options_confirmed, 0);
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(shown(h, Kind::Dns));
        const OptionsState* s = open_options_state(h.ctx());
        ASSERT_NE(s, nullptr);
        // An ended window must clear the request as well as vanish, because a request left behind
        // would go on blocking the Options OK further down.
        EXPECT_FALSE(s->request);
        EXPECT_EQ(s->open.edited.dns_mode, c.applied ? 3 : 0);
        EXPECT_EQ(s->open.edited.dns_doh_url, c.applied ? "https://dns.example/dns-query" : "");
        EXPECT_EQ(w.door.settings()->dns_mode, 0) << "nothing stored before the Options OK";
        // The same focus and key as before now go through, exactly once, and carry the working
        // copy to the live settings: mode 3 after OK, still 0 after the other answers.
        h.focus_window(Window::vp(), true);
        h.key(Key::Enter);
        w.settle(h);
        EXPECT_EQ(w.door.options_confirmed, 1);
        EXPECT_EQ(w.door.settings()->dns_mode, c.applied ? 3 : 0);
    }
}

TEST(OptionsSubwindows, ANewRequestReplacesTheOpenWindowInTheSameFrame) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    OptionsSubwindow login;
    login.kind = Kind::Login;
    ask(h, login);
    w.settle(h);
    // Text is left in the login window without an answer, so the replacement has something to
    // lose.
    type_in(h, w, Kind::Login, "text-input:Site/path:", "half.example");
    w.settle(h);
    ASSERT_TRUE(shown(h, Kind::Login));
    ask(h, dns_request(*w.door.settings()));
    // One frame has to do both halves of the exchange, closing the login window and opening the
    // DNS one, with no frame in which neither or both are shown.
    h.run(w.frame(), 1);
    EXPECT_TRUE(shown(h, Kind::Dns));
    EXPECT_FALSE(shown(h, Kind::Login));
    w.settle(h);
    click_in(h, Kind::Dns, "button:Cancel");
    w.settle(h);
    // Checked after the DNS window has gone too, so neither being replaced nor the later Cancel
    // may turn the unfinished login into an entry.
    EXPECT_TRUE(open_options_state(h.ctx())->open.edited.site_logins.empty()) << "the half-typed login went";
}

TEST(OptionsSubwindows, TheDnsTestAsksTheTypedServerAndShowsItsAnswer) {
    // The server has to be listening before the window can ask it. Its port is known only at run
    // time, so the test reads it back and types it into the Servers box.
    auto started = kzo::testing::DnsTestServer::start(kzo::testing::DnsServerWay::Tcp);
    ASSERT_TRUE(started.has_value()) << started.error();
    (*started)->set_record("www.example.test", {asio::ip::make_address("192.0.2.44")});
    Harness h({.gpu = false});
    Window w;
    // A custom provider with no server address leaves nothing to ask, which is why the Test button
    // must not be enabled at first.
    w.door.change_settings([](model::Settings& s) {
        s.dns_provider = "custom";
        s.dns_mode = 1;
    });
    w.open(h);
    ask(h, dns_request(*w.door.settings()));
    w.settle(h);
    const std::string before = h.access_dump(sub_vp(Kind::Dns));
    EXPECT_EQ(before.find("button \"Test\" enabled"), std::string::npos) << "no servers typed yet";
    type_in(h, w, Kind::Dns, "text-input:Servers:", "127.0.0.1:" + std::to_string((*started)->port()));
    w.settle(h);
    click_in(h, Kind::Dns, "button:Test");
    // One frame is enough for the click to start the test, which the door counts; the answer
    // itself may come later.
    h.run(w.frame(), 1);
    EXPECT_EQ(w.door.dns_tests, 1);
    // The answer arrives from outside the frames, so the window can be idle before it is there.
    // Each try runs the frames again and looks at the text anew.
    const bool answered = kzo::testing::eventually([&] {
        h.run_until_idle(w.frame());
        return h.access_dump(sub_vp(Kind::Dns)).find("Answered in ") != std::string::npos;
    });
    const std::string dump = h.access_dump(sub_vp(Kind::Dns));
    EXPECT_TRUE(answered) << dump;
    // The time taken differs from run to run, so only the text after the number is compared.
    EXPECT_NE(dump.find(" ms: 192.0.2.44"), std::string::npos) << dump;
    // A lower bound only: what matters is that the typed server was really asked, not how many
    // questions the lookup needed.
    EXPECT_GE((*started)->queries(), 1);
}

TEST(OptionsSubwindows, TheLoginWindowAppendsOrReplacesOnItsOk) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.site_logins = {{"a.example", "ann", "pa"}}; });
    w.open(h);
    OptionsSubwindow r;
    r.kind = Kind::Login;
    // Index 0 ties the window to the existing entry, so its OK must replace that entry instead of
    // adding a second one.
    r.login = app::edit_login_state(open_options_state(h.ctx())->open.edited, 0);
    ask(h, r);
    w.settle(h);
    EXPECT_NE(h.access_dump(sub_vp(Kind::Login)).find("a.example"), std::string::npos);
    // Typing replaces the box's old text, and OK trims the site: "  b.example/dl " becomes
    // "b.example/dl". The password below keeps its spaces, as they may be part of it, and the
    // untouched user name "ann" stays.
    type_in(h, w, Kind::Login, "text-input:Site/path:", "  b.example/dl ");
    type_in(h, w, Kind::Login, "text-input:Password:", " secret ");
    w.settle(h);
    // Looked for while the typed password is still in its box, so this covers what the access tree
    // tells about a filled field.
    EXPECT_EQ(h.access_dump(sub_vp(Kind::Login)).find("secret"), std::string::npos) << "masked";
    click_in(h, Kind::Login, "button:OK");
    w.settle(h);
    EXPECT_EQ(open_options_state(h.ctx())->open.edited.site_logins,
              (std::vector<model::SiteLogin>{{"b.example/dl", "ann", " secret "}}));
}

TEST(OptionsSubwindows, TheExceptionWindowStoresWhatTheConnectionPageAsked) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.conn_exceptions = {{"a.example", 4}}; });
    w.open(h);
    // Uses the page's own button rather than ask(), so the request the Connection page makes is
    // tested along with the window.
    h.click_node("button:" + std::string(i18n::translate("New")));
    w.settle(h);
    ASSERT_TRUE(shown(h, Kind::Exception));
    type_in(h, w, Kind::Exception, "text-input:Server:", " b.example ");
    // A leading plus sign is accepted and the count is stored as 5; the server name loses its
    // outer spaces, and the new pair goes after the existing one.
    type_in(h, w, Kind::Exception, "text-input:Connections:", "+5");
    w.settle(h);
    click_in(h, Kind::Exception, "button:OK");
    w.settle(h);
    EXPECT_EQ(open_options_state(h.ctx())->open.edited.conn_exceptions,
              (std::vector<model::ConnException>{{"a.example", 4}, {"b.example", 5}}));
}

TEST(OptionsSubwindows, TheCertificatesWindowRemovesTheSelectedEntryAtOnceAndCloseKeepsIt) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.allowed_certs = {{"a.example", 443, "ab12", model::CertProblem::Expired},
                           {"b.example", 8443, "cd34", model::CertProblem::Revoked}};
    });
    w.open(h);
    OptionsSubwindow r;
    r.kind = Kind::AllowedCerts;
    ask(h, r);
    w.settle(h);
    const std::string dump = h.access_dump(sub_vp(Kind::AllowedCerts));
    EXPECT_NE(dump.find("\u2066b.example:8443\u2069, Revoked, \u2066CD:34\u2069"), std::string::npos) << dump;
    // No row is selected when the window opens, so there is nothing to remove yet.
    EXPECT_NE(dump.find("button \"Remove\" disabled"), std::string::npos) << dump;
    click_in(h, Kind::AllowedCerts, "list-item:\u2066b.example:8443\u2069, Revoked, \u2066CD:34\u2069");
    w.settle(h);
    // The key does the Remove button's work on the row just clicked, and the change goes into the
    // working copy without waiting for Close.
    h.key(Key::Delete);
    w.settle(h);
    const auto& certs = open_options_state(h.ctx())->open.edited.allowed_certs;
    ASSERT_EQ(certs.size(), 1u);
    EXPECT_EQ(certs[0].host, "a.example");
    EXPECT_EQ(h.access_dump(sub_vp(Kind::AllowedCerts)).find("b.example"), std::string::npos);
    EXPECT_EQ(w.door.settings()->allowed_certs.size(), 2u) << "nothing stored before the Options OK";
    click_in(h, Kind::AllowedCerts, "button:Close");
    w.settle(h);
    EXPECT_FALSE(shown(h, Kind::AllowedCerts));
    EXPECT_EQ(open_options_state(h.ctx())->open.edited.allowed_certs.size(), 1u) << "Close keeps the removal";
}

// The Options table: its header band names the columns, and typing a site's first letters finds its row.
TEST(OptionsSubwindows, TheCertificatesListIsTheOptionsTableWithTypeToFind) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.allowed_certs = {{"a.example", 443, "ab12", model::CertProblem::Expired},
                           {"b.example", 8443, "cd34", model::CertProblem::Untrusted}};
    });
    w.open(h);
    OptionsSubwindow r;
    r.kind = Kind::AllowedCerts;
    ask(h, r);
    w.settle(h);
    const AccessNode* list = h.ctx().access().query(sub_vp(Kind::AllowedCerts), "list:Allowed certificates");
    ASSERT_NE(list, nullptr) << h.access_dump(sub_vp(Kind::AllowedCerts));
    // The click gives the list the keyboard focus, without which the typed letter would not reach
    // it.
    click_in(h, Kind::AllowedCerts, "list-item");
    w.settle(h);
    h.type("b");
    w.settle(h);
    // The list's selection lives inside the request, so it can be read only while the sub-window
    // is open.
    const RowListState& state = open_options_state(h.ctx())->request->certs;
    ASSERT_TRUE(state.selected.has_value()) << h.access_dump(sub_vp(Kind::AllowedCerts));
    // Rows count from 0, so 1 is b.example, the row whose site starts with the typed letter.
    EXPECT_EQ(*state.selected, 1u);
    EXPECT_EQ(list->bounds.min.y, 56 + kTextRowHeader) << "the rows under the header band of a table at 56";
}

// Opens one sub-window over fixed settings and compares its look with the stored one. The name is
// built from the kind, the scale and the language, so each combination has a reference of its own.
void check_look(Kind kind, float ppp, bool arabic) {
    // Declared first so that the language is in force before any text is laid out and stays so
    // until the look has been compared.
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.dns_provider = "custom";
        s.dns_mode = 2;
        s.dns_servers = "192.0.2.1";
        s.site_logins = {{"a.example/files", "ann", "pa"}};
        // A 64-character fingerprint beside a 4-character one shows how the table copes with a
        // long and a short value.
        s.allowed_certs = {{"a.example", 443, std::string(64, 'a'), model::CertProblem::Expired},
                           {"b.example", 8443, "cd34", model::CertProblem::NotForWebsites}};
    });
    w.open(h);
    OptionsSubwindow r;
    r.kind = kind;
    // The DNS and login windows need their fields filled in by the request; the certificates
    // window is given only its kind and lists the working copy's entries.
    if (kind == Kind::Dns) r.dns = app::dns_dialog_state(*w.door.settings());
    if (kind == Kind::Login) r.login = app::edit_login_state(*w.door.settings(), 0);
    ask(h, r);
    w.settle(h);
    const std::string name =
        testing::look_name("dialogs/" + std::string(options_subwindow_id(kind)), ppp, arabic);
    testing::expect_look(h, sub_vp(kind), name);
}

TEST(OptionsSubwindowLooks, DnsAtOnePixelPerPoint) {
    check_look(Kind::Dns, 1, false);
}
TEST(OptionsSubwindowLooks, DnsAtOneAndAQuarter) {
    // At this scale many edges miss whole pixels, 10 points being 12.5 pixels, so rounding
    // mistakes show here and not at scale 1.
    check_look(Kind::Dns, 1.25f, false);
}
TEST(OptionsSubwindowLooks, DnsInArabic) {
    check_look(Kind::Dns, 1, true);
}
TEST(OptionsSubwindowLooks, LoginAtOnePixelPerPoint) {
    check_look(Kind::Login, 1, false);
}
TEST(OptionsSubwindowLooks, LoginAtOneAndAQuarter) {
    check_look(Kind::Login, 1.25f, false);
}
TEST(OptionsSubwindowLooks, LoginInArabic) {
    check_look(Kind::Login, 1, true);
}

TEST(OptionsSubwindowLooks, CertificatesAtOnePixelPerPoint) {
    check_look(Kind::AllowedCerts, 1, false);
}
TEST(OptionsSubwindowLooks, CertificatesAtOneAndAQuarter) {
    check_look(Kind::AllowedCerts, 1.25f, false);
}
TEST(OptionsSubwindowLooks, CertificatesInArabic) {
    // Sites and fingerprints must still read left to right here, although the table around them is
    // mirrored.
    check_look(Kind::AllowedCerts, 1, true);
}

}  // namespace
}  // namespace kzo::window
