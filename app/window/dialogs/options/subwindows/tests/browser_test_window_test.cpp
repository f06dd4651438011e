// "Test browser integration" over the fake door, opened from the General page: the check's lines with
// their marks, "How to fix it" opening the failed line's help section, "Set it up" offered only for an
// uninstalled host of an installed copy (not in a temporary folder) and starting a set-up whose end checks
// again; Close, Enter and Escape close it; the looks at 1 and 1.25 and in Arabic.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core/setup/integration_status.hpp"
#include "app/core/tests/refused_thread.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_subwindows.hpp"
#include "app/window/dialogs/options/options_window.hpp"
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
using Kind = OptionsSubwindow::Kind;

// Options opens on the page that has the "Test browser integration..." button; on another page
// open_test would find nothing to click.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options, 0}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

// Built from the subwindow's kind through the same id function the program offers, so the tests
// hold no second spelling of the id.
const ViewportId kTest = dialog_window_id(options_subwindow_id(Kind::Test));

bool shown(const Harness& h) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, kTest) != open.end();
}

// Fills in the fields most lines need and leaves the rest at their defaults; a caller that wants a
// detail, a note or a browser sets it afterwards. Without a topic the line names no help section.
app::IntegrationLine line(std::string text, bool ok, std::optional<std::string> topic = {}) {
    app::IntegrationLine l;
    l.text = std::move(text);
    l.ok = ok;
    l.help_topic = std::move(topic);
    return l;
}

// The order matters to the callers: index 1 is the host line, which they pick out or extend, and
// one test inserts its own line at index 2. Two lines fail, but only the host line has a help
// topic.
std::vector<app::IntegrationLine> not_registered() {
    auto host = line("The browsers can't start the program's browser host", false, "not-installed");
    host.detail = "/home/u/.config/google-chrome/NativeMessagingHosts/com.kivo.json";
    return {line("Advanced browser integration is on", true), host,
            line("No browser's extension has connected yet", false)};
}

// Opens the window from the General page's button and waits for the lines.
void open_test(Harness& h, Window& w, std::vector<app::IntegrationLine> lines) {
    {
        // The check reads its lines on another thread, so they are changed under the mutex. The
        // inner block frees it before the window opens, and the lines are in place before the
        // click that starts the check.
        std::lock_guard lock(w.door.browser_test->mutex);
        w.door.browser_test->lines = std::move(lines);
    }
    w.open(h);
    w.settle(h);
    // The label goes through translate because the looks also open this window in Arabic, where
    // the English text would match no button.
    h.click_node("button:" + std::string(i18n::translate("Test browser integration...")));
    // Exactly one frame, to show that the window comes up in the very frame that handles the click
    // and not a frame later.
    h.run(w.frame(), 1);
    ASSERT_TRUE(shown(h)) << "in the frame of the click";
    // The result arrives from a thread in its own time, so frames are drawn again and again until
    // the waiting text is gone, rather than a fixed number of them.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        h.run_until_idle(w.frame());
        return h.access_dump(kTest).find("Checking...") == std::string::npos;
    }));
    w.settle(h);
}

// Takes its position from the last drawn frame of the test window. A query that finds nothing
// fails with the dump and leaves this helper, not the test.
void click_in(Harness& h, std::string_view query) {
    const AccessNode* n = h.ctx().access().query(kTest, query);
    ASSERT_NE(n, nullptr) << query << "\n" << h.access_dump(kTest);
    h.click(n->bounds.centre(), kTest);
}

bool has(const Harness& h, std::string_view text) {
    return h.access_dump(kTest).find(text) != std::string::npos;
}

