// The small Options sub-windows over the fake door, each opened from its page's button: the archive
// passwords, the addresses, the keys, the progress choice and the download panels. OK writes into the
// Options window's working copy (stored only by the Options OK), Cancel and Escape leave it; the panels'
// Export writes the file a user picked and Import merges one; the looks at 1 and 1.25 and in Arabic.

#include <gtest/gtest.h>

#include <functional>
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
#include "testing/eventually.hpp"
#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace subwindow_testing;

// Opens on page 0; open_from_page moves to the page a sub-window belongs to.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options, 0}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

// Dereferences the state without a check, so it is used after w.open(h) has made the window.
OptionsState& state(Harness& h) {
    return *open_options_state(h.ctx());
}

// The working copy, which a sub-window's OK writes. What is stored is read from w.door.settings()
// instead, and the tests compare the two.
const model::Settings& edited(Harness& h) {
    return state(h).open.edited;
}

// A page's button by its page (General 0, File types 1, Downloads 3, Archives 10); the window opens in that
// frame.
void open_from_page(Harness& h, Window& w, std::size_t page, std::string_view button, Kind kind) {
    // The page is set in the state rather than clicked. It has to be settled before the click, as
    // the button is found among the nodes of a page that has been drawn.
    state(h).page = page;
    w.settle(h);
    h.click_node("button:" + std::string(button));
    // One frame alone, so that a window opening later than the click's frame fails the check
    // below.
    h.run(w.frame(), 1);
    ASSERT_TRUE(shown(h, kind)) << button;
    w.settle(h);
}

// Where a sub-window is opened from: the page's index and the English label of its button.
struct Page {
    std::size_t page;
    std::string_view button;
};

// Kind::Panels has no case of its own and takes the default, as would a kind added without one.
// The labels are untranslated, so this serves the tests that run in English; check_look does not
// go through it.
Page page_of(Kind kind) {
    switch (kind) {
        case Kind::ArchivePasswords:
            return {10, "Archive passwords..."};
        case Kind::Addresses:
            return {1, "Edit list ..."};
        case Kind::Keys:
            return {0, "Keys..."};
        case Kind::Progress:
            return {3, "Edit..."};
        default:
            return {0, "Customize KZO Download panels in browsers"};
    }
}

void open_kind(Harness& h, Window& w, Kind kind) {
    const Page p = page_of(kind);
    open_from_page(h, w, p.page, p.button, kind);
}

// Runs the four kinds with OK and with Cancel, eight runs in all, and looks at the settings three
// times in each: the working copy after the sub-window closes, the stored settings at that moment,
// and the stored settings after the Options OK.
TEST(SmallOptionWindows, OkWritesTheWorkingCopyAndTheOptionsOkStoresIt) {
    // edit makes one change in the open sub-window. check is told whether that change should be
    // there: true expects the new value, false the one the run started with.
    const struct Case {
        Kind kind;
        std::function<void(Harness&, Window&)> edit;
        std::function<void(const model::Settings&, bool)> check;
    } cases[] = {
        {Kind::ArchivePasswords,
         [](Harness& h, Window& w) {
             // The stored text is "b\na\n sp ": the empty line, the line of spaces and the second
             // "b" are dropped, while the spaces around "sp" stay, as they may belong to a
             // password.
             type_in(h, w, Kind::ArchivePasswords, "multiline-text-input", "b\n\n  \na\nb\n sp ");
         },
         [](const model::Settings& s, bool ok) {
             EXPECT_EQ(s.archive_passwords, ok ? "b\na\n sp " : "old");
         }},
        {Kind::Addresses,
         [](Harness& h, Window& w) {
             type_in(h, w, Kind::Addresses, "multiline-text-input",
                     "a.example/*\n\n  b.example  \na.example/*");
         },
         [](const model::Settings& s, bool ok) {
             const std::vector<std::string> typed{"a.example/*", "b.example", "a.example/*"},
                 old{"old.example"};
             EXPECT_EQ(s.excluded_addresses, ok ? typed : old);
         }},
        {Kind::Keys,
         [](Harness& h, Window& w) {
             // The setting starts as false, so one click turns it on, and after that its value
             // equals ok.
             click_in(h, Kind::Keys, "check-box");
             w.settle(h);
         },
         [](const model::Settings& s, bool ok) { EXPECT_EQ(s.capture_opened, ok); }},
        {Kind::Progress,
         [](Harness& h, Window& w) {
             // Showing progress stays on in both runs; the choice changes nothing but the
             // minimized flag.
             click_in(h, Kind::Progress, "radio-button:Show minimized");
             w.settle(h);
         },
         [](const model::Settings& s, bool ok) {
             EXPECT_TRUE(s.show_progress);
             EXPECT_EQ(s.show_progress_minimized, ok);
         }},
    };
    for (const Case& c : cases) {
        for (const bool ok : {true, false}) {
            SCOPED_TRACE(std::string(options_subwindow_id(c.kind)) + (ok ? " OK" : " Cancel"));
            Harness h({.gpu = false});
            Window w;
            // Start values that differ from what the edits leave, so that both a lost change and
            // an unwanted one are seen.
            w.door.change_settings([](model::Settings& s) {
                s.archive_passwords = "old";
                s.excluded_addresses = {"old.example"};
                s.capture_opened = false;
                s.show_progress = true;
                s.show_progress_minimized = false;
            });
            w.open(h);
            open_kind(h, w, c.kind);
            c.edit(h, w);
            click_in(h, c.kind, ok ? "button:OK" : "button:Cancel");
            w.settle(h);
            EXPECT_FALSE(shown(h, c.kind));
            c.check(edited(h), ok);
            // Always false here: even after the sub-window's OK the door must still hold the old
            // values.
            c.check(*w.door.settings(), false);
            // The Enter is meant for the Options window, whose OK it presses, so that window gets
            // the focus first.
            h.focus_window(Window::vp(), true);
            h.key(Key::Enter);
            w.settle(h);
            // One confirmation in the Cancel runs too, because the Options window is confirmed
            // either way.
            EXPECT_EQ(w.door.options_confirmed, 1);
            c.check(*w.door.settings(), ok);
        }
    }
}

