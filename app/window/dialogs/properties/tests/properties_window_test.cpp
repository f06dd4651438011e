// A download's File Properties window and its Connection settings window over the fake door, pass by pass:
// how both look (access tree, shapes and pictures, left to right and in Arabic), what Enter, Escape, OK and
// the close boxes answer, an address the program cannot download refused in place of the Result line, the
// connection window's OK keeping its checked settings for the properties window's OK (and a refused header
// keeping the window open with its line), the password never shown, and windows of a download that leaves
// the list closing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/subwindows/connection_panel.hpp"
#include "app/window/dialogs/properties/properties_window.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tests/shortened_texts.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

// Runs a download's properties window and the connection window opened from it against a fake
// model, one pass at a time. A test pushes a request into `state.waiting`, and frame() hands the
// fake, the shared window state and the root to properties_step, which opens, draws and answers
// the windows. What the user accepts comes back through `door.properties_changes` and the stored
// item, while the drawn result is read from the harness's access and shape dumps. Input is sent to
// whichever window has the focus, so the helpers settle the passes first and then move the focus
// before anything is typed.
struct Windows {
    FakeWindowModel door;
    WindowsState state;
    Windows() {
        // Download 4 is the one most tests work on, and its numbers are relied on further down:
        // 1048576 of 734003200 bytes is 1/700, or 0.142857 %, which the window shows as "Result:
        // 0.14%".
        door.add(4, model::DownloadStatus::Stopped, "setup-2.1.iso", [](model::Item& item) {
            item.url = "https://downloads.example/setup-2.1.iso";
            item.dest = "/srv/files/setup-2.1.iso";
            item.size = 734003200;
            item.downloaded = 1048576;
            item.description = "Installer";
            item.referer = "https://downloads.example/";
            item.page = "https://downloads.example/release/2.1";
            item.last_try = "Dec 28 10:15:00 2026";
            item.own.headers = {{"X-Trace", "on"}};
        });
        // The login is kept in the fake's memory beside the item, not in the item. Tests look for
        // this password in the dumps to prove that it is masked.
        door.memory[4].login = app::Login{"fiona", "s3cret-pass"};
    }
    // The returned function captures `this`, so the fixture has to stay where it is and outlive
    // each run that uses the function.
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { properties_step(door, state, root); };
    }
    void settle(Harness& h) { h.run_until_idle(frame()); }
    // Asks for the window the way the program does, through the waiting queue, and lets two passes
    // take the request up before the focus is touched. Asking for a window that is already open
    // goes through here as well and brings it back to the focus.
    void open(Harness& h, std::uint64_t id = 4) {
        state.waiting.push_back({app::WindowKind::Properties, id});
        h.run(frame(), 2);
        // The focus is taken from each open window first, this one included, so that keys typed
        // afterwards have a single window to go to.
        for (ViewportId other : h.open_windows()) h.focus_window(other, false);
        h.focus_window(props(id), true);
        settle(h);
    }
    // Expects the properties window of download 4 to be open with its button enabled; both ids
    // used below are the defaults for 4.
    void open_connection(Harness& h) {
        // The button reads in the window's language.
        h.click_node("button:" + std::string(i18n::translate("Connection...")));
        // The window has to exist before it can be given the focus, so the click is settled first.
        settle(h);
        h.focus_window(props(), false);
        h.focus_window(connection(), true);
        settle(h);
    }
    // The ids are computed from the same keys the windows are made with, so a test can ask about a
    // window that is closed or not opened yet. Being static, they also serve the case tables,
    // whose lambdas have no fixture at hand.
    static ViewportId props(std::uint64_t id = 4) { return dialog_window_id(properties_window_key(id)); }
    static ViewportId connection(std::uint64_t id = 4) { return dialog_window_id(connection_window_key(id)); }
};

// The file icon's texture is numbered in the order pictures arrive from their loading thread.
std::string shapes(const Harness& h, ViewportId window) {
    // For example "image texture=12" becomes "image texture=#", so the same picture compares equal
    // whatever number its texture got.
    return std::regex_replace(h.shape_dump(window), std::regex("image texture=[0-9]+"), "image texture=#");
}

