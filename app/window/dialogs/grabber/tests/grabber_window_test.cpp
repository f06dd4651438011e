// The Link grabber window over the fake door, pass by pass: how it looks (access tree, shapes and pictures,
// left to right and in Arabic), the Status column's width, what a paste adds (into the list, not while the
// password box has the focus), the package box's three states, the hiding options against the count, and
// which answer its buttons and keys hand to the door.

#include "app/window/dialogs/grabber/grabber_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/resolve/listing.hpp"
#include "model/settings.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

// Leaves the check result unset, so a test that needs one writes it into the state after adding
// the link. With no size given, the size stays unknown.
app::FoundLink link(std::string address, std::optional<std::uint64_t> size = {}) {
    app::FoundLink found;
    found.address = std::move(address);
    found.size = size;
    found.referer = "https://example.com/files/";
    return found;
}

// Owns what a grabber frame needs: the fake door holds the grabber's state and records the
// answers, and the tests read both. Tests with several cases build a new one per case, because an
// answer ends the grabber and added links stay in it.
struct Window {
    FakeWindowModel door;
    WindowsState state;
    std::vector<model::Item> items;
    std::filesystem::path folder = "/downloads";
    // Opens the grabber with the links, or joins them to the one already open: a second call
    // leaves one grabber whose source line names both sources. The default settings apply, with
    // web pages hidden.
    void add(const std::vector<app::FoundLink>& links,
             const app::GrabberSource& source = "Links from the browser") {
        app::GrabberInputs in{
            items, std::make_shared<const model::Settings>(model::default_settings()), folder, 0, {}};
        app::open_link_grabber(door.grabber_state, in, links, source);
    }
    // Gives the picture one link per state: no check result yet, offline with a 404, a failed
    // check, and a web page that the settings hide at first. The sizes come to 1.5 GiB, 2.4 MiB
    // and 18 KiB in binary units. The checks are set by index, so the order of the links matters.
    void samples() {
        add({link("https://dl.example.com/files/holiday.part1.rar", 1610612736),
             link("https://dl.example.com/files/holiday.part2.rar"),
             link("https://example.com/files/manual.pdf", 2516582),
             link("https://example.com/files/index.html", 18432)});
        auto& links = door.grabber_state->links;
        links[1].check = app::LinkOffline{404};
        links[2].check = app::LinkCheckFailed{engine::DownloadFailure{engine::fail::LinkExpired{}}};
    }
    // Captures this by pointer, so the Window has to stay in place for as long as the harness runs
    // the function.
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { grabber_window_step(door.scheduler(), state, root); };
    }
    // Passes come before the focus because the dialog's viewport comes into being through them;
    // the keys and pastes of a test are then sent with the grabber focused.
    void open(Harness& h) {
        h.run(frame(), 2);
        h.focus_window(vp(), true);
        h.run_until_idle(frame());
    }
    static ViewportId vp() { return dialog_window_id(kGrabberId); }
    std::string access(Harness& h) { return h.access_dump(vp()); }
};

