// The Options window's Sites Logins page over the fake door: its look (left to right at two sizes and in
// Arabic), New and Edit opening the login window whose OK lists the login and the Options OK stores it,
// Remove on the chosen login, a password never shown as itself, and the cookies for video sites: off and
// back restores the browser shown, and the lock warning stands only for browsers that may lock.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/net/http/browser_client.hpp"
#include "i18n/translate.hpp"
#include "testing/eventually.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using testing::Harness;
using Kind = OptionsSubwindow::Kind;

// The position of the page in the Options window, passed in the opening request. It has to follow
// any change in the order of the pages.
constexpr std::size_t kLoginsPage = 6;
// The warning's first words, on its first line.
constexpr std::string_view kWarning = "On Windows, Chrome";

// The shared door fixture takes the step, the request and the viewport from these static members,
// through the type passed as its template argument.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options, kLoginsPage}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

// The login window is a viewport of its own, separate from the Options window. Its id comes from
// the subwindow kind, so the tests address it without having to keep a handle.
ViewportId login_vp() {
    return dialog_window_id(options_subwindow_id(Kind::Login));
}

bool login_shown(const Harness& h) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, login_vp()) != open.end();
}

// Stores the logins and the cookie browser before the window opens, since the window edits what
// the settings hold at that time. An empty cookies string means cookies are off. The lambda moves
// both arguments into the settings, so it is good for one run only.
void open_logins(Harness& h, Window& w, std::vector<model::SiteLogin> logins, std::string cookies = {}) {
    w.door.change_settings([&](model::Settings& s) {
        s.site_logins = std::move(logins);
        s.video_cookies = std::move(cookies);
    });
    w.open(h);
}

// Both windows have an OK button, so the query and the click name the login window explicitly. A
// failed ASSERT leaves only this helper, not the test that called it.
void click_in_login(Harness& h, std::string_view query) {
    const AccessNode* n = h.ctx().access().query(login_vp(), query);
    ASSERT_NE(n, nullptr) << query << "\n" << h.access_dump(login_vp());
    h.click(n->bounds.centre(), login_vp());
}

void type_in_login(Harness& h, Window& w, std::string_view query, std::string_view text) {
    click_in_login(h, query);
    w.settle(h);
    // Selects the text already in the field, so the typed text replaces it instead of being added
    // to it. The settle before it lets the click give the field its focus.
    h.key(Key::A, {.ctrl = true});
    h.type(text);
    w.settle(h);
}

// Returns the text from the first match up to the end of that line, which lets a test look for
// "disabled" on one node only. The last line may lack a newline, and substr then stops at the end
// of the dump. A start that is not found gives an empty string, so a search in the result fails.
std::string line_of(const std::string& dump, std::string_view start) {
    const auto at = dump.find(start);
    if (at == std::string::npos) return {};
    return dump.substr(at, dump.find('\n', at) - at);
}