// Starts from "Show minimized", then picks the other two choices in turn: each of the two notes
// must come with its own choice and be gone for "Show normally".
TEST(SmallOptionWindows, TheProgressChoicesShowTheirNotesAndEscapeDropsThem) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.show_progress = true;
        s.show_progress_minimized = true;
    });
    w.open(h);
    open_kind(h, w, Kind::Progress);
    // The notes are painted texts.
    const auto dump = [&] { return h.shape_dump(sub_vp(Kind::Progress)); };
    // The note belongs to the saved choice, so it is there before anything is clicked.
    EXPECT_NE(dump().find("Minimized, the window waits"), std::string::npos) << dump();
    click_in(h, Kind::Progress, "radio-button:Don't show");
    w.settle(h);
    EXPECT_NE(dump().find("When it is off, downloads"), std::string::npos) << dump();
    click_in(h, Kind::Progress, "radio-button:Show normally");
    w.settle(h);
    EXPECT_EQ(dump().find("Minimized, the window waits"), std::string::npos);
    EXPECT_EQ(dump().find("When it is off, downloads"), std::string::npos);
    // The request holds the choice as two digits, shown and then minimized, so "10" is on and not
    // minimized. check_look starts from "11" for the minimized choice.
    EXPECT_EQ(state(h).request->text, "10") << "normally: on, not minimized";
    h.focus_window(sub_vp(Kind::Progress), true);
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(shown(h, Kind::Progress));
    // The saved value was true and the last pick would have made it false, so true proves that
    // Escape wrote nothing.
    EXPECT_TRUE(edited(h).show_progress_minimized) << "the choices made went with the window";
}

// A chooser that answers with one path, counting its asks.
struct Picker {
    // Read when the chooser is asked, so a test sets it before the click. The tests share the
    // picker with the chooser through a shared_ptr and can therefore change the path between two
    // clicks.
    std::filesystem::path path;
    int asked = 0;
    // The latest request, kept so that a test can see which kind of chooser was opened.
    std::optional<platform::ChooserRequest> last;
};

// For results that arrive in a later frame, such as those of reading or writing a file. Runs one
// frame per try for up to ten seconds; a timeout is recorded as a failure, and the test then goes
// on.
void wait_for(Harness& h, Window& w, const std::function<bool()>& done) {
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            h.run(w.frame());
            return done();
        },
        std::chrono::seconds(10)));
    w.settle(h);
}

