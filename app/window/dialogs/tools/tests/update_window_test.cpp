// The update check window over the fake door, pass by pass: how it looks with a newer release (two scales
// and Arabic), the buttons and Enter of each check state, the download's progress, cancel and outcomes, the
// release notes as plain text, and a real check against a feed served on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/core/update/release_check.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tools/update_window.hpp"
#include "app/window/frames/popup_hold.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

// Makes a release newer than the 1.0.1 the window reports as its own version. The argument decides
// what the window offers: with the signature among the assets it can install the update itself
// ("Update now"), without it only the release page is left ("Download").
app::ProgramRelease release(bool signed_list) {
    app::ProgramRelease r;
    r.version = "1.0.2";
    r.date = "2027-01-05";
    // Holds a heading, bold text, bullets and a link, so the looks also cover the flattening of
    // the markup.
    r.notes = "## Fixed\n\n* Resuming **large** files\n* See [the page](https://example.invalid/x)\n";
    r.page = "https://example.invalid/releases/tag/v1.0.2";
    // The names come from the program's own function for this install kind and version, so the
    // release has the files the window looks for even if their naming changes.
    for (const std::string& name : app::update_file_names(app::InstallKind::TarGz, r.version))
        r.assets.push_back({name, "https://example.invalid/" + name});
    r.assets.push_back({std::string(app::kChecksumList), "https://example.invalid/sums"});
    if (signed_list)
        r.assets.push_back({std::string(app::kChecksumSignature), "https://example.invalid/sig"});
    return r;
}

// Ties the update step, request and window id to the shared fixture. The tests steer the window
// through the door: check_answer is the outcome of the check, and update_job is the download that
// "Update now" starts.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &update_window_step;
    static app::WindowRequest request() { return {app::WindowKind::Updates}; }
    static ViewportId vp() { return dialog_window_id(kUpdatesId); }
};

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    app::ProgramRelease longer = release(true);
    // The notes flatten to four lines, one of them blank, and these eight make twelve. That is
    // more than the nine the box shows, so the look is that of notes that scroll.
    for (int i = 1; i <= 8; ++i) longer.notes += "- More " + std::to_string(i) + "\n";
    w.door.check_answer = longer;
    w.open(h);
    const std::string name = testing::look_name("dialogs/updates", ppp, arabic);
    testing::expect_golden_text(w.dump(h), name + "_access.txt");
    testing::expect_golden_text(h.shape_dump(Window::vp()), name + ".txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(Window::vp()), name + ".png");
}