TEST(BrowserTestOptionWindow, TheFailedLineOffersItsCures) {
    const struct Case {
        std::string name;
        std::vector<app::IntegrationLine> lines;
        // Given to the door before the window opens. The last two cases have the same lines and
        // differ in this value alone, so the missing "Set it up" in the last one can come from
        // nothing else.
        bool offered;
        // Whether each button is expected; both are compared for equality, so a button that shows
        // when it shouldn't fails as well. With the advanced switch off first, "Set it up" is not
        // expected even though the host line below it fails too.
        bool fix, set_up;
        // The part of the help address after the page, taken from the first failed line: "options"
        // gives "#options" although "not-installed" follows it.
        std::string section;
    } cases[] = {
        {"all pass", {line("Advanced browser integration is on", true)}, true, false, false, ""},
        {"advanced off first",
         {line("Advanced browser integration is on", false, "options"), not_registered()[1]},
         true,
         true,
         false,
         "#options"},
        {"not registered", not_registered(), true, true, true, "#not-installed"},
        {"from a temporary folder", not_registered(), false, true, false, "#not-installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.door.browser_setup_offered = c.offered;
        open_test(h, w, c.lines);
        EXPECT_TRUE(has(h, c.lines[0].text)) << h.access_dump(kTest);
        EXPECT_EQ(has(h, "button \"How to fix it\""), c.fix) << h.access_dump(kTest);
        EXPECT_EQ(has(h, "button \"Set it up\""), c.set_up) << h.access_dump(kTest);
        if (c.fix) {
            click_in(h, "button:How to fix it");
            w.settle(h);
            // One click opens one address; the stop also guards the element read below.
            ASSERT_EQ(w.door.web_addresses.size(), 1u);
            EXPECT_TRUE(w.door.web_addresses[0].ends_with("browser-help" + c.section) ||
                        w.door.web_addresses[0].find(c.section) != std::string::npos)
                << w.door.web_addresses[0];
        }
        // Keys go to the focused window, so the focus is put back on this one before Enter;
        // Options must stay open behind it.
        h.focus_window(kTest, true);
        h.key(Key::Enter);
        w.settle(h);
        EXPECT_FALSE(shown(h)) << "Enter closes it";
        EXPECT_TRUE(Window::is_open(h));
    }
}

// The check's lines come from another thread; a failed set-up's line is worded as the window draws, so a
// change of language while it is open shows it in the new one.
TEST(BrowserTestOptionWindow, ASetUpFailureFollowsALanguageChange) {
    Harness h({.gpu = false});
    Window w;
    std::vector<app::IntegrationLine> lines = not_registered();
    // This line gets no text of its own, just the failure's parts, which leaves the wording to the
    // window.
    app::IntegrationLine failed;
    // The parts come out in the order command, exit code, output: "host --register", 1 and "no"
    // read as "host --register: exit code: 1: no".
    failed.setup_failure =
        app::IntegrationFailure{app::IntegrationFailure::Kind::Exited, "host --register", "no", 1};
    failed.help_topic = "not-installed";
    // Goes between the host line and the extension line, which needs the list to hold at least two
    // lines already.
    lines.insert(lines.begin() + 2, failed);
    open_test(h, w, lines);
    EXPECT_TRUE(has(h, "Setting it up failed: host --register: exit code: 1: no")) << h.access_dump(kTest);
    // No new check is run after the switch, so the German text has to be made from the lines the
    // window already holds.
    LanguageScope german("de");
    w.settle(h);
    EXPECT_TRUE(has(h, "Die Einrichtung ist fehlgeschlagen: host --register: exit code: 1: no"))
        << h.access_dump(kTest);
}

// The check's own lines, made on its thread while English was active, and a check that could not start: all
// are worded as the window draws, in the language of that frame.
TEST(BrowserTestOptionWindow, TheChecksLinesFollowALanguageChange) {
    Harness h({.gpu = false});
    Window w;
    const app::IntegrationFacts facts{true, false, false, {app::Registration::Kind::NotFound, {}}, {}, {}};
    // Uses the program's own function instead of hand-written lines, and calls it before the
    // switch to German: text fixed at this moment would stay English below.
    std::vector<app::IntegrationLine> lines = app::integration_lines(facts);
    app::IntegrationLine not_started;
    // Holds the refused thread's error as data. The sentence around it changes with the language,
    // while the system's text stays the same.
    not_started.not_started = app::CheckNotStarted{app::no_thread_left()};
    lines.push_back(not_started);
    open_test(h, w, lines);
    // The role and both quotes are part of the search, so the whole label has to match and not
    // just a piece of a longer one.
    EXPECT_TRUE(has(h, "label \"No browser's extension has connected yet\"")) << h.access_dump(kTest);
    EXPECT_TRUE(has(h, "The check could not start: Resource temporarily unavailable"))
        << h.access_dump(kTest);
    LanguageScope german("de");
    w.settle(h);
    EXPECT_TRUE(has(h, "label \"Noch hat sich keine Browser-Erweiterung verbunden\""))
        << h.access_dump(kTest);
    EXPECT_TRUE(has(h, "Die Prüfung konnte nicht starten: Resource temporarily unavailable"))
        << h.access_dump(kTest);
    // The English wording must be gone, not merely joined by the German one.
    EXPECT_FALSE(has(h, "Advanced browser integration is on")) << h.access_dump(kTest);
}

TEST(BrowserTestOptionWindow, SetItUpChecksAgainWhenItHasRunAndEscapeCloses) {
    Harness h({.gpu = false});
    Window w;
    // Switched on before Options opens, so that its edited settings carry the value the check is
    // expected to be given.
    w.door.change_settings([](model::Settings& s) { s.advanced_integration = true; });
    open_test(h, w, not_registered());
    EXPECT_TRUE(w.door.browser_test->advanced) << "checked with the edited switch";
    // The opening itself runs the first check; the count of 2 further down is therefore the one
    // that follows the set-up.
    EXPECT_EQ(w.door.browser_test->checks, 1);
    {
        std::lock_guard lock(w.door.browser_test->mutex);
        // Swapped before the click, so the check that follows the set-up finds a passing host. The
        // lock is needed because that check runs elsewhere.
        w.door.browser_test->lines = {line("The browsers can start the program's browser host", true)};
    }
    click_in(h, "button:Set it up");
    // The fake's check asks for no frame: the test draws them.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        h.run(w.frame());
        return has(h, "can start the program's browser host");
    }));
    // One click gives one set-up, and its end gives one more check without any further input.
    EXPECT_EQ(w.door.browser_test->setups, 1u);
    EXPECT_EQ(w.door.browser_test->checks, 2);
    EXPECT_FALSE(has(h, "button \"Set it up\"")) << "every line passes now";
    // Escape goes to the focused window; with the focus on Options it would test the wrong one.
    h.focus_window(kTest, true);
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(shown(h));
    EXPECT_TRUE(Window::is_open(h)) << "Escape leaves Options open";
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    std::vector<app::IntegrationLine> lines = not_registered();
    // Overlong on purpose in the pictures: the path, the note and a line with a browser show how
    // the window lays out every kind of extra text next to the plain lines.
    lines[1].detail =
        "/home/someone-with-a-long-name/.config/google-chrome/NativeMessagingHosts/"
        "com.kivodownloadmanager.host.json";
    lines[1].note =
        "Run \"Set it up\" to register the browser host for every browser found on this computer; "
        "a browser that was open needs a restart before it sees it.";
    auto seen = line("Mozilla Firefox: the extension connected", true);
    // Sets the browser apart from the text, which marks the line as belonging to that browser.
    seen.browser = "Mozilla Firefox";
    lines.push_back(seen);
    open_test(h, w, lines);
    w.settle(h);
    // The name is made from the scale and the language, so each of the three looks is compared
    // with its own stored picture.
    const std::string name = testing::look_name("dialogs/opt-test", ppp, arabic);
    testing::expect_look(h, kTest, name);
}

TEST(BrowserTestOptionWindowLooks, AtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(BrowserTestOptionWindowLooks, AtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(BrowserTestOptionWindowLooks, InArabic) {
    check_look(1, true);
}

}  // namespace
}  // namespace kzo::window