// Export, Import and OK in one window, with the same picker pointed first at the file to write and
// then at the file to read.
TEST(PanelsOptionWindow, ExportAndImportGoThroughThePickedFilesAndOkStoresTheTidyList) {
    kzo::testing::TempDir dir;
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.video_panel_sites = "example.com";
        s.video_panel_full = true;
        s.video_panel_scale = 150;
    });
    w.open(h);
    auto picker = std::make_shared<Picker>();
    // Set after w.open(h), since the chooser is part of the open window's state.
    state(h).chooser = [picker](const platform::ChooserRequest& r) {
        ++picker->asked;
        picker->last = r;
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {picker->path}};
    };
    open_kind(h, w, Kind::Panels);
    const auto dump = [&] { return h.access_dump(sub_vp(Kind::Panels)); };
    EXPECT_NE(dump().find("100%"), std::string::npos) << "150 shows as 100\n" << dump();
    picker->path = dir.path() / "out.txt";
    click_in(h, Kind::Panels, "button:Export...");
    // The message in the window is the sign that the export is finished; reading the file before
    // it could find it missing or half written.
    wait_for(h, w, [&] { return dump().find("saved to the file") != std::string::npos; });
    EXPECT_EQ(kzo::testing::read_file(picker->path), "example.com\n");
    ASSERT_TRUE(picker->last);
    EXPECT_EQ(picker->last->kind, platform::ChooserKind::Save);
    // Of the four words one is new: EXAMPLE.COM is example.com in other case, bad!word is no site,
    // and the second *.example.com repeats the first. Hence the singular "site added" below.
    kzo::testing::write_file(dir.path() / "in.txt", "EXAMPLE.COM *.example.com bad!word *.example.com\n");
    picker->path = dir.path() / "in.txt";
    click_in(h, Kind::Panels, "button:Import...");
    wait_for(h, w, [&] { return dump().find("added from the file") != std::string::npos; });
    // The merged list is in the request, with the old site first. The working copy gets it at OK.
    EXPECT_EQ(state(h).request->panels.sites, "example.com *.example.com");
    EXPECT_NE(dump().find("site added from the file."), std::string::npos) << dump();
    // One question for the export and one for the import.
    EXPECT_EQ(picker->asked, 2);
    click_in(h, Kind::Panels, "radio-button:Compact");
    w.settle(h);
    click_in(h, Kind::Panels, "button:OK");
    w.settle(h);
    EXPECT_EQ(edited(h).video_panel_sites, "example.com *.example.com");
    // Compact and full exclude each other: picking Compact also cleared the full flag that was set
    // at the start.
    EXPECT_TRUE(edited(h).video_panel_compact);
    EXPECT_FALSE(edited(h).video_panel_full);
    // The scale was never touched, but OK writes the 100 that was shown in place of the 150 it
    // started from.
    EXPECT_EQ(edited(h).video_panel_scale, 100);
    EXPECT_EQ(w.door.settings()->video_panel_sites, "example.com") << "nothing stored before the Options OK";
}

// The import lands after the box was drawn: the box shows the merged list without any further input.
TEST(PanelsOptionWindow, AnImportedListShowsInTheBoxWithoutFurtherInput) {
    kzo::testing::TempDir dir;
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.video_panel_sites = "old.example"; });
    w.open(h);
    auto picker = std::make_shared<Picker>();
    state(h).chooser = [picker](const platform::ChooserRequest&) {
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {picker->path}};
    };
    open_kind(h, w, Kind::Panels);
    kzo::testing::write_file(dir.path() / "in.txt", "new.example\n");
    picker->path = dir.path() / "in.txt";
    click_in(h, Kind::Panels, "button:Import...");
    // Reads the value from the box's own node, because the request could hold the merged list
    // while the box still shows the old one. A missing box gives a text that fails the comparison
    // with a clear message.
    const auto box = [&] {
        const AccessNode* n = h.ctx().access().query(sub_vp(Kind::Panels),
                                                     "multiline-text-input:Never show it on these sites:");
        return n ? n->value : std::string("(no box)");
    };
    // Waits for the request alone and gives no input. The frames after it run until idle, and in
    // them the box has to take over the new list by itself.
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            h.run(w.frame());
            return state(h).request->panels.sites == "old.example new.example";
        },
        std::chrono::seconds(10)));
    h.run_until_idle(w.frame());
    EXPECT_EQ(box(), "old.example new.example") << h.access_dump(sub_vp(Kind::Panels));
}