TEST(UpdateWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(UpdateWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(UpdateWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// Half way through the download: its caption and the theme's bar, filled to the middle.
TEST(UpdateWindow, TheDownloadRowLooks) {
    Harness h;
    Window w;
    w.door.check_answer = release(true);
    w.open(h);
    h.click_node("button:Update now");
    w.settle(h);
    // The job exists only after the click has been handled. Stopping here keeps the next lines
    // from reaching through an empty pointer.
    ASSERT_TRUE(w.door.update_job);
    w.door.update_job->progress.total = 200;
    w.door.update_job->progress.written = 100;
    // The numbers were changed behind the window's back, with no input to wake it, so the
    // harness's clock is moved on before the passes that draw them.
    h.advance(std::chrono::milliseconds(150));
    w.settle(h);
    testing::expect_golden_text(h.shape_dump(Window::vp()), "dialogs/updates_downloading_ppp1.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(Window::vp()), "dialogs/updates_downloading_ppp1.png");
}

// Each other state of the window has its picture: the check's answers and the install step's outcomes.
TEST(UpdateWindow, EachStateLooks) {
    using Outcome = std::optional<std::expected<app::UpdateInstalled, app::UpdateFailure>>;
    // An empty answer means that the check is still running. The flag installing and the outcome
    // belong to a started job and are used only where start is true. An outcome has three states:
    // none yet, an installed update, or a failure.
    struct Case {
        std::string name;
        std::optional<app::UpdateCheckResult> answer;
        bool start = false;  // Update now pressed first
        bool installing = false;
        Outcome outcome;
    } cases[] = {
        {"checking", std::nullopt, false, false, std::nullopt},
        {"up_to_date", app::UpToDate{}, false, false, std::nullopt},
        {"failed", app::CheckFailed{app::PlainText{"the server answered 500"}}, false, false, std::nullopt},
        {"no_signature", release(false), false, false, std::nullopt},
        {"installing", release(true), true, true, std::nullopt},
        {"install_failed", release(true), true, false,
         std::unexpected(app::UpdateFailure(app::PlainText{"the signature doesn't match"}))},
        {"handed_over", release(true), true, false, app::UpdateInstalled{"/tmp/kivo.deb"}},
    };
    // Seven states at two scales make fourteen looks, each with files named after its state and
    // scale.
    for (const Case& c : cases)
        for (const float ppp : {1.0f, 1.25f}) {
            SCOPED_TRACE(c.name + (ppp == 1 ? " at 1" : " at 1.25"));
            Harness h({.native_ppp = ppp});
            Window w;
            w.door.check_answer = c.answer;
            w.open(h);
            // The rows that don't press "Update now" have no job, so nothing of it may be touched
            // for them.
            if (c.start) {
                h.click_node("button:Update now");
                w.settle(h);
                ASSERT_TRUE(w.door.update_job);
                w.door.update_job->installing = c.installing;
                {
                    // The outcome is a compound value shared with whoever runs the job, so it is
                    // written under the job's mutex. The inner block lets go of the mutex before
                    // the passes below, as a step that takes it on the same thread would otherwise
                    // wait for ever.
                    std::lock_guard lock(w.door.update_job->mutex);
                    w.door.update_job->outcome = c.outcome;
                }
                h.advance(std::chrono::milliseconds(150));
                w.settle(h);
            }
            ASSERT_TRUE(Window::is_open(h));
            const std::string name = "dialogs/updates_" + c.name + (ppp == 1 ? "_ppp1" : "_ppp1.25");
            testing::expect_golden_text(w.dump(h), name + "_access.txt");
            testing::expect_golden_text(h.shape_dump(Window::vp()), name + ".txt");
            // A plain condition and not the skip used in the other looks: a skip would leave the
            // test at its first picture, while this way the remaining states still compare their
            // text dumps.
            if (h.gpu_skip_reason().empty())
                testing::expect_golden(h.screenshot(Window::vp()), name + ".png");
        }
}

TEST(UpdateWindow, EachCheckStateHasItsButtonsAndEnter) {
    // Enter does what the first button of the row does: OK closes, Retry and "Update now" keep the
    // window open for what follows, and Download opens the page and closes. The effect column
    // names the trace this leaves in the door.
    struct Case {
        std::string name;
        std::optional<app::UpdateCheckResult> answer;
        std::string line;  // shown in the status line
        std::vector<std::string> buttons;
        bool open_after_enter;
        std::string effect;  // "retry", "page", "download" or ""
    } cases[] = {
        {"checking", std::nullopt, "Checking for updates...", {"OK"}, false, ""},
        {"up to date", app::UpToDate{}, "latest version of Kivo Download Manager (1.0.1)", {"OK"}, false, ""},
        {"failed",
         app::CheckFailed{app::PlainText{"the server answered 500"}},
         "Updates could not be checked: the server answered 500",
         {"Retry", "OK"},
         true,
         "retry"},
        {"no signature",
         release(false),
         "Kivo Download Manager 1.0.2 is available (released 2027-01-05).",
         {"Download", "Later"},
         false,
         "page"},
        {"installable",
         release(true),
         "Kivo Download Manager 1.0.2 is available",
         {"Update now", "Later"},
         true,
         "download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.door.check_answer = c.answer;
        w.open(h);
        ASSERT_TRUE(Window::is_open(h));
        EXPECT_TRUE(w.state.waiting.empty()) << "the request no longer waits";
        const std::string dump = w.dump(h);
        EXPECT_TRUE(testing::shows(dump, c.line)) << dump;
        // The label is searched for with its quotes, so "Download" isn't found inside a longer
        // text.
        for (const std::string& b : c.buttons)
            EXPECT_TRUE(testing::shows(dump, "\"" + b + "\"")) << b << "\n" << dump;
        h.key(Key::Enter);
        w.settle(h);
        EXPECT_EQ(Window::is_open(h), c.open_after_enter);
        // Other commands may have been run as well, so the list is searched for the check and not
        // compared as a whole.
        const bool retried = std::ranges::any_of(
            w.door.ran, [](const auto& r) { return r.command.kind == app::CommandKind::CheckUpdates; });
        EXPECT_EQ(retried, c.effect == "retry");
        // Each of the three effects is checked in every row, so a row also fails when Enter does
        // something that belongs to another state.
        EXPECT_EQ(w.door.web_addresses.size(), c.effect == "page" ? 1u : 0u);
        if (c.effect == "page") {
            EXPECT_EQ(w.door.web_addresses[0], release(false).page);
        }
        EXPECT_EQ(w.door.updates_started.size(), c.effect == "download" ? 1u : 0u);
    }
}

TEST(UpdateWindow, TheDownloadShowsItsProgressAndCancelStopsIt) {
    Harness h({.gpu = false});
    Window w;
    w.door.check_answer = release(true);
    w.open(h);
    EXPECT_TRUE(testing::shows(w.dump(h), "Check for updates at every start"));
    h.click_node("button:Update now");
    w.settle(h);
    ASSERT_EQ(w.door.updates_started.size(), 1u);
    // A copy of the shared pointer keeps the job alive, so its cancel flag can still be read after
    // the window or the door has let go of it.
    const std::shared_ptr<app::UpdateJob> job = w.door.update_job;
    // The quote directly after the blank is the point of this check: with a percentage there, the
    // text would go on.
    EXPECT_TRUE(testing::shows(w.dump(h), "\"Downloading the update... \"")) << "no total yet: no percent";
    // The check box gives way to the download's row while the job runs.
    EXPECT_FALSE(testing::shows(w.dump(h), "Check for updates at every start"));
    job->progress.total = 200;
    // 100 of 200 bytes must read as 50%.
    job->progress.written = 100;
    h.advance(std::chrono::milliseconds(150));
    w.settle(h);
    EXPECT_TRUE(testing::shows(w.dump(h), "Downloading the update... 50%")) << w.dump(h);
    h.click_node("button:Cancel");
    w.settle(h);
    // Cancel only raises a flag on the job. No outcome is ever set here, so the window goes back
    // to its offer at once and doesn't wait for the job to end.
    EXPECT_TRUE(job->cancel.load());
    EXPECT_TRUE(Window::is_open(h));
    EXPECT_TRUE(testing::shows(w.dump(h), "Check for updates at every start")) << "the check box is back";
}

TEST(UpdateWindow, WhileInstallingNothingClosesIt) {
    Harness h({.gpu = false});
    Window w;
    w.door.check_answer = release(true);
    w.open(h);
    h.click_node("button:Update now");
    w.settle(h);
    // Set straight on the job, with no outcome, so the window stays in the install step for the
    // rest of the test.
    w.door.update_job->installing = true;
    h.advance(std::chrono::milliseconds(150));
    w.settle(h);
    EXPECT_TRUE(testing::shows(w.dump(h), "Installing the update..."));
    h.key(Key::Escape);
    // Passes run between the two attempts, so that Escape and the close box are each handled and
    // refused on their own.
    w.settle(h);
    h.close_window(Window::vp());
    w.settle(h);
    EXPECT_TRUE(Window::is_open(h));
    // The refused closing must not reach the job either: an install that is under way isn't told
    // to stop.
    EXPECT_FALSE(w.door.update_job->cancel.load());
}

// The line is made as it is drawn: made while the interface was English, it reads German once the language
// is German.
TEST(UpdateWindow, AnInstallsOutcomeIsShownOrQuitsForTheNewCopy) {
    // In the German lines a plain text stays as it was, so the signature's sentence is still
    // English there, while a refusal is kept as a kind with its folder and is worded anew. The
    // last row expects the window to be gone, so its two lines are empty and not looked at.
    struct Case {
        std::string name;
        std::expected<app::UpdateInstalled, app::UpdateFailure> outcome;
        bool open;
        std::string line, german;
    } cases[] = {
        {"failed", std::unexpected(app::UpdateFailure(app::PlainText{"the signature doesn't match"})), true,
         "The update couldn't be installed: the signature doesn't match",
         "Das Update konnte nicht installiert werden: the signature doesn't match"},
        {"refused",
         std::unexpected(
             app::UpdateFailure(app::UpdateRefusal{app::UpdateRefusalKind::FolderNotWritable, "/opt/kivo"})),
         true, "The update couldn't be installed: the program folder /opt/kivo can't be written",
         "Das Update konnte nicht installiert werden: der Programmordner /opt/kivo kann nicht beschrieben "
         "werden"},
        {"handed over", app::UpdateInstalled{"/tmp/kivo.deb"}, true,
         "\"verified: install it with your package manager: sudo apt install /tmp/kivo.deb\"",
         "\"gepr\u00fcft: installieren Sie es mit Ihrer Paketverwaltung: sudo apt install /tmp/kivo.deb\""},
        {"opened", app::UpdateInstalled{"/tmp/kivo.deb", true}, true,
         "\"The update is open in your system's package installer.\"",
         "\"Das Update ist in der Paketinstallation Ihres Systems ge\u00f6ffnet.\""},
        {"restarting", app::UpdateInstalled{}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.door.check_answer = release(true);
        w.open(h);
        h.click_node("button:Update now");
        w.settle(h);
        {
            // Writes the outcome under the job's mutex and frees it before the window's next
            // passes.
            std::lock_guard lock(w.door.update_job->mutex);
            w.door.update_job->outcome = c.outcome;
        }
        h.advance(std::chrono::milliseconds(150));
        w.settle(h);
        EXPECT_EQ(Window::is_open(h), c.open);
        // An installed update without a file to hand over means that the new copy takes over: the
        // window closes and the program is asked to quit. In every other row neither may happen.
        EXPECT_EQ(w.door.quitting, !c.open);
        if (!c.open) continue;
        const std::string dump = w.dump(h);
        EXPECT_TRUE(testing::shows(dump, c.line)) << dump;
        // The way by hand is offered after a failure only. With a package already handed over or
        // opened there is nothing left to download.
        EXPECT_EQ(testing::shows(dump, "\"Download\""), !c.outcome.has_value())
            << "after a failure only by hand";
        // Made after the outcome was stored and drawn in English. A sentence kept from that first
        // drawing would still be English below.
        LanguageScope german("de");
        h.advance(std::chrono::milliseconds(150));
        w.settle(h);
        EXPECT_TRUE(testing::shows(w.dump(h), c.german)) << w.dump(h);
    }
}

// A check's failure made while the interface was English reads German once the language is German: a job's,
// a fetch step's and the feed's reading.
TEST(UpdateWindow, TheCheckFailureFollowsTheLanguage) {
    // The rows differ in where the words come from: a catalogue text, an install error's kind, and
    // a sentence of the JSON reader. The feed text in the last row breaks off after 13 characters,
    // which is why both languages name column 13. If that feed were accepted, std::get would throw
    // and the test would fail.
    struct Case {
        app::UpdateFailure failure;
        std::string english, german;
    } cases[] = {
        {app::CatalogueText{"Kivo Download Manager hit an internal error"},
         "Updates could not be checked: Kivo Download Manager hit an internal error",
         "Updates konnten nicht gesucht werden: In Kivo Download Manager ist ein interner Fehler "
         "aufgetreten"},
        {app::FetchStepFailure{tools::InstallError::plain(tools::InstallKind::BadChecksum, "")},
         "Updates could not be checked: the downloaded program doesn't match its signed checksum",
         "Updates konnten nicht gesucht werden: das heruntergeladene Programm passt nicht zu seiner "
         "signierten Pr\u00fcfsumme"},
        // A feed's answer the JSON reader refused: its sentence, its place as it was.
        {std::get<app::CheckFailed>(app::read_feed(R"({"tag_name": )", "1.0.1")).failure,
         "Updates could not be checked: EOF while parsing a value at line 1 column 13",
         "Updates konnten nicht gesucht werden: Dateiende beim Lesen eines Werts in Zeile 1, Spalte 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        Harness h({.gpu = false});
        Window w;
        w.door.check_answer = app::CheckFailed{c.failure};
        w.open(h);
        EXPECT_TRUE(testing::shows(w.dump(h), c.english)) << w.dump(h);
        // The failure in the door is left alone. Only the language changes, so the German sentence
        // has to be made from the stored failure.
        LanguageScope german("de");
        h.advance(std::chrono::milliseconds(150));
        w.settle(h);
        const std::string dump = w.dump(h);
        EXPECT_TRUE(testing::shows(dump, c.german)) << dump;
    }
}

TEST(UpdateWindow, TheCheckBoxSavesTheCheckAtStart) {
    Harness h({.gpu = false});
    Window w;
    // The box must start ticked, or the click would turn the setting on and the last check would
    // mean nothing.
    ASSERT_TRUE(w.door.live->update_check);
    w.door.check_answer = release(true);
    w.open(h);
    h.click_node("check-box:Check for updates at every start");
    w.settle(h);
    // One click is enough: the live setting changes with the next passes, with no button to
    // confirm it.
    EXPECT_FALSE(w.door.live->update_check);
}

TEST(UpdateWindow, TheAutomaticChecksReleaseOpensItByItself) {
    Harness h({.gpu = false});
    Window w;
    // No request is queued and open isn't called: the offer alone has to bring the window up
    // during the passes.
    w.door.update_offer = release(false);
    w.settle(h);
    EXPECT_TRUE(Window::is_open(h));
    EXPECT_TRUE(testing::shows(w.dump(h), "Kivo Download Manager 1.0.2 is available"));
    // One Escape must be enough. If the offer were not used up on opening, the window would come
    // back in the passes that follow.
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
}

TEST(UpdateWindow, TheAutomaticChecksReleaseWaitsWhileThePopUpsAreHeld) {
    Harness h({.gpu = false});
    Window w;
    // The hold is switched on with a reason before the offer arrives, so the very first pass must
    // already keep the window back.
    w.state.hold.enabled = true;
    w.state.hold.reason = HoldReason::LockedScreen;
    w.door.update_offer = release(false);
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h)) << "the locked screen holds it";
    EXPECT_FALSE(w.door.update_offer) << "taken from the core, kept by the window";
    // The reason still stands; switching the hold itself off is enough to let the window open. It
    // then shows the release it had kept, as the door no longer has one.
    w.state.hold.enabled = false;
    w.settle(h);
    EXPECT_TRUE(Window::is_open(h));
    EXPECT_TRUE(testing::shows(w.dump(h), "Kivo Download Manager 1.0.2 is available"));
}

TEST(ReleaseNotes, TheirMarkupIsFlattened) {
    // The UTF-8 bytes of the bullet sign that replaces a list mark.
    const std::string dot = "\xe2\x80\xa2";
    // Lines that follow one another are joined by a blank; a heading and a list item each start a
    // line of their own, and blank lines keep their number. Removed are heading marks, pairs of **
    // and of backticks, carriage returns and line breaks at the end. Single * or _, double
    // underscores, "+ " and numbered items are ordinary text, so "1. First" and "2. Second" end up
    // on one line. The row of 100000 brackets needs a search that doesn't start afresh at each
    // one: that would take some five billion steps.
    struct Case {
        std::string notes, flat;
    } cases[] = {
        {"## Fixed\n\n* one\n- two", "Fixed\n\n" + dot + " one\n" + dot + " two"},
        {"## Fixes\nFixed a crash.\nIt was rare.\n\n- Faster **downloads**\n* Smaller window",
         "Fixes\nFixed a crash. It was rare.\n\n" + dot + " Faster downloads\n" + dot + " Smaller window"},
        {"**bold** and __strong__ and `code`, *one* _mark_", "bold and __strong__ and code, *one* _mark_"},
        {"see [the page](https://x.invalid/a) now", "see the page now"},
        {"[not a link", "[not a link"},
        {"1. First\n2. Second", "1. First 2. Second"},
        {"#hashtag", "hashtag"},
        {"-   spaced", dot + "   spaced"},
        {"- one\nmore", dot + " one more"},
        {"+ plus", "+ plus"},
        {"a\n\n\nb\n", "a\n\n\nb"},
        {"\n\n\nline\r\n\n\n\nnext\x01", "\n\n\nline\n\n\n\nnext\x01"},
        {"  indented  \n\tplain", "indented plain"},
        {std::string(100000, '['), std::string(100000, '[')},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, so the row with 100000 brackets doesn't flood the output.
        SCOPED_TRACE(c.notes.substr(0, 40));
        EXPECT_EQ(flatten_release_notes(c.notes), c.flat);
    }
}

// The notes box shows 9 of 20 lines; the keys scroll it whichever widget has the focus.
TEST(ReleaseNotes, TheKeysAndTheWheelScrollTheNotesByWholeLines) {
    // The top line can be read from each row. Down moves it from 1 to 2. Page down moves it by 8
    // to 9, one less than the nine full lines, so the last full line stays in view as the first.
    // End puts it at 12, as 12 to 20 are the last nine. One wheel notch moves it by 3 to 4. A
    // tenth line is still drawn below the full ones, which is why 10 counts as shown at first.
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        std::vector<int> shown, hidden;  // line numbers
    } cases[] = {
        {"at first", [](Harness&) {}, {1, 9, 10}, {11, 20}},
        {"down", [](Harness& h) { h.key(Key::Down); }, {2, 11}, {1, 12}},
        {"page down", [](Harness& h) { h.key(Key::PageDown); }, {9, 18}, {8, 19}},
        {"end", [](Harness& h) { h.key(Key::End); }, {12, 20}, {1, 11}},
        {"end then home", [](Harness& h) { h.key(Key::End).key(Key::Home); }, {1, 10}, {11, 20}},
        {"up at the top", [](Harness& h) { h.key(Key::Up); }, {1, 10}, {11}},
        {"focus elsewhere", [](Harness& h) { h.key(Key::Tab).key(Key::End); }, {12, 20}, {1, 11}},
        {"wheel",
         [](Harness& h) {
             // The pointer has to be over the notes before the wheel turns, as the wheel goes to
             // what lies under it.
             h.move({200, 140}, Window::vp()).wheel(-1, Window::vp());
         },
         {4, 13},
         {3, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        app::ProgramRelease r = release(true);
        // The usual notes are replaced by twenty numbered bullets, so a line's text tells its
        // place.
        r.notes.clear();
        for (int i = 1; i <= 20; ++i) r.notes += "- line " + std::to_string(i) + "\n";
        w.door.check_answer = r;
        w.open(h);
        c.act(h);
        w.settle(h);
        const std::string shapes = h.shape_dump(Window::vp());
        const auto drawn = [&](int n) {
            return testing::shows(shapes, "\"\xe2\x80\xa2 line " + std::to_string(n) + "\"");
        };
        for (int n : c.shown) EXPECT_TRUE(drawn(n)) << n << "\n" << shapes;
        for (int n : c.hidden) EXPECT_FALSE(drawn(n)) << n << "\n" << shapes;
        EXPECT_TRUE(Window::is_open(h));
    }
}

// Where a line of the notes begins on screen, in pixels from the window's left; -1 when it is not drawn.
int drawn_at(const std::string& shapes, std::string_view line) {
    const std::string quoted = "\"" + std::string(line) + "\"";
    const auto at = shapes.find(quoted);
    if (at == std::string::npos) return -1;
    // Steps back to the start of the row that holds the text. On the first row rfind finds
    // nothing, and its npos plus 1 wraps round to 0, the start of the dump.
    const auto begin = shapes.rfind('\n', at) + 1;
    int x = -1, y = -1;
    // Both numbers have to be read for x to count, so a row that doesn't begin with a text's
    // position also gives -1.
    return std::sscanf(shapes.c_str() + begin, "text px(%d,%d)", &x, &y) == 2 ? x : -1;
}

// A line reads in the direction of its own text: English notes from the left of the box in a right-to-left
// window, an Arabic line from the right in a left-to-right one.
TEST(ReleaseNotes, EachLineRunsInTheDirectionOfItsText) {
    // The Arabic word is written as UTF-8 bytes, and the same bytes stand in the notes below. The
    // two must be changed together, or the line is not found.
    const std::string english = "\xe2\x80\xa2 Faster",
                      arabic = "\xe2\x80\xa2 \xd8\xa3\xd8\xb3\xd8\xb1\xd8\xb9";
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right-to-left window" : "left-to-right window");
        // The language sets the direction of the window, so the same two lines of notes are laid
        // out once each way.
        LanguageScope language(rtl ? "ar" : "en");
        Harness h({.gpu = false});
        Window w;
        app::ProgramRelease r = release(true);
        r.notes = "- Faster\n- \xd8\xa3\xd8\xb3\xd8\xb1\xd8\xb9\n";
        w.door.check_answer = r;
        w.open(h);
        const std::string shapes = h.shape_dump(Window::vp());
        const int half = static_cast<int>(kUpdatesWidth / 2);
        const int from_left = drawn_at(shapes, english), from_right = drawn_at(shapes, arabic);
        // A line that isn't drawn gives -1, which would pass the "less than 40" check below. That
        // is why both positions are checked first.
        ASSERT_GE(from_left, 0) << shapes;
        ASSERT_GE(from_right, 0) << shapes;
        // The limits are the same in both rounds: turning the window round must not move either
        // line to the other side.
        EXPECT_LT(from_left, 40) << "English begins at the box's left edge\n" << shapes;
        EXPECT_GT(from_right, half) << "Arabic ends at the box's right edge\n" << shapes;
    }
}

TEST(ReleaseNotes, ShortNotesDoNotScroll) {
    Harness h({.gpu = false});
    Window w;
    w.door.check_answer = release(true);
    w.open(h);
    // The notes of the test release take four lines and fit into the box. The two keys that scroll
    // furthest must therefore leave the first line where it is.
    h.key(Key::End).key(Key::PageDown);
    w.settle(h);
    EXPECT_TRUE(testing::shows(h.shape_dump(Window::vp()), "\"Fixed\"")) << "the first line stays in view";
}

TEST(ReleaseNotes, ALinkKeepsOnlyItsText) {
    // A link's text runs from an opening bracket to the next "](", and its address to the closing
    // parenthesis. In "[a] and [b](c)" the first bracket therefore opens the link, and its text is
    // "a] and [b". A picture's exclamation mark stays, and a link without its closing parenthesis
    // is left as it was. In the last row the first of 100000 brackets opens the link and the other
    // 99999 are its text.
    struct Case {
        std::string line, plain;
    } cases[] = {
        {"see [the guide](guide.html) now", "see the guide now"},
        {"![logo](logo.png)", "!logo"},
        {"[a] and [b](c)", "a] and [b"},
        {"[unfinished](address", "[unfinished](address"},
        {"[one](1) and [two](2)", "one and two"},
        {"no link at all", "no link at all"},
        {std::string(100000, '[') + "](x)", std::string(99999, '[')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        EXPECT_EQ(strip_links(c.line), c.plain);
    }
}

TEST(UpdateWindow, ARealCheckAgainstALoopbackFeedShowsTheNewVersion) {
    // The server may fail to start, for instance without a free port. The test then ends with the
    // server's own error before anything is taken out of the result.
    auto started = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(started) << started.error();
    auto server = std::move(*started);
    // The route has to be in place before the check starts. Its answer lists no assets, so the
    // release has neither files nor a signature.
    server->route(
        "/kzo/latest.json",
        kzo::testing::reply_with(200, {},
                                 R"({"tag_name":"v1.0.7","published_at":"2027-02-01T10:00:00Z",)"
                                 R"("body":"* Faster starts","html_url":"https://example.invalid/r",)"
                                 R"("assets":[]})"));
    platform::Runtime runtime{"update-window-test", 1};
    app::CheckInputs in;
    // Only the first address has a route on the server, so the version shown below can have come
    // from the feed alone.
    in.addresses = {server->url("/kzo/latest.json"), server->url("/web/"), server->url("/raw"), "kivo/kdm"};
    in.options = tools::tools_download_options();
    in.kind = app::InstallKind::TarGz;
    Harness h({.gpu = false});
    Window w;
    // The running check and the door share this slot. It has to be in the door before the check
    // starts and the window opens, or the result would have nowhere to be read from.
    w.door.check_slot = std::make_shared<app::CheckSlot>();
    app::start_update_check(runtime, in, w.door.check_slot);
    w.open(h);
    // The check runs on other threads in real time, so the test waits with real sleeps: at most
    // 2000 times 10 ms, about 20 seconds, and less as soon as there is a result.
    for (int i = 0; i < 2000 && !w.door.setup().update_check_result(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(w.door.setup().update_check_result()) << "the check ended";
    // The sleeps above don't move the harness's own clock, so it is moved here before the passes
    // that show the result.
    h.advance(std::chrono::milliseconds(50));
    w.settle(h);
    const std::string dump = w.dump(h);
    // The feed's tag is "v1.0.7"; the window must show it without the letter.
    EXPECT_TRUE(testing::shows(dump, "Kivo Download Manager 1.0.7 is available")) << dump;
    EXPECT_TRUE(testing::shows(dump, "Faster starts")) << "the notes are shown";
    EXPECT_TRUE(testing::shows(dump, "\"Download\"")) << "no signed list: only by hand";
    // Opening the window while a check is under way must not start a second one.
    EXPECT_EQ(server->hits("/kzo/latest.json"), 1u);
}

}  // namespace
}  // namespace kzo::window