// A click on the node of that window (both windows have an OK).
void click_in(Harness& h, ViewportId window, std::string_view query) {
    // The node comes from the access tree of the last pass, so the window must be settled before
    // the click. A missing node fails the test and leaves this helper, but the calling test goes
    // on.
    const AccessNode* node = h.ctx().access().query(window, query);
    ASSERT_NE(node, nullptr) << query;
    h.click(node->bounds.centre(), window);
}

// The list is held in a local so that the iterator found and the end it is compared with belong to
// the same vector.
bool is_open(const Harness& h, ViewportId window) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, window) != open.end();
}

// Compares both windows with their golden files in three forms: access tree, shapes and pixels.
// The connection window is opened after the properties window's texts are taken, so those show it
// alone and focused.
void check_look(float ppp, bool arabic) {
    // The program's own file icons: the desktop's icon theme differs between machines.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    // The language is set before the harness and the windows are made, so the first pass already
    // draws in it, and it is restored after they are gone.
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Windows w;
    w.open(h);
    // The file-type icon comes from the pictures' loading thread: the look is taken once it is drawn.
    ASSERT_TRUE(kzo::testing::eventually([&] {
        h.run(w.frame());
        return h.shape_dump(Windows::props()).find("image texture=") != std::string::npos;
    }));
    // check_look(1.25f, false) reads "dialogs/properties_ppp1.25.txt" and check_look(1, true)
    // reads "dialogs/properties_ar_ppp1.txt". Any scale other than 1 takes the 1.25 name, so a
    // third scale needs a suffix of its own.
    const std::string suffix = std::string(arabic ? "_ar" : "") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    const std::string name = "dialogs/properties" + suffix;
    const std::string dump = h.access_dump(Windows::props());
    // A check apart from the golden text: it holds whatever the recorded file contains.
    EXPECT_EQ(dump.find("s3cret-pass"), std::string::npos) << "the password stays masked";
    testing::expect_golden_text(dump, name + "_access.txt");
    testing::expect_golden_text(shapes(h, Windows::props()), name + ".txt");
    w.open_connection(h);
    ASSERT_TRUE(is_open(h, Windows::connection()));
    const std::string connection = "dialogs/connection_settings" + suffix;
    testing::expect_golden_text(h.access_dump(Windows::connection()), connection + "_access.txt");
    testing::expect_golden_text(shapes(h, Windows::connection()), connection + ".txt");
    // Kept after the text comparisons, so that those also run on a machine without a GPU.
    KZO_SKIP_WITHOUT_GPU(h);
    // By now the connection window is open and has the focus, so this picture shows the properties
    // window without it, unlike the text dumps above.
    testing::expect_golden(h.screenshot(Windows::props()), name + ".png");
    testing::expect_golden(h.screenshot(Windows::connection()), connection + ".png");
}

