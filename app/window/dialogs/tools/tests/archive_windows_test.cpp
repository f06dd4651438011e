// The archive windows over the fake door: the password prompt, the damaged-archive notice and the 7-Zip
// notice, how they look (access tree and shapes at 1 and 1.25 pixels per point, in Arabic), what Enter,
// Escape, their buttons and close boxes answer, an empty password that cannot be submitted, the wrong
// password's wording, "Get 7-Zip" that keeps its notice, and all of them held while the user is busy.

#include "app/window/dialogs/tools/archive_windows.hpp"
#include "app/window/dialogs/tests/door_window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/core/jobs/archive_tests.hpp"
#include "app/window/base/window_namespace.hpp"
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

using namespace dialog_names;

ViewportId vp(std::string_view id) {
    return dialog_window_id(id);
}

// A prompt for a single job. `wrong` marks an earlier password as refused, which changes the
// prompt's wording.
app::PasswordWait parked(bool wrong) {
    app::PasswordWait wait;
    wait.job.ids = {4};
    wait.job.archive = "/dl/holiday photos.zip";
    wait.wrong_mark = wrong;
    return wait;
}

// The fake door and the windows' state for one session. The function `frame()` returns refers to
// this object, so the object must stay in place and outlive it; functions from separate calls
// share the same state and carry on the same session.
struct Windows {
    FakeWindowModel door;
    WindowsState state;
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { archive_windows_step(door, state, root); };
    }
    // Set the door's request before calling this: the first passes bring the window up from it.
    // The focus comes next, so that keys sent afterwards reach this window.
    void open(Harness& h, std::string_view id) {
        h.run(frame(), 2);
        h.focus_window(vp(id), true);
        h.run_until_idle(frame());
    }
};

// The windows a case's keys are pressed in, for the steps between them.
Windows* acting = nullptr;

// Compares the three windows with their stored looks, each in its own harness and session, so that
// no window has to wait for another.
void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    // Arabic at 1 gives "_ar_ppp1". Any scale other than 1 is named 1.25, so a third scale needs a
    // suffix of its own or it would be compared with the wrong files.
    const std::string suffix = std::string(arabic ? "_ar" : "") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    struct Window {
        std::string id;
        std::function<void(FakeWindowModel&)> set;
    } windows[] = {
        {"archive-password", [](FakeWindowModel& d) { d.password_wait = parked(true); }},
        {"damaged-archive",
         [](FakeWindowModel& d) {
             // Three ids, so the notice shows its wording for an archive in volumes.
             d.damaged = app::DamagedRequest{{1, 2, 3}, "set.part1.rar"};
         }},
        {"needs-7zip", [](FakeWindowModel& d) { d.seven_zip = "film.7z"; }},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.id);
        Harness h({.native_ppp = ppp});
        Windows ws;
        w.set(ws.door);
        ws.open(h, w.id);
        testing::expect_golden_text(h.access_dump(vp(w.id)), "dialogs/" + w.id + suffix + "_access.txt");
        testing::expect_golden_text(h.shape_dump(vp(w.id)), "dialogs/" + w.id + suffix + ".txt");
        // The picture needs a GPU and is left out where there is none; the two text dumps above
        // are compared in either case.
        if (h.gpu_skip_reason().empty())
            testing::expect_golden(h.screenshot(vp(w.id)), "dialogs/" + w.id + suffix + ".png");
    }
}