void ok(Harness& h, Window& w) {
    // The click below names no window, and a test may just have worked in a small window. The
    // Options window is therefore focused first.
    h.focus_window(Window::vp(), true);
    h.click_node("button:OK");
    w.settle(h);
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    // One login with a password and one without, so the recorded look covers both kinds of row.
    open_logins(h, w, {{"files.example.com/private", "ann", "secret"}, {"ftp.example.org", "bob", ""}},
                "chrome");
    // The mask is eight asterisks whatever the password's length: "secret" has six letters here,
    // and "pa" in a later test has two. A login without a password has no third cell at all.
    h.click_node("list-item:files.example.com/private, ann, ********");
    w.settle(h);
    const std::string name = testing::look_name("dialogs/options_logins", ppp, arabic);
    // Compared ahead of the GPU check, so a machine without one still tests the access tree.
    testing::expect_golden_text(h.access_dump(Window::vp()), name + "_access.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(Window::vp()), name + ".png");
}

TEST(SitesLoginsPage, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(SitesLoginsPage, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(SitesLoginsPage, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(SitesLoginsPage, NewOpensTheLoginWindowWhoseOkListsTheLoginAndOptionsOkStoresIt) {
    Harness h({.gpu = false});
    Window w;
    open_logins(h, w, {{"a.example", "ann", "pa"}});
    h.click_node("button:New");
    w.settle(h);
    ASSERT_TRUE(login_shown(h));
    // The spaces around the site are deliberate: the row and the stored login below must have
    // "media.example/dl" without them.
    type_in_login(h, w, "text-input:Site/path:", " media.example/dl ");
    type_in_login(h, w, "text-input:User:", "mo");
    type_in_login(h, w, "text-input:Password:", "hunter2");
    click_in_login(h, "button:OK");
    w.settle(h);
    EXPECT_FALSE(login_shown(h));
    const std::string dump = h.access_dump(Window::vp());
    EXPECT_NE(dump.find("list-item \"media.example/dl, mo, ********\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("hunter2"), std::string::npos) << "the password never shows";
    // The OK of the login window changes only the edited list. The door still holds the one login
    // from the start until the Options window's own OK.
    EXPECT_EQ(w.door.settings()->site_logins.size(), 1u) << "nothing stored before OK";
    ok(h, w);
    // The comparison includes the order: the new login comes after the one that was there.
    EXPECT_EQ(
        w.door.settings()->site_logins,
        (std::vector<model::SiteLogin>{{"a.example", "ann", "pa"}, {"media.example/dl", "mo", "hunter2"}}));
}

TEST(SitesLoginsPage, EditAndTheListsActivationOpenTheChosenLoginAndOkReplacesIt) {
    // Two ways to the same window. Each case gets a fresh harness and window, so the second does
    // not start from a list the first has edited.
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
    } cases[] = {
        {"Edit", [](Harness& h) { h.click_node("button:Edit"); }},
        {"a double click on the row",
         [](Harness& h) {
             h.double_click(h.ctx().access().query(Window::vp(), "list-item:b.example, bob")->bounds.centre(),
                            Window::vp());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        open_logins(h, w, {{"a.example", "ann", "pa"}, {"b.example", "bob", ""}});
        // Edit works on the chosen row, so the row is selected first. This login has no password,
        // so its label ends after the user name.
        h.click_node("list-item:b.example, bob");
        w.settle(h);
        c.act(h);
        w.settle(h);
        ASSERT_TRUE(login_shown(h));
        EXPECT_NE(h.access_dump(login_vp()).find("b.example"), std::string::npos)
            << h.access_dump(login_vp());
        type_in_login(h, w, "text-input:Password:", "new");
        click_in_login(h, "button:OK");
        w.settle(h);
        ok(h, w);
        // The edited login stays in second place and its site and user are unchanged. A result of
        // three logins would mean that OK had added one instead of replacing it.
        EXPECT_EQ(w.door.settings()->site_logins,
                  (std::vector<model::SiteLogin>{{"a.example", "ann", "pa"}, {"b.example", "bob", "new"}}));
    }
}

TEST(SitesLoginsPage, RemovingTheLastLoginLeavesNoRowAndEditAndRemoveDisabled) {
    Harness h({.gpu = false});
    Window w;
    open_logins(h, w, {{"only.example", "ann", "pa"}});
    std::string dump = h.access_dump(Window::vp());
    // With a login in the list but none chosen, Edit is already disabled. The later check of the
    // same text therefore needs the row click in between to mean anything.
    EXPECT_NE(dump.find("button \"Edit\" disabled"), std::string::npos) << "nothing chosen yet\n" << dump;
    h.click_node("list-item:only.example, ann, ********");
    w.settle(h);
    h.click_node("button:Remove");
    w.settle(h);
    dump = h.access_dump(Window::vp());
    // Looks for the bare role in the whole dump, so a row left behind would be found whatever its
    // label.
    EXPECT_EQ(dump.find("list-item"), std::string::npos) << dump;
    EXPECT_NE(dump.find("button \"Edit\" disabled"), std::string::npos) << dump;
    EXPECT_NE(dump.find("button \"Remove\" disabled"), std::string::npos) << dump;
    EXPECT_FALSE(login_shown(h)) << "no confirmation";
    // An empty list has to be stored as such, and must not be taken for "nothing changed".
    ok(h, w);
    EXPECT_TRUE(w.door.settings()->site_logins.empty());
}

TEST(SitesLoginsPage, CookiesOffAndBackRestoreTheBrowserAndOnlyLockingBrowsersWarn) {
    // The names are the values kept in the settings. Two browsers that warn and one that does not
    // show that the warning depends on the browser and not just on cookies being on.
    struct Case {
        std::string browser;
        bool warn;
    } cases[] = {{"brave", true}, {"firefox", false}, {"whale", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browser);
        Harness h({.gpu = false});
        Window w;
        open_logins(h, w, {}, c.browser);
        w.settle(h);
        EXPECT_EQ(h.shape_dump(Window::vp()).find(kWarning) != std::string::npos, c.warn)
            << h.shape_dump(Window::vp());
        h.click_node("radio-button:Off");
        w.settle(h);
        // Off is stored as an empty browser name, so the edited settings no longer say which
        // browser was chosen. The page has to remember it elsewhere for the way back to work.
        EXPECT_EQ(open_options_state(h.ctx())->open.edited.video_cookies, "");
        EXPECT_EQ(h.shape_dump(Window::vp()).find(kWarning), std::string::npos) << "no warning while off";
        h.click_node("radio-button:From browser:");
        w.settle(h);
        ok(h, w);
        EXPECT_EQ(w.door.settings()->video_cookies, c.browser) << "the browser shown came back";
    }
}

// Each cookie browser is shown with its logo (the installed browser's icon, else the globe), on the
// combo's face too.
TEST(SitesLoginsPage, TheCookieBrowserShowsItsLogoOnTheCombosFace) {
    Harness h;
    Window w;
    open_logins(h, w, {}, "chrome");
    w.settle(h);
    KZO_SKIP_WITHOUT_GPU(h);
    const AccessNode* combo = h.ctx().access().query(Window::vp(), "combo-box");
    ASSERT_NE(combo, nullptr) << h.access_dump(Window::vp());
    const std::string shapes = h.shape_dump(Window::vp());
    bool logo = false;
    // The first search has no newline in front, because an image may be the very first line of the
    // dump. The later ones start one character further on and ask for the newline, so they match
    // only at the start of a line.
    for (std::size_t at = shapes.find("image "); at != std::string::npos;
         at = shapes.find("\nimage ", at + 1)) {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const std::size_t px = shapes.find("px(", at);
        // An entry whose four corner numbers cannot be read is passed over, and the search goes on
        // with the next image.
        if (px == std::string::npos ||
            std::sscanf(shapes.c_str() + px, "px(%f,%f)-(%f,%f)", &x0, &y0, &x1, &y1) != 4)
            continue;
        // The image must lie inside the combo box on all four sides. A picture elsewhere on the
        // page, such as the page's own icon, does not count as the logo.
        logo = logo || (x0 >= combo->bounds.min.x && x1 <= combo->bounds.max.x && y0 >= combo->bounds.min.y &&
                        y1 <= combo->bounds.max.y);
    }
    EXPECT_TRUE(logo) << shapes;
}

// The page's title, however long its translation, starts 5 points right of the key icon. At 1 and 1.25 pixels
// per point, in the stand-in face and in the system's faces.
TEST(SitesLoginsPage, TheTitleStaysClearOfItsIconInEveryLanguage) {
    // Two languages times four pairs of scale and faces make eight runs, each with a harness of
    // its own.
    for (const char* code : {"en", "de"}) {
        for (const auto& [ppp, system_faces] : {std::pair{1.0f, false}, std::pair{1.25f, false},
                                                std::pair{1.0f, true}, std::pair{1.25f, true}}) {
            SCOPED_TRACE(std::string(code) + " " + std::to_string(ppp) + (system_faces ? " system" : ""));
            const kit_testing::LanguageScope language(code);
            // Done before the round's harness is made, so that no round works with the fonts set
            // up for the one before.
            fonts::reset_fonts_for_tests();
            Harness h({.native_ppp = ppp, .gpu = false});
            testing::use_faces(h, system_faces);
            Window w;
            open_logins(h, w, {});
            const std::string shapes = h.shape_dump(Window::vp());
            // Translated while the language scope is in force, so the search text is the title in
            // that round's language.
            const std::string title =
                "\"" + std::string(i18n::translate("User names and passwords for servers/sites"));
            const std::size_t text = shapes.find(title);
            ASSERT_NE(text, std::string::npos) << shapes;
            float title_x = 0, y = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            // Searches backwards from the title for the nearest "px(", which is the position
            // written in front of the text in its own dump entry.
            ASSERT_EQ(std::sscanf(shapes.c_str() + shapes.rfind("px(", text), "px(%f,%f)", &title_x, &y), 2);
            // The key icon is 32 points wide at the page's left edge, where the logins list starts.
            const std::size_t list = shapes.find("\nrect px(", text);
            ASSERT_NE(list, std::string::npos);
            ASSERT_EQ(std::sscanf(shapes.c_str() + list, "\nrect px(%f,%f)-(%f,%f)", &x0, &y0, &x1, &y1), 4);
            // 37 is the icon's 32 points plus the gap of 5. At 1.25 pixels per point that is 46.25
            // pixels right of the list's edge, and half a pixel less is accepted for rounding, so
            // the title may start at 45.75.
            EXPECT_GE(title_x, x0 + 37 * ppp - 0.5f) << shapes.substr(text - 40, 80);
        }
    }
}

TEST(SitesLoginsPage, TheProfileFolderPickedIsKeptAndCertificatesOpensItsList) {
    Harness h({.gpu = false});
    Window w;
    open_logins(h, w, {}, "chromium");
    OptionsState& s = *open_options_state(h.ctx());
    std::optional<std::string> title;
    // Takes the place of the desktop's folder dialog: it notes the title it was asked with and
    // answers at once with a fixed folder. It has to be in place before the button is clicked.
    s.chooser = [&title](const platform::ChooserRequest& r) {
        title = r.title;
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {"/home/u/.config/thorium/Default"}};
    };
    w.settle(h);
    h.click_node("button:...");
    // The chosen folder need not be there in the next frame. Frames are run until the edited
    // profile holds it, for ten seconds at most, because the page takes up the answer only while
    // it runs.
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            h.run(w.frame());
            return open_options_state(h.ctx())->open.edited.video_cookies_profile ==
                   "/home/u/.config/thorium/Default";
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(title, "Choose the profile's folder");
    h.click_node("button:Certificates...");
    w.settle(h);
    const std::vector<ViewportId> open = h.open_windows();
    EXPECT_NE(std::ranges::find(open, dialog_window_id(options_subwindow_id(Kind::AllowedCerts))),
              open.end());
    // Closed before the Options window is confirmed, so that OK is pressed with no small window
    // left open.
    h.close_window(dialog_window_id(options_subwindow_id(Kind::AllowedCerts)));
    w.settle(h);
    ok(h, w);
    EXPECT_EQ(w.door.settings()->video_cookies_profile, "/home/u/.config/thorium/Default");
    // Picking a profile folder must leave the browser as it was, although the folder belongs to
    // another browser's directory.
    EXPECT_EQ(w.door.settings()->video_cookies, "chromium");
}

TEST(SitesLoginsPage, WithCookiesOffTheBrowserProfileAndFolderButtonAreDisabled) {
    Harness h({.gpu = false});
    Window w;
    open_logins(h, w, {});
    w.settle(h);
    const std::string dump = h.access_dump(Window::vp());
    EXPECT_NE(dump.find("radio-button \"Off\" checked"), std::string::npos) << dump;
    EXPECT_NE(dump.find("button \"...\" disabled"), std::string::npos) << dump;
    // Other nodes in the dump are disabled too, so the search is narrowed to the line of the
    // profile field.
    EXPECT_NE(line_of(dump, "text-input \"Profile (optional):\"").find("disabled"), std::string::npos)
        << dump;
}

}  // namespace
}  // namespace kzo::window