TEST(PropertiesWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
// At a fractional scale whole points no longer fall on whole pixels: an edge at 5 points lies at
// 6.25 pixels. This is where rounding in the layout shows.
TEST(PropertiesWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(PropertiesWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// An edit is made before each answer, so that accepting and cancelling leave different
// descriptions. Every case closes the window and therefore gets a harness and fixture of its own.
TEST(PropertiesWindow, KeysOkAndTheCloseBoxAnswer) {
    const testing::Answer cases[] = {
        {"Enter answers OK", [](Harness& h) { h.key(Key::Enter); }, true},
        {"OK", [](Harness& h) { h.click_node("button:OK"); }, true},
        {"Escape cancels", [](Harness& h) { h.key(Key::Escape); }, false},
        {"the close box cancels", [](Harness& h) { h.close_window(Windows::props()); }, false},
    };
    for (const testing::Answer& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        w.open(h);
        // The click leaves the focus in a text field, so the Enter and Escape cases also show that
        // the field does not keep those keys from the window.
        h.click_node("text-input:Description");
        // End puts the caret behind the last letter wherever the click landed, so "Installer"
        // becomes "Installer 2.1".
        h.key(Key::End).type(" 2.1");
        w.settle(h);
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(is_open(h, Windows::props()));
        // The list of changes is checked as well as the item: a cancelled window must not send
        // even a change that alters nothing.
        ASSERT_EQ(w.door.properties_changes.size(), c.applied ? 1u : 0u);
        EXPECT_EQ(w.door.find_item(4)->description, c.applied ? "Installer 2.1" : "Installer");
    }
}

// Takes one window through refusal, correction and acceptance. The refusal must leave the window
// open and send nothing, and the same window must then accept a valid address.
TEST(PropertiesWindow, AnAddressTheProgramCannotDownloadIsRefusedInPlaceOfTheResult) {
    Harness h({.gpu = false});
    Windows w;
    w.open(h);
    h.click_node("text-input:Address");
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type("file:///etc/passwd");
    w.settle(h);
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_TRUE(is_open(h, Windows::props()));
    EXPECT_TRUE(w.door.properties_changes.empty());
    std::string dump = h.access_dump(Windows::props());
    EXPECT_NE(dump.find("The address must be an http(s) or ftp(s) address"), std::string::npos) << dump;
    // The refusal takes the row of the result, so the two must not be shown together.
    EXPECT_EQ(dump.find("Result:"), std::string::npos) << dump;
    h.click_node("text-input:Address");
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type("https://mirror.example/setup-2.1.iso");
    w.settle(h);
    dump = h.access_dump(Windows::props());
    EXPECT_EQ(dump.find("The address must be"), std::string::npos) << "editing clears the error";
    h.key(Key::Enter);
    w.settle(h);
    EXPECT_FALSE(is_open(h, Windows::props()));
    EXPECT_EQ(w.door.find_item(4)->url, "https://mirror.example/setup-2.1.iso");
    // An accepted address also leaves a line at the end of the download's log. The assertion stops
    // the test before back() is called on an empty log.
    ASSERT_FALSE(w.door.find_item(4)->log.empty());
    EXPECT_NE(w.door.find_item(4)->log.back().second.find("mirror.example"), std::string::npos);
}

// The refusal is worded as it is drawn: a change of language while it shows reaches it.
TEST(PropertiesWindow, TheAddressRefusalFollowsAChangeOfLanguage) {
    Harness h({.gpu = false});
    Windows w;
    // The item already holds the refused address when the window opens, so OK is refused without
    // any edit: the check covers the address as it stands, not just a changed one.
    w.door.state.edit(4, [](model::Item& item) { item.url = "file:///etc/passwd"; });
    w.open(h);
    h.key(Key::Enter);
    w.settle(h);
    constexpr std::string_view refused = "The address must be an http(s) or ftp(s) address";
    ASSERT_NE(h.access_dump(Windows::props()).find(refused), std::string::npos);
    {
        LanguageScope pseudo("pseudo");
        h.run(w.frame(), 2);
        w.settle(h);
        const std::string dump = h.access_dump(Windows::props());
        EXPECT_NE(dump.find("\u27E6" + std::string(refused) + "\u27E7"), std::string::npos) << dump;
    }
    h.run(w.frame(), 2);
    w.settle(h);
    const std::string dump = h.access_dump(Windows::props());
    EXPECT_NE(dump.find(refused), std::string::npos) << dump;
    // Finding the plain words is not enough, since they are also contained in the bracketed text.
    // Without this check a refusal stuck in the pseudo language would pass.
    EXPECT_EQ(dump.find("\u27E6" + std::string(refused)), std::string::npos) << dump;
}

// The connection window keeps the refused setting's problem, not its text: each kind is worded as it draws.
TEST(PropertiesWindow, TheConnectionRefusalFollowsAChangeOfLanguage) {
    // One case for each kind of refusal tested here: a header line, whose text carries a line
    // number and a name, and a proxy, whose text is fixed.
    struct Case {
        const char* name;
        std::function<void(model::OwnRequest&)> own;  // the download's settings the window opens with
        std::string english;
    } cases[] = {
        {"a header line",
         [](model::OwnRequest& own) {
             own.headers = {{"Host", "elsewhere.example"}};
         },
         "Line 1: Kivo Download Manager sets Host itself"},
        {"a proxy", [](model::OwnRequest& own) { own.proxy = "not a proxy"; },
         "Type the proxy as host:port, http://host:port or socks5://host:port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        w.door.state.edit(4, [&](model::Item& item) { c.own(item.own); });
        w.open(h);
        w.open_connection(h);
        // Nothing is edited before OK: settings that came with the download are checked just like
        // typed ones. The click names its window because the properties window has an OK too.
        click_in(h, Windows::connection(), "button:OK");
        w.settle(h);
        ASSERT_NE(h.access_dump(Windows::connection()).find(c.english), std::string::npos)
            << h.access_dump(Windows::connection());
        {
            LanguageScope pseudo("pseudo");
            h.run(w.frame(), 2);
            w.settle(h);
            const std::string dump = h.access_dump(Windows::connection());
            EXPECT_NE(dump.find("\u27E6" + c.english + "\u27E7"), std::string::npos) << dump;
        }
        h.run(w.frame(), 2);
        w.settle(h);
        const std::string dump = h.access_dump(Windows::connection());
        EXPECT_NE(dump.find(c.english), std::string::npos) << dump;
        EXPECT_EQ(dump.find("\u27E6" + c.english), std::string::npos) << dump;
    }
}

// Both refusals have their catalogue rows: in German they read in German, the values as they are.
TEST(PropertiesWindow, TheRefusalsReadInGerman) {
    // Both refusals are brought up in the starting language and stay on screen together, one in
    // each window, before the language changes.
    Harness h({.gpu = false});
    Windows w;
    w.door.state.edit(4, [](model::Item& item) {
        item.url = "file:///etc/passwd";
        item.own.headers = {{"Host", "elsewhere.example"}};
    });
    w.open(h);
    h.key(Key::Enter);
    w.settle(h);
    w.open_connection(h);
    click_in(h, Windows::connection(), "button:OK");
    w.settle(h);
    // Set after the clicks, which look for the buttons by their English names, and after the
    // refusals, which therefore have to be worded again in German.
    LanguageScope german("de");
    h.run(w.frame(), 2);
    w.settle(h);
    const std::string props = h.access_dump(Windows::props());
    EXPECT_NE(props.find("Die Adresse muss eine http(s)- oder ftp(s)-Adresse sein"), std::string::npos)
        << props;
    const std::string connection = h.access_dump(Windows::connection());
    EXPECT_NE(connection.find("Zeile 1: Kivo Download Manager setzt Host selbst"), std::string::npos)
        << connection;
}

// Follows the settings through two steps: the connection window's OK checks them and hands them to
// the properties window, whose own OK writes them to the download.
TEST(PropertiesWindow, ConnectionSettingsReachTheDownloadOnlyWithThePropertiesOk) {
    Harness h({.gpu = false});
    Windows w;
    w.open(h);
    w.open_connection(h);
    h.click_node("multiline-text-input:Request headers, one a line (Name: value)");
    h.key(Key::End, {.ctrl = true}).key(Key::Enter).type("Host: elsewhere.example");
    w.settle(h);
    click_in(h, Windows::connection(), "button:OK");
    w.settle(h);
    ASSERT_TRUE(is_open(h, Windows::connection())) << "a refused line keeps the window";
    std::string dump = h.access_dump(Windows::connection());
    EXPECT_NE(dump.find("Line 2: Kivo Download Manager sets Host itself"), std::string::npos) << dump;
    click_in(h, Windows::connection(), "multiline-text-input:Request headers, one a line (Name: value)");
    w.settle(h);
    // Typing over the selected text replaces both lines, the refused one included. The two new
    // headers are valid and give an order to compare.
    h.key(Key::A, {.ctrl = true}).type("X-Trace: on").key(Key::Enter).type("X-Build: 21");
    w.settle(h);
    dump = h.access_dump(Windows::connection());
    EXPECT_EQ(dump.find("Line 2:"), std::string::npos) << "an edit clears the error";
    click_in(h, Windows::connection(), "button:OK");
    w.settle(h);
    EXPECT_FALSE(is_open(h, Windows::connection())) << h.access_dump(Windows::connection());
    EXPECT_TRUE(is_open(h, Windows::props()));
    // The connection window has closed with two headers accepted, yet the item still has its one:
    // they wait in the properties window's state.
    EXPECT_EQ(w.door.find_item(4)->own.headers.size(), 1u) << "nothing changes before the properties' OK";
    h.focus_window(Windows::props(), true);
    h.click_node("button:OK");
    w.settle(h);
    // Vectors compare element by element, so the headers must arrive in the order they were typed.
    const std::vector<std::pair<std::string, std::string>> expected{{"X-Trace", "on"}, {"X-Build", "21"}};
    EXPECT_EQ(w.door.find_item(4)->own.headers, expected);
    ASSERT_FALSE(w.door.find_item(4)->log.empty());
    EXPECT_EQ(w.door.find_item(4)->log.back().second, "Connection settings changed");
    // The properties window shows the password masked. Its OK must leave the stored login as it
    // was, not replace it with what is drawn.
    EXPECT_EQ(w.door.memory[4].login, (std::optional<app::Login>(app::Login{"fiona", "s3cret-pass"})));
}

TEST(PropertiesWindow, TheConnectionWindowStaysAboveTheOthersWhileOpen) {
    Harness h({.gpu = false});
    Windows w;
    w.open(h);
    // Compared with "not true", so that a window that leaves the setting unset passes as well as
    // one that sets it to false.
    EXPECT_NE(h.platform().window(Windows::props())->builder.always_on_top, std::optional<bool>(true))
        << "the properties window is an ordinary one";
    w.open_connection(h);
    ASSERT_TRUE(is_open(h, Windows::connection()));
    EXPECT_EQ(h.platform().window(Windows::connection())->builder.always_on_top, std::optional<bool>(true));
    // It stays above also once the user has gone back to the properties window.
    h.focus_window(Windows::connection(), false);
    h.focus_window(Windows::props(), true);
    w.settle(h);
    ASSERT_TRUE(is_open(h, Windows::connection()));
    EXPECT_EQ(h.platform().window(Windows::connection())->builder.always_on_top, std::optional<bool>(true));
}

// Each way of leaving the connection window must drop its edits without closing the properties
// window, which can still be accepted afterwards.
TEST(PropertiesWindow, CancellingTheConnectionWindowKeepsTheSettings) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
    } cases[] = {
        {"Escape", [](Harness& h) { h.key(Key::Escape); }},
        {"Cancel", [](Harness& h) { click_in(h, Windows::connection(), "button:Cancel"); }},
        {"the close box", [](Harness& h) { h.close_window(Windows::connection()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        w.open(h);
        w.open_connection(h);
        // Ticking the box changes the form, so that there is something for the cancel to throw
        // away.
        click_in(h, Windows::connection(), "check-box:Number of connections:");
        w.settle(h);
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(is_open(h, Windows::connection()));
        EXPECT_TRUE(is_open(h, Windows::props()));
        h.focus_window(Windows::props(), true);
        h.click_node("button:OK");
        w.settle(h);
        ASSERT_EQ(w.door.properties_changes.size(), 1u);
        // The properties window's OK still sends a change, but one that carries no connection
        // settings. An empty optional means that they are left alone.
        EXPECT_EQ(w.door.properties_changes[0].request, std::nullopt);
    }
}

TEST(PropertiesWindow, TwoWindowsAppliedInOneFrameGoInOpeningOrderAndAGoneDownloadClosesItsWindow) {
    Harness h({.gpu = false});
    Windows w;
    // The address is set to one the window accepts, since OK would otherwise be refused and no
    // change would arrive.
    w.door.state.edit(w.door.add(5, model::DownloadStatus::Stopped, "b.bin").id,
                      [&](model::Item& held) { held.url = "https://downloads.example/b.bin"; });
    w.door.state.edit(w.door.add(6, model::DownloadStatus::Stopped, "c.bin").id,
                      [&](model::Item& held) { held.url = "https://downloads.example/c.bin"; });
    w.open(h, 5);
    w.open(h, 4);
    w.open(h, 6);
    // The windows are opened in the order 5, 4, 6. Asking for 5 again must neither add a second
    // window nor move it behind 4, as the order of the changes at the end shows.
    w.open(h, 5);
    EXPECT_EQ(std::ranges::count(h.open_windows(), Windows::props(5)), 1) << "asked again, still one window";
    ASSERT_TRUE(w.door.state.remove_item(6));
    // The list's change brings a pass, as the core's repaint does.
    h.run(w.frame(), 2);
    EXPECT_FALSE(is_open(h, Windows::props(6)));
    // Both accepted before the next pass: the earlier opening goes first, whichever OK came first.
    h.focus_window(Windows::props(5), false);
    h.focus_window(Windows::props(4), true);
    h.key(Key::Enter);
    h.focus_window(Windows::props(4), false);
    h.focus_window(Windows::props(5), true);
    h.key(Key::Enter);
    w.settle(h);
    ASSERT_EQ(w.door.properties_changes.size(), 2u);
    EXPECT_EQ(w.door.properties_changes[0].id, 5u) << "opened first";
    EXPECT_EQ(w.door.properties_changes[1].id, 4u);
}

// What each kind of download lets the user change: a line of the access tree that must be there (or not).
TEST(PropertiesWindow, WhatMayChangeFollowsTheDownloadsState) {
    // `shown` and `hidden` are searched for as plain parts of the dump. A button's name followed
    // by a line break means that it is enabled, since a disabled one has " disabled" after its
    // name.
    struct Case {
        std::string name;
        std::function<void(FakeWindowModel&, model::Item&)> setup;
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {"at rest",
         {},
         {"text-input \"Address\" value=", "button \"Move\"\n", "button \"Connection...\"\n",
          "button \"Open\" disabled", "label \"Result: 0.14%\""},
         {"button \"Files...\""}},
        {"running",
         [](FakeWindowModel& door, model::Item& item) {
             // The fake keeps a run's figures apart from the item, so a running download is made
             // of both the status and an entry in `figures`.
             item.status = model::DownloadStatus::Downloading;
             door.figures[item.id] = RunningFigures{};
         },
         {"button \"Move\" disabled", "button \"Connection...\" disabled",
          "text-input \"Referer\" value=\"https://downloads.example/\" disabled",
          "text-input \"\" value=\"https://downloads.example/setup-2.1.iso\""},
         {"text-input \"Address\""}},
        {"complete",
         [](FakeWindowModel&, model::Item& item) { item.status = model::DownloadStatus::Complete; },
         {"button \"Open\"\n", "text-input \"Login\" value=\"fiona\" disabled"},
         {"label \"Result:", "button \"Connection...\"", "text-input \"Address\""}},
        {"a torrent",
         [](FakeWindowModel&, model::Item& item) { item.torrent = model::TorrentSpec{}; },
         {"button \"Files...\""},
         {"button \"Connection...\"", "text-input \"Address\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        // The first case has no setup, and calling an empty std::function throws.
        if (c.setup) w.door.state.edit(4, [&](model::Item& item) { c.setup(w.door, item); });
        w.open(h);
        // The added line break lets a pattern that ends in one match the last line of the dump
        // too.
        const std::string dump = h.access_dump(Windows::props()) + "\n";
        for (const std::string& line : c.shown)
            EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
        for (const std::string& line : c.hidden)
            EXPECT_EQ(dump.find(line), std::string::npos) << line << "\n" << dump;
    }
}

// In German, at rest, running, complete and as a torrent, each text the window shows has its row in every
// shipped language, its labels and buttons read in German and none is cut.
TEST(PropertiesWindow, InGermanEveryTextIsTranslatedAndFits) {
    struct Case {
        std::string name;
        std::function<void(FakeWindowModel&, model::Item&)> setup;
        std::vector<std::string> shown;
    } cases[] = {
        {"at rest",
         {},
         {"window \"Dateieigenschaften\"", "Typ:", "ISO-Datei", "Speichern in:", "Adresse:", "Verschieben",
          "Benutzername", "Passwort", "Letzter Versuch"}},
        {"running",
         [](FakeWindowModel& door, model::Item& item) {
             item.status = model::DownloadStatus::Downloading;
             door.figures[item.id] = RunningFigures{};
         },
         {"Verbindung..."}},
        {"complete",
         [](FakeWindowModel&, model::Item& item) {
             item.status = model::DownloadStatus::Complete;
             item.page.reset();
             item.referer.reset();
         },
         {"button \"\u00d6ffnen\"", "Unbekannt"}},
        {"a torrent",
         [](FakeWindowModel&, model::Item& item) { item.torrent = model::TorrentSpec{}; },
         {"button \"Dateien...\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit_testing::LanguageScope german("de");
        // Made before the first pass, so that the texts asked for while the window opens are
        // watched as well.
        testing::CatalogueWatch watch;
        Harness h({.gpu = false});
        Windows w;
        if (c.setup) w.door.state.edit(4, [&](model::Item& item) { c.setup(w.door, item); });
        w.open(h);
        // Captions are painted, not named: the shapes carry them.
        const std::string dump = h.access_dump(Windows::props()) + shapes(h, Windows::props());
        for (const std::string& text : c.shown)
            EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
        EXPECT_EQ(dump.find("Save To:"), std::string::npos) << dump;
        EXPECT_EQ(testing::cut_texts(h, Windows::props()), "");
        // The buttons and hover texts ask again for their texts, already in German.
        std::set<std::string> data{
            "setup-2.1.iso",
            "Installer",
            "https://downloads.example/setup-2.1.iso",
            "https://downloads.example/release/2.1",
            "Dec 28 10:15:00 2026",
            "Halten Sie den Download zuerst an",
            "Ein Torrent kann verschoben werden, wenn er fertig ist: bis dahin schreibt "
            "die Torrent-Engine seine Teile dorthin, wo sie sind"};
        for (const char* english :
             {"Open", "Move", "Connection...", "Files...", "The download isn't complete yet",
              "Pause the download to change how it connects"})
            data.emplace(i18n::translate(english));
        EXPECT_EQ(watch.missing(data), "");
    }
}

// Through the door, frame by frame: the address row of a running video shows where its run fetches now.
TEST(PropertiesWindow, ARunningVideosAddressRowFollowsItsRun) {
    Harness h({.gpu = false});
    Windows w;
    w.door.state.edit(4, [](model::Item& item) {
        item.video = model::VideoSpec{};
        item.status = model::DownloadStatus::Downloading;
    });
    w.door.figures[4] = RunningFigures{};
    // Stands in for the run moving to another address: each call puts a fresh snapshot in place,
    // so nothing is left of the one before.
    const auto fetching = [&](std::string address) {
        app::RunFacts& run = w.door.facts[4];
        run.live_run = true;
        run.snapshot = app::SnapshotFacts{};
        run.snapshot->current_url = std::move(address);
    };
    fetching("https://cdn1.example/part.mp4");
    w.open(h);
    EXPECT_NE(h.access_dump(Windows::props()).find("https://cdn1.example/part.mp4"), std::string::npos);
    fetching("https://cdn2.example/part.mp4");
    // Writing to the fake's facts wakes nothing, so a pass is asked for; otherwise the window
    // could count as idle and keep the old address.
    h.ctx().request_repaint();
    w.settle(h);
    const std::string dump = h.access_dump(Windows::props());
    EXPECT_NE(dump.find("https://cdn2.example/part.mp4"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("https://cdn1.example/part.mp4"), std::string::npos) << dump;
}

TEST(PropertiesWindow, FilesAsksForTheTorrentsFilesWindow) {
    Harness h({.gpu = false});
    Windows w;
    w.door.state.edit(4, [&](model::Item& held) { held.torrent = model::TorrentSpec{}; });
    w.open(h);
    h.click_node("button:Files...");
    w.settle(h);
    EXPECT_TRUE(is_open(h, Windows::props()));
    // frame() runs properties_step alone, so the request for the files window stays in the queue,
    // where it can be read. The comparison also shows that the request that opened the properties
    // window has been taken out.
    EXPECT_EQ(w.state.waiting, (std::vector<app::WindowRequest>{{app::WindowKind::TorrentFiles, 4}}));
}

// The site-rule editor's form shows the proxy login and the browser-like box, the password masked.
TEST(ConnectionPanel, ASiteRulesFormOffersTheProxyLogin) {
    // The panel is drawn directly into the harness's root here, with no fixture or dialog around
    // it.
    Harness h({.gpu = false});
    app::ConnectionForm form;
    form.download_form = false;
    form.proxy_mode = app::ProxyMode::ThisProxy;
    form.proxy = "proxy.example:3128";
    form.proxy_user = "fiona";
    form.proxy_password = "proxy-secret";
    float bottom = 0;
    // The form and `bottom` are captured by reference, so a change to the form shows in the next
    // pass and `bottom` holds the value of the latest one.
    const auto body = [&](Ui& ui) { bottom = connection_settings_panel(ui, form, 0, 0, 66, true); };
    h.run_until_idle(body);
    const std::string dump = h.access_dump();
    for (std::string_view part :
         {"check-box \"Always connect the way a browser does\"", "text-input \"Proxy user\"",
          "value=\"proxy.example:3128\"", "value=\"fiona\""})
        EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
    EXPECT_EQ(dump.find("proxy-secret"), std::string::npos) << dump;
    // Both sums start from the 66 passed in. They give 352 here and 295 for a download's form,
    // whole numbers that a float holds exactly, so comparing for equality is sound.
    EXPECT_EQ(bottom, 66 + 206 + 31 + 31 + 18) << "two rows more than a download's form";
    form.download_form = true;
    h.run(body);
    EXPECT_EQ(h.access_dump().find("Proxy user"), std::string::npos);
    EXPECT_EQ(bottom, 66 + 180 + 31 + 18);
}

// The Connection settings window opened from it reads in German too, each text with its row and none cut.
TEST(PropertiesWindow, TheConnectionWindowReadsInGermanAndFits) {
    kit_testing::LanguageScope german("de");
    Harness h({.gpu = false});
    Windows w;
    w.open(h);
    // Started after the properties window has opened, so the texts of its first passes are left
    // out. What it repaints later is still seen, hence the names of its buttons in the set below.
    testing::CatalogueWatch watch;
    w.open_connection(h);
    ASSERT_TRUE(is_open(h, Windows::connection()));
    const std::string dump = h.access_dump(Windows::connection());
    EXPECT_NE(dump.find("window \"Verbindungseinstellungen\""), std::string::npos) << dump;
    // Both reports are empty when nothing is cut or shortened. Joined, they are checked at once,
    // and a failure prints whichever has something to say.
    EXPECT_EQ(
        testing::cut_texts(h, Windows::connection()) + testing::shortened_lines(h, Windows::connection()),
        "");
    // The properties window behind repaints too; its buttons ask again for their German texts.
    std::set<std::string> data{"X-Trace: on"};
    for (const char* english :
         {"Open", "Move", "Connection...", "OK", "Cancel", "The download isn't complete yet"})
        data.emplace(i18n::translate(english));
    EXPECT_EQ(watch.missing(data), "");
}

// In every translated language the Connection settings window's texts fit whole.
TEST(PropertiesWindow, InEveryLanguageTheConnectionWindowsTextsFitWhole) {
    // The trace names the language that failed. Each round starts from a new harness, so no window
    // or text laid out in the previous language is carried over.
    for (const std::string& language : testing::translated_languages()) {
        SCOPED_TRACE(language);
        kit_testing::LanguageScope scope(language);
        Harness h({.gpu = false});
        Windows w;
        w.open(h);
        w.open_connection(h);
        ASSERT_TRUE(is_open(h, Windows::connection()));
        EXPECT_EQ(
            testing::cut_texts(h, Windows::connection()) + testing::shortened_lines(h, Windows::connection()),
            "");
    }
}

// In every translated language, at rest, running, complete and as a torrent, no text is cut or shortened
// but the buttons whose own words end with "...".
TEST(PropertiesWindow, InEveryLanguageTheTextsFitWhole) {
    // The failure trace gives the position in this list: "de 2" is the complete download in
    // German. A new scene is best added at the end, so that the numbers keep their meaning.
    const std::function<void(FakeWindowModel&, model::Item&)> scenes[] = {
        {},
        [](FakeWindowModel& door, model::Item& item) {
            item.status = model::DownloadStatus::Downloading;
            door.figures[item.id] = RunningFigures{};
        },
        [](FakeWindowModel&, model::Item& item) { item.status = model::DownloadStatus::Complete; },
        [](FakeWindowModel&, model::Item& item) { item.torrent = model::TorrentSpec{}; },
    };
    for (const std::string& language : testing::translated_languages())
        for (std::size_t scene = 0; scene < std::size(scenes); ++scene) {
            SCOPED_TRACE(language + " " + std::to_string(scene));
            kit_testing::LanguageScope scope(language);
            Harness h({.gpu = false});
            Windows w;
            if (scenes[scene]) w.door.state.edit(4, [&](model::Item& item) { scenes[scene](w.door, item); });
            w.open(h);
            EXPECT_EQ(testing::cut_texts(h, Windows::props()) + testing::shortened_lines(h, Windows::props()),
                      "");
        }
}

}  // namespace
}  // namespace kzo::window