// The import is tried with the switch unticked, which must leave the Import button usable, and
// with a file that is not UTF-8, which must leave the list as it was.
TEST(PanelsOptionWindow, UntickedTheSizesAndSitesAreDisabledAndABadImportChangesNothing) {
    kzo::testing::TempDir dir;
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.video_panel_sites = "kept.example"; });
    w.open(h);
    // The length 8 is given because the text holds zero bytes, at which a plain literal would end:
    // two bytes, then six. The literal is split after \xfe because the "a" that follows is a hex
    // digit and would be read as part of the escape.
    kzo::testing::write_file(dir.path() / "utf16.txt", std::string("\xff\xfe"
                                                                   "a\0.\0b\0",
                                                                   8));
    const auto file = dir.path() / "utf16.txt";
    state(h).chooser = [file](const platform::ChooserRequest&) {
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {file}};
    };
    open_kind(h, w, Kind::Panels);
    click_in(h, Kind::Panels, "check-box");
    w.settle(h);
    const std::string dump = h.access_dump(sub_vp(Kind::Panels));
    // The first three lines must end in "disabled". The last has the line break right after the
    // button's name, so it matches an enabled button alone.
    for (const std::string_view line :
         {"combo-box \"100%\" collapsed disabled", "radio-button \"Full\" unchecked disabled",
          "value=\"kept.example\" disabled", "button \"Import...\"\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    click_in(h, Kind::Panels, "button:Import...");
    wait_for(h, w, [&] {
        return h.access_dump(sub_vp(Kind::Panels)).find("could not be read") != std::string::npos;
    });
    // The first byte, 0xff, can't occur in UTF-8, so the message names byte 0.
    EXPECT_NE(
        h.access_dump(sub_vp(Kind::Panels)).find("The file could not be read: invalid UTF-8 from byte 0"),
        std::string::npos);
    EXPECT_EQ(state(h).request->panels.sites, "kept.example");
    click_in(h, Kind::Panels, "button:Cancel");
    w.settle(h);
    EXPECT_EQ(edited(h).video_panel_sites, "kept.example");
    // The box was unticked in the sub-window, so a true value here shows that the choice did not
    // reach the working copy.
    EXPECT_TRUE(edited(h).video_panel) << "Cancel drops the unticked switch";
}

// Draws one sub-window with sample data and compares it with its stored look.
void check_look(Kind kind, float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.archive_passwords = "first secret\nsecond";
        s.excluded_addresses = {"example.com/private/*", "intranet.example"};
        s.show_progress_minimized = true;
        s.video_panel_sites = "a.example *.b.example";
    });
    w.open(h);
    // The request is built by hand and put into the state instead of clicking a page's button, so
    // the Arabic run needs no translated labels.
    OptionsSubwindow r;
    r.kind = kind;
    const model::Settings& e = edited(h);
    if (kind == Kind::ArchivePasswords) r.text = e.archive_passwords;
    // The two addresses set above, one on a line as the box shows them.
    if (kind == Kind::Addresses) r.text = "example.com/private/*\nintranet.example";
    if (kind == Kind::Keys) r.text = "1";
    if (kind == Kind::Progress) r.text = "11";
    // The panels have a structure of their own in the request, made from the working copy; their
    // text stays empty.
    if (kind == Kind::Panels) r.panels = app::panels_request(e);
    // The sub-window is drawn from this request in the frames that follow, so it must be complete
    // before settling.
    state(h).request = r;
    w.settle(h);
    const std::string name =
        testing::look_name("dialogs/" + std::string(options_subwindow_id(kind)), ppp, arabic);
    testing::expect_look(h, sub_vp(kind), name);
}

// Makes three tests of one kind by joining the name to a suffix: Keys gives
// KeysAtOnePixelPerPoint, KeysAtOneAndAQuarter and KeysInArabic. A name can be used once, as two
// tests of a suite can't be called the same.
#define KZO_LOOKS(Name, kind)                                \
    TEST(SmallOptionWindowLooks, Name##AtOnePixelPerPoint) { \
        check_look(kind, 1, false);                          \
    }                                                        \
    TEST(SmallOptionWindowLooks, Name##AtOneAndAQuarter) {   \
        check_look(kind, 1.25f, false);                      \
    }                                                        \
    TEST(SmallOptionWindowLooks, Name##InArabic) {           \
        check_look(kind, 1, true);                           \
    }

// Five kinds with three looks each give fifteen tests. A new kind needs a line here and, if it
// must show data, its request in check_look.
KZO_LOOKS(ArchivePasswords, Kind::ArchivePasswords)
KZO_LOOKS(Addresses, Kind::Addresses)
KZO_LOOKS(Keys, Kind::Keys)
KZO_LOOKS(Progress, Kind::Progress)
KZO_LOOKS(Panels, Kind::Panels)

}  // namespace
}  // namespace kzo::window