TEST(ArchiveWindows, LookAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(ArchiveWindows, LookAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(ArchiveWindows, ArabicIsMirrored) {
    check_look(1, true);
}

// Each way of answering the prompt, with what the door must receive. An empty box must submit
// nothing and leave the prompt open, by key and by button alike.
TEST(ArchiveWindows, ThePasswordPromptSubmitsTypedPasswordsOnly) {
    struct Case {
        std::string name;
        std::string typed;
        bool remember;
        std::function<void(Harness&)> act;
        // Two levels: an empty outer value means no answer was given, an empty inner one means the
        // prompt was cancelled, and a full one holds the password and the remember flag. So
        // `std::nullopt` expects an open window, while an empty
        // `std::optional<app::ArchivePasswordAnswer>{}` expects one cancel answer.
        std::optional<std::optional<app::ArchivePasswordAnswer>> answer;  // none: still open
    } cases[] = {
        {"Enter with a password", "s3cret", false, [](Harness& h) { h.key(Key::Enter); },
         std::optional<app::ArchivePasswordAnswer>{{"s3cret", false}}},
        {"Extract, remembered", "s3cret", true, [](Harness& h) { h.click_node("button:Extract"); },
         std::optional<app::ArchivePasswordAnswer>{{"s3cret", true}}},
        {"Enter with an empty box", "", false, [](Harness& h) { h.key(Key::Enter); }, std::nullopt},
        {"Extract with an empty box", "", false, [](Harness& h) { h.click_node("button:Extract"); },
         std::nullopt},
        {"Escape cancels", "s3cret", false, [](Harness& h) { h.key(Key::Escape); },
         std::optional<app::ArchivePasswordAnswer>{}},
        {"Cancel", "", false, [](Harness& h) { h.click_node("button:Cancel"); },
         std::optional<app::ArchivePasswordAnswer>{}},
        {"the close box", "s3cret", false, [](Harness& h) { h.close_window(vp("archive-password")); },
         std::optional<app::ArchivePasswordAnswer>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        w.door.password_wait = parked(false);
        w.open(h, "archive-password");
        // The box has the focus from the start: typing goes into it.
        h.type(c.typed);
        // Lets the window take in the typed text before the next action, as Extract depends on
        // what the box holds.
        h.run_until_idle(w.frame());
        if (c.remember) {
            h.click_node("check-box:Remember it for other archives");
            h.run_until_idle(w.frame());
        }
        c.act(h);
        h.run_until_idle(w.frame());
        if (!c.answer) {
            EXPECT_TRUE(w.door.password_answers.empty());
            EXPECT_TRUE(is_open(h, "archive-password"));
            continue;
        }
        // Exactly one answer: a key or click handled twice would show here. It is an assertion
        // because the next line reads the first element.
        ASSERT_EQ(w.door.password_answers.size(), 1u);
        EXPECT_EQ(w.door.password_answers[0], *c.answer);
        EXPECT_FALSE(is_open(h, "archive-password"));
    }
}

// Both prompts run in one session, so a password left over from the first would show up in the
// second.
TEST(ArchiveWindows, AWrongPasswordIsSaidAndTheBoxIsEmptyAgain) {
    Harness h({.gpu = false});
    Windows w;
    w.door.password_wait = parked(false);
    w.open(h, "archive-password");
    EXPECT_NE(h.access_dump(vp("archive-password")).find("is protected by a password:"), std::string::npos);
    h.type("nope");
    h.key(Key::Enter);
    h.run_until_idle(w.frame());
    ASSERT_EQ(w.door.password_answers.size(), 1u);
    // The same job asks again, now marked wrong.
    w.door.password_wait = parked(true);
    h.run(w.frame(), 2);
    // The prompt that came back needs the focus again, or the Enter below would not test its box.
    h.focus_window(vp("archive-password"), true);
    h.run_until_idle(w.frame());
    const std::string dump = h.access_dump(vp("archive-password"));
    // The file name stands between the Unicode characters for a first-strong isolate and its end,
    // which keep a name's writing direction from disturbing the sentence around it.
    EXPECT_NE(dump.find("Wrong password for \u2068holiday photos.zip\u2069. Type it again:"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("button \"Extract\" disabled"), std::string::npos)
        << "the box is empty again: " << dump;
    h.key(Key::Enter);
    h.run_until_idle(w.frame());
    // Still the one answer from "nope".
    EXPECT_EQ(w.door.password_answers.size(), 1u) << "nothing typed, nothing submitted";
}

// A table of single actions that each close a notice, then a separate session for the button that
// leaves it open.
TEST(ArchiveWindows, TheNoticesAnswerAndGet7ZipKeepsItsNotice) {
    struct Case {
        std::string name;
        std::string id;
        std::function<void(Harness&)> act;
        // The answers the door must have received: true to redownload, false to leave the archive
        // as it is. It stays empty for the 7-Zip notice, which counts its closings instead.
        std::vector<bool> damaged;
        int seven_zip_closed;
        std::size_t pages = 0;  // 7-Zip's page opened in the browser
    } cases[] = {
        {"Redownload", "damaged-archive", [](Harness& h) { h.click_node("button:Redownload"); }, {true}, 0},
        {"Enter redownloads", "damaged-archive", [](Harness& h) { h.key(Key::Enter); }, {true}, 0},
        {"Close", "damaged-archive", [](Harness& h) { h.click_node("button:Close"); }, {false}, 0},
        {"Escape", "damaged-archive", [](Harness& h) { h.key(Key::Escape); }, {false}, 0},
        // One key, one answer: Enter on the button the keyboard is on is that button's.
        {"Enter on the focused Close",
         "damaged-archive",
         [](Harness& h) {
             // Enter alone would redownload, as the case above shows. The focus is moved to Close
             // and given a run to settle, so Enter must answer false, and only once.
             h.access("button:Close", AccessAction::Focus);
             h.run_until_idle(acting->frame());
             h.key(Key::Enter);
         },
         {false},
         0},
        {"its close box",
         "damaged-archive",
         [](Harness& h) { h.close_window(vp("damaged-archive")); },
         {false},
         0},
        {"OK", "needs-7zip", [](Harness& h) { h.click_node("button:OK"); }, {}, 1},
        {"Enter", "needs-7zip", [](Harness& h) { h.key(Key::Enter); }, {}, 1},
        {"Enter after Get 7-Zip closes without opening the page again",
         "needs-7zip",
         [](Harness& h) {
             // The click may leave the keyboard on this button, yet Enter must close the notice:
             // one page opened by the click, one closing, and no second page.
             h.click_node("button:Get 7-Zip");
             h.run_until_idle(acting->frame());
             h.key(Key::Enter);
         },
         {},
         1,
         1},
        {"Escape closes", "needs-7zip", [](Harness& h) { h.key(Key::Escape); }, {}, 1},
        {"the close box", "needs-7zip", [](Harness& h) { h.close_window(vp("needs-7zip")); }, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Windows w;
        if (c.id == "damaged-archive")
            w.door.damaged = app::DamagedRequest{{7}, "one.zip"};
        else
            w.door.seven_zip = "film.7z";
        w.open(h, c.id);
        // The cases' functions receive only the harness, so those that need a run between two
        // steps reach the windows through this pointer. It is set anew for each case because `w`
        // lives for one turn of the loop.
        acting = &w;
        c.act(h);
        h.run_until_idle(w.frame());
        EXPECT_FALSE(is_open(h, c.id));
        EXPECT_EQ(w.door.damaged_answers, c.damaged);
        EXPECT_EQ(w.door.seven_zip_closed, c.seven_zip_closed);
        // Zero unless a case says otherwise, so this also checks that plain closing opens no page.
        EXPECT_EQ(w.door.web_addresses.size(), c.pages);
    }

    // Two clicks open the page twice, while the notice stays and reports no closing.
    Harness h({.gpu = false});
    Windows w;
    w.door.seven_zip = "film.7z";
    w.open(h, "needs-7zip");
    for (int i = 0; i < 2; ++i) {
        h.click_node("button:Get 7-Zip");
        h.run_until_idle(w.frame());
    }
    EXPECT_EQ(w.door.web_addresses, (std::vector<std::string>(2, std::string(kSevenZipPage))));
    EXPECT_TRUE(is_open(h, "needs-7zip"));
    EXPECT_EQ(w.door.seven_zip_closed, 0);
}

// The number of ids picks the wording: one id speaks of the archive itself, three of its volumes.
TEST(ArchiveWindows, TheTwoWordingsOfADamagedArchive) {
    struct Case {
        std::vector<std::uint64_t> ids;
        std::string first, second;
    } cases[] = {
        {{1},
         "\u2068one.zip\u2069 is damaged: its test found errors in it.",
         "Redownload downloads it again from the start."},
        {{1, 2, 3},
         "\u2068one.zip\u2069 is damaged: its test found errors in one of its volumes.",
         "Redownload downloads every volume again from the start."},
    };
    for (const Case& c : cases) {
        Harness h({.gpu = false});
        Windows w;
        w.door.damaged = app::DamagedRequest{c.ids, "one.zip"};
        w.open(h, "damaged-archive");
        const std::string dump = h.access_dump(vp("damaged-archive"));
        EXPECT_NE(dump.find(c.first), std::string::npos) << dump;
        EXPECT_NE(dump.find(c.second), std::string::npos) << dump;
    }
}

// All three windows have a reason to show, so only the hold can keep them away.
TEST(ArchiveWindows, NoneShowsWhileTheUserIsBusy) {
    Harness h({.gpu = false});
    Windows w;
    w.state.hold.enabled = true;
    w.state.hold.reason = HoldReason::LockedScreen;
    w.door.password_wait = parked(false);
    w.door.damaged = app::DamagedRequest{{7}, "one.zip"};
    w.door.seven_zip = "film.7z";
    h.run(w.frame(), 3);
    for (const char* id : {"archive-password", "damaged-archive", "needs-7zip"})
        EXPECT_FALSE(is_open(h, id)) << id;
    // Back for a while: they come out one at a time, in the order they first asked.
    w.state.hold.reason.reset();
    // The end of the hold is dated two seconds back, so the test need not wait in real time.
    w.state.hold.clear_since = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    h.run(w.frame(), 1);
    // The 7-Zip notice comes first although its request was set last above: the order is not that
    // of these assignments.
    EXPECT_TRUE(is_open(h, "needs-7zip"));
    EXPECT_FALSE(is_open(h, "damaged-archive"));
    EXPECT_FALSE(is_open(h, "archive-password"));
}

// Compares the left edges of the two buttons in each language, which shows their order without
// depending on exact positions.
TEST(ArchiveWindows, InArabicThePasswordPromptsButtonsAreMirrored) {
    const auto left_of = [](bool arabic, std::string_view caption) {
        // Must be in force before the window opens and the caption is translated, since the button
        // is looked up by its translated name.
        const testing::ArabicScope language(arabic);
        Harness h({.gpu = false});
        Windows w;
        w.door.password_wait = parked(false);
        w.open(h, "archive-password");
        const std::string label(i18n::translate(caption));
        const AccessNode* node = h.ctx().access().query(vp("archive-password"), "button:" + label);
        // An expectation, not an assertion: GoogleTest's fatal assertions need a function
        // returning void, and this one returns a number. A missing button therefore gives 0 below
        // instead of a null access.
        EXPECT_NE(node, nullptr) << h.access_dump(vp("archive-password"));
        return node ? node->bounds.min.x : 0.0f;
    };
    EXPECT_LT(left_of(false, "Extract"), left_of(false, "Cancel")) << "Extract, then Cancel";
    EXPECT_GT(left_of(true, "Extract"), left_of(true, "Cancel")) << "the row read from the right";
}

// The test's result passes two gates, a free notice slot and no hold. Each is closed in turn, and
// the text must stay with the door until both are open.
TEST(ArchiveWindows, ATestsTextWaitsForAFreeNoticeWindowAndTheHold) {
    Harness h({.gpu = false});
    Windows w;
    const std::string text = "c.zip\n\nThe archive test found no errors";
    w.door.test_result = text;
    w.state.pending_notice = app::Notice{"Move/Rename", "shown first"};
    h.run(w.frame(), 2);
    ASSERT_TRUE(w.state.pending_notice);
    EXPECT_EQ(w.state.pending_notice->text, "shown first") << "a shown notice is never replaced";
    EXPECT_EQ(w.door.test_result, text) << "the text waits";

    // The slot is freed and the hold set before the next pass, so from here on the hold alone
    // keeps the text back.
    w.state.pending_notice.reset();
    w.state.hold.enabled = true;
    w.state.hold.reason = HoldReason::LockedScreen;
    h.run(w.frame(), 2);
    EXPECT_FALSE(w.state.pending_notice) << "held while the user is busy";
    EXPECT_EQ(w.door.test_result, text);

    w.state.hold.reason.reset();
    w.state.hold.clear_since = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    h.run(w.frame(), 1);
    ASSERT_TRUE(w.state.pending_notice);
    EXPECT_EQ(w.state.pending_notice->title, "Test archive");
    EXPECT_EQ(w.state.pending_notice->text, text);
    // The door's copy is gone once the notice has it, so a later pass cannot show the same result
    // again.
    EXPECT_FALSE(w.door.test_result) << "taken once";
}

}  // namespace
}  // namespace kzo::window