void check_look(float ppp, bool arabic) {
    // Only the built-in file icons: the desktop's come in their own time.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    // Set before the harness and the window exist, so that the very first pass is laid out in the
    // right language.
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.samples();
    w.open(h);
    // The file icons' pictures are made on a thread; the picture waits for them.
    for (int i = 0; i < 4; ++i) {
        // One round may not be enough, since the passes after a wait can ask for further pictures.
        // Four rounds with a limit of 5 seconds each bound the waiting at about 20 seconds.
        h.run_until_idle(w.frame());
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    // Draws once more after the last wait, so that pictures finished during it are in the compared
    // look.
    h.run_until_idle(w.frame());
    const std::string name = testing::look_name("dialogs/grabber", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

TEST(GrabberWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
// A fractional scale, where edges can fall between pixels: 640 x 476 pt becomes 800 x 595 px.
TEST(GrabberWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(GrabberWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// Pins both bounds. A widest text of 50 gets the lower bound 118 and one of 150 gets 160, ten more
// than itself; 400 is cut to 234 at an inner width of 616 and to 260 at 900. In a narrow window
// the lower bound wins: the same 150 gets 118 at 450 and at 300.
TEST(GrabberWindow, StatusColumnStaysBetweenItsBounds) {
    struct Case {
        float widest, inner, want;
    };
    for (const Case& c : {Case{50, 616, 118}, Case{150, 616, 160}, Case{400, 616, 234}, Case{400, 900, 260},
                          Case{150, 450, 118}, Case{150, 300, 118}})
        EXPECT_EQ(status_column_width(c.widest, c.inner), c.want) << c.widest << " " << c.inner;
}

// An empty list of links still opens the grabber, so the window is there with its notice and a
// count of zero. Cancel is not pressed here; the test of the buttons and keys does that.
TEST(GrabberWindow, AnEmptyGrabberShowsItsNoticeAndNoAnswerButCancel) {
    Harness h;
    Window w;
    w.add({});
    w.open(h);
    const std::string dump = w.access(h);
    EXPECT_NE(dump.find("No links yet"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0 of 0 selected"), std::string::npos) << dump;
    h.key(Key::Enter);
    h.run_until_idle(w.frame());
    EXPECT_TRUE(w.door.grabber_answers.empty()) << "Enter with nothing ticked does nothing";
    h.click_node("button:Start");
    h.run_until_idle(w.frame());
    EXPECT_TRUE(w.door.grabber_answers.empty()) << "Start is disabled";
}

// The same paste runs twice over a grabber with one link. With the focus on no box its two links
// join, making 3; with the focus in the password box the text lands there, the count stays 1 and
// no "Pasted" source appears.
TEST(GrabberWindow, APasteIntoTheListAddsItsLinksButNotIntoThePasswordBox) {
    struct Case {
        bool into_password;
        std::size_t links;
    };
    for (const Case& c : {Case{false, 3}, Case{true, 1}}) {
        Harness h;
        Window w;
        w.add({link("https://example.com/files/one.zip")});
        w.open(h);
        if (c.into_password) {
            h.click_node("text-input:Archive password");
            h.run_until_idle(w.frame());
        }
        h.paste("see https://example.com/a.bin\nand https://example.com/b.bin");
        h.run_until_idle(w.frame());
        ASSERT_TRUE(w.door.grabber_state);
        EXPECT_EQ(w.door.grabber_state->links.size(), c.links) << c.into_password;
        const bool pasted =
            app::grabber_source_text(*w.door.grabber_state).find("Pasted") != std::string::npos;
        EXPECT_EQ(pasted, !c.into_password);
        if (!c.into_password) {
            EXPECT_NE(w.access(h).find("a.bin"), std::string::npos) << w.access(h);
        } else {
            // Looks for the first address alone, so the test does not depend on what the box does
            // with the line break.
            EXPECT_NE(w.door.grabber_state->packages[0].password.find("https://example.com/a.bin"),
                      std::string::npos);
        }
    }
}

TEST(GrabberWindow, APasteOverFourMebibytesIsScannedOnAWorkerAndItsLinksJoinLater) {
    Harness h;
    Window w;
    w.add({link("https://example.com/files/one.zip")});
    w.open(h);
    // Links stand at the two ends with filler between them, so finding both shows that the whole
    // text was scanned. The loop stops at the first length above the limit.
    std::string log = "first https://example.com/big/a.bin\n";
    while (log.size() <= kPasteScanInPlace) log += "2026-12-30 14:00:00 nothing to see in this line at all\n";
    log += "last https://example.com/big/b.bin\n";
    h.paste(log);
    // Exactly one pass: running until idle could give the worker time to finish, and the count
    // below would no longer tell the two ways of scanning apart.
    h.run(w.frame(), 1);
    // The pass that took the paste did not scan it.
    EXPECT_EQ(w.door.grabber_state->links.size(), 1u);
    // Each try runs a pass, because the worker's links enter the grabber in a frame and waiting
    // alone would not bring them in.
    ASSERT_TRUE(kzo::testing::eventually([&] {
        h.run(w.frame(), 1);
        return w.door.grabber_state->links.size() == 3;
    }));
    // Index 2 comes after the link added first and a.bin, so the order of the paste is kept.
    EXPECT_EQ(w.door.grabber_state->links[2].address.serialize(), "https://example.com/big/b.bin");
    h.run_until_idle(w.frame());
    EXPECT_NE(w.access(h).find("a.bin"), std::string::npos) << w.access(h);
    // A paste at the limit is still scanned in its own pass.
    std::string small = "https://example.com/small/c.bin ";
    // Padded to exactly 4194304 bytes, the greatest length still scanned in place. Its one link
    // makes 3 + 1 = 4 within a single pass.
    small.resize(kPasteScanInPlace, ' ');
    h.paste(small);
    h.run(w.frame(), 1);
    EXPECT_EQ(w.door.grabber_state->links.size(), 4u);
}

// A hidden link counts neither as selected nor in the total, so two links show as 1 of 1. Check
// all leaves it unticked, which is why showing web pages again gives 1 of 2 and not 2 of 2.
TEST(GrabberWindow, HiddenWebPagesLeaveTheTotalAndCheckAllLeavesThemUnticked) {
    Harness h;
    Window w;
    w.add({link("https://example.com/files/a.pdf", 10), link("https://example.com/files/page.html", 10)});
    w.open(h);
    // The settings hide web pages at first.
    EXPECT_NE(w.access(h).find("1 of 1 selected"), std::string::npos) << w.access(h);
    h.click_node("button:Check all");
    h.run_until_idle(w.frame());
    ASSERT_TRUE(w.door.grabber_state);
    EXPECT_TRUE(w.door.grabber_state->links[0].ticked);
    EXPECT_FALSE(w.door.grabber_state->links[1].ticked) << "a hidden page is unticked";
    h.click_node("check-box:Hide web pages");
    h.run_until_idle(w.frame());
    EXPECT_NE(w.access(h).find("1 of 2 selected"), std::string::npos) << w.access(h);
    EXPECT_NE(w.access(h).find("page.html"), std::string::npos) << w.access(h);
}

// Takes a download failure, a hub error and two refusals. The state keeps the problem as a value
// and not as text, so a change of language shows in the next draw.
TEST(GrabberWindow, AFailedCheckIsWordedInTheLanguageOfEachDraw) {
    struct Words {
        std::string_view title, text;
    };
    struct Case {
        app::LinkProblem problem;
        Words english, german;
    };
    const std::vector<Case> cases{
        {engine::DownloadFailure{engine::fail::LinkExpired{}},
         {"Refresh the address", "the download link has expired (refresh the download address)"},
         {"Adresse erneuern", "der Download-Link ist abgelaufen (aktualisieren Sie die Download-Adresse)"}},
        {engine::HubError{engine::hub::NotFound{engine::HubSite::GoogleDrive}},
         {"Not found", "Google Drive has no such folder, or it isn't shared with you."},
         {"Nicht gefunden",
          "Google Drive hat keinen solchen Ordner, oder er ist nicht für Sie freigegeben."}},
        {app::CheckRefusal::NoRuntimeToLookUp,
         {"Check failed", "no runtime to look links up on"},
         {"Prüfung fehlgeschlagen", "keine Laufzeitumgebung, auf der Links nachgeschlagen werden können"}},
        {app::CheckRefusal::NoRuntimeToList,
         {"Check failed", "no runtime to list folders on"},
         {"Prüfung fehlgeschlagen", "keine Laufzeitumgebung, auf der Ordner aufgelistet werden können"}},
    };
    for (const Case& c : cases) {
        Harness h({.gpu = false});
        Window w;
        w.add({link("https://example.com/files/manual.pdf")});
        w.door.grabber_state->links[0].check = app::LinkCheckFailed{c.problem};
        w.open(h);
        // The short title is looked for among the drawn shapes and the long text in the access
        // tree, at the end of the row's name: the closing quote makes sure that nothing follows
        // it.
        const auto shows = [&](const Words& words) {
            // Two passes run whether or not the window asks for one, so it is drawn anew after a
            // change of language before it is read.
            h.run(w.frame(), 2);
            h.run_until_idle(w.frame());
            const std::string access = w.access(h), shapes = h.shape_dump(Window::vp());
            EXPECT_NE(access.find("manual.pdf, " + std::string(words.text) + "\""), std::string::npos)
                << access;
            EXPECT_NE(shapes.find("\"" + std::string(words.title) + "\""), std::string::npos) << shapes;
        };
        shows(c.english);
        {
            LanguageScope german("de");
            shows(c.german);
        }
        // The German scope has ended: a text kept from its draw would be found out here.
        shows(c.english);
    }
}

// A listing's note is kept as its values: the source line above the list reads it in the language of each
// draw.
TEST(GrabberWindow, TheSourceLineWordsAListingsNoteInTheLanguageOfEachDraw) {
    Harness h({.gpu = false});
    Window w;
    w.add({link("https://example.com/files/manual.pdf")});
    // Joins the open grabber as a second source, this one a note with a kind, a name and a count
    // instead of a ready text.
    w.add({link("https://example.com/tree/a.bin")},
          std::vector<app::ListingNote>{{app::ListingNote::Kind::FirstFiles, "tree", 2500}});
    w.open(h);
    const auto shows = [&](std::string_view line) {
        h.run(w.frame(), 2);
        h.run_until_idle(w.frame());
        EXPECT_NE(w.access(h).find(line), std::string::npos) << w.access(h);
    };
    shows("Source: Links from the browser, tree: only its first 2500 files");
    {
        LanguageScope german("de");
        // The note is translated and its count gets the German grouping, 2.500, while the first
        // source is plain text and stays as it was given.
        shows("Quelle: Links from the browser, tree: nur die ersten 2.500 Dateien");
    }
    shows("Source: Links from the browser, tree: only its first 2500 files");
}

// Tasks, Link grabber...: with none open an empty one opens; with one open it comes to the front as it is.
TEST(GrabberWindow, AskedForItOpensEmptyOrComesToTheFront) {
    Harness h;
    Window w;
    w.state.waiting.push_back({app::WindowKind::Grabber});
    h.run(w.frame());
    ASSERT_EQ(w.door.grabber_opens.size(), 1U) << "none open: an empty one is asked of the core";
    EXPECT_TRUE(w.door.grabber_opens[0].first.empty());

    w.add({link("https://example.com/files/a.pdf", 10)});
    w.open(h);
    // Moves the focus to the main window first; otherwise the grabber would still hold it from
    // open() and the check below would prove nothing.
    h.focus_window(Window::vp(), false);
    h.focus_window(Context::root(), true);
    h.run_until_idle(w.frame());
    ASSERT_EQ(h.platform().focused_window(), Context::root());
    w.state.waiting.push_back({app::WindowKind::Grabber});
    h.run(w.frame());
    h.run_until_idle(w.frame());
    EXPECT_EQ(h.platform().focused_window(), Window::vp()) << "the open grabber comes to the front";
    // Still 1 from the first half of the test, as the second request did not go to the core.
    EXPECT_EQ(w.door.grabber_opens.size(), 1U) << "and is not made again";
    ASSERT_TRUE(w.door.grabber_state);
    EXPECT_EQ(w.door.grabber_state->links.size(), 1U) << "its links stay";
    EXPECT_TRUE(w.state.waiting.empty());
}

TEST(GrabberWindow, ItsButtonsAndKeysGiveTheirAnswers) {
    struct Case {
        std::string_view what;
        std::function<void(Harness&)> act;
        app::GrabberAnswer want;
    };
    // Enter answers as Start does and Escape as Cancel. The one link starts out ticked, which the
    // Enter case relies on: with nothing ticked that key gives no answer.
    const std::vector<Case> cases{
        {"Start", [](Harness& h) { h.click_node("button:Start"); }, app::GrabberAnswer::Start},
        {"Enter", [](Harness& h) { h.key(Key::Enter); }, app::GrabberAnswer::Start},
        {"Add to queue", [](Harness& h) { h.click_node("button:Add to queue"); },
         app::GrabberAnswer::AddToQueue},
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }, app::GrabberAnswer::Discard},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, app::GrabberAnswer::Discard},
    };
    for (const Case& c : cases) {
        Harness h;
        Window w;
        w.add({link("https://example.com/files/a.pdf", 10)});
        w.open(h);
        c.act(h);
        h.run_until_idle(w.frame());
        ASSERT_EQ(w.door.grabber_answers.size(), 1U) << c.what;
        EXPECT_EQ(w.door.grabber_answers[0], c.want) << c.what;
        // The answer also ends the grabber, so its state is gone.
        EXPECT_FALSE(w.door.grabber_state) << c.what;
    }
}

}  // namespace
}  // namespace kzo::window
