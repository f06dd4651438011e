// The small questions of adding a download, pass by pass over the fake door: the queue choice hands the
// picked queue and "Start the queue now" back (Cancel, Escape and the close box hand back none); the
// cancel-waiting question counts the waiting addresses in the interface language, grows by its lines past
// the second and answers Yes to Enter and No to Escape; Security Alert shows the site and the fingerprint
// as a user reads them and the problem in the language of the moment, answers each button once, takes Escape
// and the close box as Cancel, ignores Enter and asks the next question after; and how they look (access
// tree, pictures at 1 and 1.25, Security Alert in Arabic).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/cert_window.hpp"
#include "app/window/dialogs/download/queue_pick_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::Harness;

// Plain substring search, so a hit may sit inside a longer text: "other.example.test" is also
// found in "other.example.test:443". Where that matters, callers put the quotes into the part they
// search for, or check that the longer form is absent.
bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Asks the harness for its open windows by id. The list is kept in a local so that the search and
// end() work on the same vector.
bool shown(const Harness& h, ViewportId window) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, window) != open.end();
}

// Holds what has to live on between passes: the fake door, with the questions put in and the
// answers handed back, and the state of the windows. The tests declare it before the harness, so
// it is destroyed after it.
struct QuestionsFixture {
    testing::FakeWindowModel door;
    WindowsState windows;

    // Each call builds a new function, but they all point at this one fixture, so passes run with
    // different copies continue the same state. The captured pointer means the fixture must stay
    // where it is while a harness runs its frames. Both steps run in every pass, whichever of the
    // two windows a test is about.
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            queue_pick_step(door.file_info(), windows, root);
            cert_question_step(door.file_info(), windows, root);
        };
    }
    // The question must already lie in the door when this is called, since the passes here are
    // what bring its window up. The order counts: two passes first, then the focus that the key
    // presses of the tests rely on, then passes until nothing changes.
    void open(Harness& h, ViewportId window) {
        h.run(frame(), 2);
        h.focus_window(window, true);
        h.run_until_idle(frame());
    }
};

// The id is worked out from the constant alone, so it can be asked for before the window has ever
// been open, as the first test does.
ViewportId queue_window() {
    return dialog_window_id(kQueuePickId);
}

// The lists run side by side: "Night" is the second name and "folder_link" the second icon. The 0
// and false at the end show as "Main queue" chosen and the box unticked, and pressing Enter at
// once hands exactly these two back.
app::PendingQueuePick pick() {
    return app::PendingQueuePick{{4, 5}, {"Main queue", "Night"}, {"folder", "folder_link"}, 0, false};
}

TEST(QueuePickWindow, HandsThePickedQueueAndTheTickBack) {
    QuestionsFixture f;
    Harness h({.gpu = false});
    h.run(f.frame(), 2);
    // The door holds nothing yet, so two passes must leave the window closed. Without this check,
    // a window that is open all the time would pass the rest of the test.
    EXPECT_FALSE(shown(h, queue_window())) << "closed until a choice waits";
    f.door.queue_pick = pick();
    f.open(h, queue_window());
    ASSERT_TRUE(shown(h, queue_window()));
    const std::string dump = h.access_dump(queue_window());
    EXPECT_TRUE(holds(dump, "window \"Download later\"")) << dump;
    EXPECT_TRUE(holds(dump, "combo-box \"Main queue\"")) << dump;
    EXPECT_TRUE(holds(dump, "check-box \"Start the queue now\" unchecked")) << dump;
    // Picks the entry by its name through the access tree, without opening the list. The passes
    // after it let the window take the new value before the next click.
    h.access("combo-box", AccessAction::SetValue, "Night");
    h.run_until_idle(f.frame());
    h.click_node("check-box:Start the queue now");
    h.run_until_idle(f.frame());
    // Looked at after the tick, so it also shows that ticking the box did not put the queue back
    // to "Main queue".
    EXPECT_TRUE(holds(h.access_dump(queue_window()), "combo-box \"Night\"")) << h.access_dump(queue_window());
    h.click_node("button:OK");
    h.run_until_idle(f.frame());
    // These two are ASSERTs because the lines below index the vector and look into the optional;
    // going on without an answer would read something that isn't there.
    ASSERT_EQ(f.door.queue_answers.size(), 1u);
    ASSERT_TRUE(f.door.queue_answers[0]);
    // The answer is the position in the lists of pick(), counted from 0: "Night" gives 1, not the
    // 5 that stands beside it in the first list.
    EXPECT_EQ(f.door.queue_answers[0]->queue, 1u);
    EXPECT_TRUE(f.door.queue_answers[0]->start_now);
    EXPECT_FALSE(shown(h, queue_window()));
}

TEST(QueuePickWindow, EnterTakesTheFirstQueueAndCancelEscapeAndTheCloseBoxTakeNone) {
    // An empty want does not mean that nothing is handed back. The door must still receive exactly
    // one answer, and that answer holds no choice.
    struct Case {
        const char* what;
        std::function<void(Harness&)> act;
        std::optional<app::QueueChoice> want;
    } cases[] = {
        {"Enter", [](Harness& h) { h.key(Key::Enter); }, app::QueueChoice{0, false}},
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }, std::nullopt},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, std::nullopt},
        {"close box", [](Harness& h) { h.close_window(queue_window()); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Door, window state and harness are made anew for each way of closing, so the count of
        // one answer below belongs to this case alone.
        QuestionsFixture f;
        Harness h({.gpu = false});
        f.door.queue_pick = pick();
        f.open(h, queue_window());
        c.act(h);
        h.run_until_idle(f.frame());
        ASSERT_EQ(f.door.queue_answers.size(), 1u);
        EXPECT_EQ(f.door.queue_answers[0].has_value(), c.want.has_value());
        if (c.want) {
            EXPECT_EQ(f.door.queue_answers[0]->queue, c.want->queue);
            EXPECT_EQ(f.door.queue_answers[0]->start_now, c.want->start_now);
        }
        EXPECT_FALSE(shown(h, queue_window()));
    }
}

TEST(CancelWaiting, CountsTheWaitingAddressesInTheInterfaceLanguage) {
    // U+2066 and U+2069 are invisible Unicode marks that isolate the number, so its direction does
    // not disturb the text around it in a right-to-left language. They are part of the string and
    // must be matched too.
    EXPECT_EQ(cancel_waiting_text(1), "There is \u20661\u2069 more download waiting. Cancel it too?");
    EXPECT_EQ(cancel_waiting_text(3), "There are \u20663\u2069 more downloads waiting. Cancel them too?");
    // From a thousand on, the count is grouped as the language does it: 1234 reads 1,234 in
    // English.
    EXPECT_EQ(cancel_waiting_text(1234),
              "There are \u20661,234\u2069 more downloads waiting. Cancel them too?");
    // The first question has the bare id and later ones add their number. The other tests find
    // their windows by these names.
    EXPECT_EQ(cancel_waiting_id(1), "cancel-waiting");
    EXPECT_EQ(cancel_waiting_id(3), "cancel-waiting-3");
    // From here to the end of the test the language is German. Both texts in the next check are
    // German, so it proves that one and several are worded differently there, without fixing the
    // translation itself.
    LanguageScope german("de");
    EXPECT_NE(cancel_waiting_text(3), cancel_waiting_text(1));
    EXPECT_TRUE(holds(cancel_waiting_text(3), "\u20663\u2069")) << cancel_waiting_text(3);
}

TEST(CancelWaiting, EnterMeansYesEscapeNoAndTheCloseBoxClosed) {
    // Closing by the box is an outcome of its own here, apart from No, unlike in the queue choice,
    // where it ends like Cancel.
    struct Case {
        const char* what;
        std::function<void(Harness&)> act;
        CancelWaitingOutcome want;
    } cases[] = {
        {"Enter", [](Harness& h) { h.key(Key::Enter); }, CancelWaitingOutcome::Yes},
        {"Yes", [](Harness& h) { h.click_node("button:Yes"); }, CancelWaitingOutcome::Yes},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, CancelWaitingOutcome::No},
        {"No", [](Harness& h) { h.click_node("button:No"); }, CancelWaitingOutcome::No},
        {"close box", [](Harness& h) { h.close_window(dialog_window_id("cancel-waiting-2")); },
         CancelWaitingOutcome::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowsState windows;
        std::optional<CancelWaitingOutcome> got;
        // This window is called directly, not through the door, and its outcome is the return
        // value of the pass. It says Pending until the user answers. Once an outcome is kept, the
        // frame draws nothing more, so a later pass can't open the question again or overwrite the
        // answer.
        auto frame = [&](Ui& root) {
            if (got) return;
            const CancelWaitingOutcome o = cancel_waiting_window(root, windows, 2, 3);
            if (o != CancelWaitingOutcome::Pending) got = o;
        };
        Harness h({.gpu = false});
        h.run(frame, 2);
        // The 2 passed to the window above shows up twice: as the end of this id and as "(2)" in
        // the title. The 3 is the count of waiting downloads and picks the plural wording.
        const ViewportId window = dialog_window_id("cancel-waiting-2");
        h.focus_window(window, true);
        h.run_until_idle(frame);
        const std::string dump = h.access_dump(window);
        EXPECT_TRUE(holds(dump, "window \"Kivo Download Manager (2)\"")) << dump;
        EXPECT_TRUE(holds(dump, "more downloads waiting")) << dump;
        c.act(h);
        h.run_until_idle(frame);
        // Compared as an optional, so a case in which no answer came fails here as well.
        EXPECT_EQ(got, std::optional<CancelWaitingOutcome>(c.want));
    }
}

// The question wraps between x 11 and 362; each line past the second makes the window 13 pt taller and moves
// Yes and No down by as much. The longest shipped question (Polish, the largest count, the largest text size)
// takes three lines.
TEST(CancelWaiting, EachLinePastTheSecondGrowsTheWindowAndMovesTheButtons) {
    // 18446744073709551615 is the largest value 64 bits can hold. With it, German still fits in
    // two lines and must leave the window at its designed height, while Polish and Russian need a
    // third.
    struct Case {
        const char* language;
        std::uint16_t text_percent;
        std::uint64_t waiting;
        int lines;
    } cases[] = {
        {"en", 100, 3, 1},
        {"de", 150, 18446744073709551615ull, 2},
        {"pl", 150, 18446744073709551615ull, 3},
        {"ru", 150, 18446744073709551615ull, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const LanguageScope language(c.language);
        // The text size is a setting outside the harness, so the old value is kept and put back by
        // hand. If it stayed at 150, the tests run after this one would measure enlarged text.
        const std::uint16_t text_before = text_size_percent();
        set_text_size_percent(c.text_percent);
        WindowsState windows;
        auto frame = [&](Ui& root) { (void)cancel_waiting_window(root, windows, 1, c.waiting); };
        Harness h({.gpu = false});
        h.run(frame, 2);
        const ViewportId window = dialog_window_id("cancel-waiting");
        h.focus_window(window, true);
        h.run_until_idle(frame);
        // The shapes are taken while the language and text size of the case still hold. The checks
        // below work on this string alone, so the size can be put back before them.
        const std::string shapes = h.shape_dump(window);
        set_text_size_percent(text_before);
        int drawn = 0;
        // Each wrapped line is drawn as a text of its own starting at x 11, so counting these
        // starts counts the lines. Searching on from at + 1 steps past the hit just found.
        for (std::size_t at = shapes.find("text px(11,"); at != std::string::npos;
             at = shapes.find("text px(11,", at + 1))
            ++drawn;
        EXPECT_EQ(drawn, c.lines) << shapes;
        // One or two lines give 0, never a negative growth. Three lines give 13, so the window is
        // 113 high and Yes runs from 76 to 97 instead of 63 to 84.
        const int grown = 13 * std::max(c.lines - 2, 0);
        EXPECT_NE(shapes.find("clip=(0,0)-(374," + std::to_string(100 + grown) + ")"), std::string::npos)
            << shapes;
        const std::string yes =
            "rect px(94," + std::to_string(63 + grown) + ")-(167," + std::to_string(84 + grown);
        EXPECT_NE(shapes.find(yes), std::string::npos) << shapes;
    }
}

TEST(SecurityAlertTexts, SiteAndFingerprintAsAUserReadsThem) {
    // 443 is the standard port of HTTPS and is left out; another port is written after the host.
    EXPECT_EQ(site_text("files.example.test", 443), "files.example.test");
    EXPECT_EQ(site_text("files.example.test", 8443), "files.example.test:8443");
    EXPECT_EQ(fingerprint_text("ab12cd"), "AB:12:CD");
    const std::string print = fingerprint_text(std::string(64, 'f'));
    // 64 hex digits make 32 pairs with 31 colons between them and none at the end, 95 characters
    // in all.
    EXPECT_EQ(print.size(), 64u + 31u);
    EXPECT_EQ(std::ranges::count(print, ':'), 31);
    EXPECT_EQ(fingerprint_text(""), "");
    // 0 and 1 both give the bare id; numbers start to show at 2.
    EXPECT_EQ(cert_window_id(0), "cert-warning");
    EXPECT_EQ(cert_window_id(1), "cert-warning");
    EXPECT_EQ(cert_window_id(2), "cert-warning-2");
}

// Builds an untrusted, self-signed question; tests that need another problem change the fields
// afterwards. The fingerprint is the same for all of them, so two questions in one test are told
// apart by host, port and id.
app::CertQuestion cert_question(std::uint64_t id, std::string host, std::uint16_t port) {
    app::CertQuestion q;
    q.info.host = std::move(host);
    q.info.port = port;
    q.info.sha256 = "ab12cd34ab12cd34ab12cd34ab12cd34ab12cd34ab12cd34ab12cd34ab12cd34";
    q.info.self_signed = true;
    q.problem = net::CertProblem::Untrusted;
    q.id = id;
    return q;
}

ViewportId cert_window() {
    return dialog_window_id("cert-warning");
}

TEST(SecurityAlertWindow, ShowsTheQuestionsOneAtATimeAndHandsEachAnswerBackOnce) {
    QuestionsFixture f;
    Harness h({.gpu = false});
    // Both questions wait from the start, but they share one window id. The second can therefore
    // only be recognised by the site shown, not by a new window.
    f.door.cert_questions.push_back(cert_question(3, "self.example.test", 8443));
    f.door.cert_questions.push_back(cert_question(4, "other.example.test", 443));
    f.open(h, cert_window());
    std::string dump = h.access_dump(cert_window());
    EXPECT_TRUE(holds(dump, "window \"Security Alert\"")) << dump;
    EXPECT_TRUE(holds(dump, "self.example.test:8443")) << dump;
    EXPECT_TRUE(holds(dump, "AB:12:CD:34")) << dump;
    EXPECT_TRUE(holds(dump, "button \"Continue once\"")) << dump;
    EXPECT_TRUE(holds(dump, "button \"Always for this site\"")) << dump;
    h.key(Key::Enter);
    h.run_until_idle(f.frame());
    // Checked before any button is pressed: an answer given by Enter would also shift the list of
    // answers compared below.
    EXPECT_TRUE(f.door.cert_answers.empty()) << "Enter does nothing here";
    h.click_node("button:Continue once");
    h.run_until_idle(f.frame());
    ASSERT_EQ(f.door.cert_answers, std::vector<app::CertAnswer>{app::CertAnswer::ContinueOnce});
    ASSERT_TRUE(shown(h, cert_window())) << "the next question";
    dump = h.access_dump(cert_window());
    EXPECT_TRUE(holds(dump, "other.example.test")) << dump;
    // The check above would pass with the port written out too, since it only looks for the host.
    // This one makes sure that the port is missing.
    EXPECT_FALSE(holds(dump, "other.example.test:443")) << "port 443 goes unsaid";
    h.click_node("button:Always for this site");
    h.run_until_idle(f.frame());
    // The whole list is compared, so a first answer handed back twice, or the two in the wrong
    // order, would fail.
    EXPECT_EQ(f.door.cert_answers,
              (std::vector<app::CertAnswer>{app::CertAnswer::ContinueOnce, app::CertAnswer::Always}));
    EXPECT_FALSE(shown(h, cert_window()));
}

TEST(SecurityAlertWindow, CancelEscapeAndTheCloseBoxLeaveTheDownloadFailed) {
    // The ways of cancelling come from a shared helper that is given the window's id. Each must
    // hand back exactly one Cancel, neither silence nor a second answer.
    for (const testing::Way& c : testing::cancel_ways(cert_window())) {
        SCOPED_TRACE(c.what);
        QuestionsFixture f;
        Harness h({.gpu = false});
        f.door.cert_questions.push_back(cert_question(3, "self.example.test", 8443));
        f.open(h, cert_window());
        c.act(h);
        h.run_until_idle(f.frame());
        EXPECT_EQ(f.door.cert_answers, std::vector<app::CertAnswer>{app::CertAnswer::Cancel});
        EXPECT_FALSE(shown(h, cert_window()));
    }
}

// The problem is worded as the window draws it, as a sentence of its own: a change of language while it is
// shown follows at once.
TEST(SecurityAlertWindow, TheProblemShownFollowsAChangeOfLanguage) {
    // expired_since decides between the two expired wordings: with a value, the sentence names the
    // date just as it was given; without one, it only says that the certificate has expired.
    struct Case {
        const char* what;
        net::CertProblem problem;
        bool self_signed;
        std::optional<std::string> expired_since;
        const char* english;
        const char* german;
    } cases[] = {
        {"self-signed", net::CertProblem::Untrusted, true, std::nullopt,
         "The site's security certificate is self-signed, so KZO can't be sure it's the real site (your "
         "browser warns about it too)",
         "Das Sicherheitszertifikat der Website ist selbstsigniert, daher kann KZO nicht sicher sein, dass "
         "es "
         "die echte Website ist (auch Ihr Browser warnt davor)"},
        {"expired on a date", net::CertProblem::Expired, false, "2024-05-01",
         "The site's security certificate expired on 2024-05-01, so KZO can't be sure it's the real site "
         "(your browser warns about it too)",
         "Das Sicherheitszertifikat der Website ist am 2024-05-01 abgelaufen, daher kann KZO nicht sicher "
         "sein, dass es die echte Website ist (auch Ihr Browser warnt davor)"},
        {"expired, no date", net::CertProblem::Expired, false, std::nullopt,
         "The site's security certificate has expired, so KZO can't be sure it's the real site (your "
         "browser warns about it too)",
         "Das Sicherheitszertifikat der Website ist abgelaufen, daher kann KZO nicht sicher sein, dass es "
         "die echte Website ist (auch Ihr Browser warnt davor)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuestionsFixture f;
        Harness h({.gpu = false});
        app::CertQuestion q = cert_question(3, "self.example.test", 8443);
        q.problem = c.problem;
        q.info.self_signed = c.self_signed;
        q.info.expired_since = c.expired_since;
        f.door.cert_questions.push_back(q);
        f.open(h, cert_window());
        // Runs two passes before waiting for idle, so the window is drawn at least twice in the
        // language that holds at the moment of the call. The question itself is not touched
        // between calls; only the language changes.
        const auto label = [&] {
            h.run(f.frame(), 2);
            h.run_until_idle(f.frame());
            return h.access_dump(cert_window());
        };
        std::string dump = label();
        // The quotes at both ends belong to the search, so the label must be this sentence and
        // nothing more. A part of a longer label would not match.
        EXPECT_TRUE(holds(dump, std::string("label \"") + c.english + "\"")) << dump;
        {
            // The scope ends with this block, so the dump taken after it is in English again. The
            // test thus covers the change in both directions.
            LanguageScope german("de");
            dump = label();
            EXPECT_TRUE(holds(dump, "window \"Sicherheitswarnung\"")) << dump;
            EXPECT_TRUE(holds(dump, std::string("label \"") + c.german + "\"")) << dump;
        }
        dump = label();
        EXPECT_TRUE(holds(dump, std::string("label \"") + c.english + "\"")) << dump;
        EXPECT_TRUE(f.door.cert_answers.empty()) << "still asking";
    }
}

// The window's height as its shapes are clipped to, and the top of the "Continue once" button (x 14).
std::pair<int, int> height_and_button_top(const std::string& shapes) {
    // Both stay 0 if the shapes do not hold what is searched for. The caller relies on this: a top
    // of 0 means that the button was not found.
    int height = 0, top = 0;
    const std::size_t clip = shapes.find("clip=(0,0)-(");
    // The searched text is 12 characters long, so clip + 12 is where the width begins. The next
    // comma ends the width and the height follows: "clip=(0,0)-(374,113)" gives 113, as stoi stops
    // at the bracket.
    if (clip != std::string::npos) height = std::stoi(shapes.substr(shapes.find(',', clip + 12) + 1));
    for (std::size_t at = shapes.find("rect px(14,"); at != std::string::npos;
         at = shapes.find("rect px(14,", at + 1)) {
        // Cut to the one line, so that the right edge looked for next belongs to this rectangle
        // and not to a later one.
        const std::string line = shapes.substr(at, shapes.find('\n', at) - at);
        if (line.find(")-(132,") == std::string::npos) continue;  // the button's designed right edge
        // "rect px(14," is 11 characters long, so the number read here is the top edge: a line
        // starting "rect px(14,90)" gives 90.
        top = std::stoi(line.substr(11));
        break;
    }
    return {height, top};
}

// A problem text that needs more lines makes the window taller by what the content needs beyond its room,
// and moves the buttons down by as much.
TEST(SecurityAlertWindow, ALongProblemTextGrowsTheWindowAndMovesTheButtons) {
    // Filled in by the round with one repeat and used by the round with six, so the short text has
    // to come first in the loop.
    std::pair<int, int> short_one;
    for (int repeat : {1, 6}) {
        SCOPED_TRACE(repeat);
        QuestionsFixture f;
        Harness h({.gpu = false});
        app::CertQuestion q = cert_question(3, "self.example.test", 8443);
        q.problem = net::CertProblem::Expired;
        std::string date;
        // The window writes expired_since into its sentence as it stands, so a long text in place
        // of a date is enough to make the problem wrap over more lines.
        for (int i = 0; i < repeat; ++i) date += "Tuesday the first of March 2022 at noon, universal time; ";
        q.info.expired_since = date;
        f.door.cert_questions.push_back(q);
        f.open(h, cert_window());
        const std::pair<int, int> got = height_and_button_top(h.shape_dump(cert_window()));
        EXPECT_GE(got.first, static_cast<int>(kCertWindowSize.y));
        // Stops here if the button was not found; otherwise two tops of 0 would be compared as if
        // they had been measured.
        ASSERT_GT(got.second, 0) << h.shape_dump(cert_window());
        if (repeat == 1) {
            short_one = got;
            continue;
        }
        // Measured against the short text, not the designed size, so the test holds even if the
        // short text already needs some extra room. Five more repeats must add at least 52, four
        // lines of 13.
        const int grown = got.first - short_one.first;
        EXPECT_GE(grown, 4 * 13) << "several more lines of text";
        EXPECT_EQ(got.second - short_one.second, grown) << "the buttons move down by the growth";
    }
}

// The name picks the window and also becomes part of the expected files' names. Any name other
// than "queue_pick" shows Security Alert.
void check_look(std::string_view what, float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    QuestionsFixture f;
    Harness h({.native_ppp = ppp});
    ViewportId window;
    if (what == "queue_pick") {
        f.door.queue_pick = pick();
        window = queue_window();
    } else {
        f.door.cert_questions.push_back(cert_question(3, "self.example.test", 8443));
        window = cert_window();
    }
    f.open(h, window);
    // The queues' icons are built-in pictures, decoded off the window thread.
    for (int i = 0; i < 4; ++i) {
        // A pass may ask for pictures, and a picture that arrives needs another pass to be drawn,
        // so the two take turns. At most four rounds, each waiting up to five seconds, keep a
        // stuck picture from holding the test forever.
        h.run_until_idle(f.frame());
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    // Draws once more after the last wait; pictures that came in during it would otherwise be
    // missing from the screenshot.
    h.run_until_idle(f.frame());
    const std::string name = testing::look_name("dialogs/" + std::string(what), ppp, arabic);
    // The access text is compared before the GPU is asked for, so it is checked on machines
    // without one too. Only the picture needs the GPU.
    testing::expect_golden_text(h.access_dump(window), name + "_access.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(window), name + ".png");
}

TEST(QuestionWindowsLook, QueuePickAtOneAndAtOneAndAQuarter) {
    check_look("queue_pick", 1, false);
    check_look("queue_pick", 1.25f, false);
}

// The open list shows each queue with its icon: a synchronised one with the linked folder.
TEST(QuestionWindowsLook, TheQueueListShowsEachQueuesIcon) {
    for (float ppp : {1.0f, 1.25f}) {
        SCOPED_TRACE(ppp);
        QuestionsFixture f;
        Harness h({.native_ppp = ppp});
        f.door.queue_pick = pick();
        f.open(h, queue_window());
        // Asks for the list by the combo box's id; the passes below carry it out. It needs the
        // window open already, which f.open has seen to.
        menu::ask_combo_open(kQueuePickId);
        // The list is a window of its own, and its id is built from the owning window, the
        // "combo-light" part and the combo box's id. These must stay in step with how the combo
        // box builds its key, or the dump and the screenshot would ask for the wrong window.
        const ViewportId list = menu::menu_window_id(
            menu::combo_list_key(Id::of(queue_window(), std::string_view("combo-light"), kQueuePickId)), 0);
        h.run(f.frame(), 2);
        for (int i = 0; i < 4; ++i) {
            h.run_until_idle(f.frame());
            if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
        }
        h.run_until_idle(f.frame());
        const std::string dump = h.access_dump(list);
        // "Night" is not the chosen queue, so the closed combo box does not show it. Finding it
        // here means that the list itself is open.
        EXPECT_NE(dump.find("\"Night\""), std::string::npos) << dump;
        KZO_SKIP_WITHOUT_GPU(h);
        // 1 and 1.25 are both exact as floats, so comparing with == picks the right file name.
        testing::expect_golden(h.screenshot(list), std::string("dialogs/queue_pick_list") +
                                                       (ppp == 1 ? "_ppp1" : "_ppp1.25") + ".png");
    }
}
TEST(QuestionWindowsLook, SecurityAlertAtOneAtOneAndAQuarterAndInArabic) {
    check_look("security_alert", 1, false);
    check_look("security_alert", 1.25f, false);
    check_look("security_alert", 1, true);
}

void check_cancel_waiting_look(float ppp) {
    WindowsState windows;
    // Draws the first question for three waiting downloads, which gives the bare id used below and
    // the plural wording. The outcome is dropped because nothing here answers the question.
    auto frame = [&](Ui& root) { (void)cancel_waiting_window(root, windows, 1, 3); };
    Harness h({.native_ppp = ppp});
    h.run(frame, 2);
    const ViewportId window = dialog_window_id("cancel-waiting");
    h.focus_window(window, true);
    h.run_until_idle(frame);
    const std::string name = std::string("dialogs/cancel_waiting") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(h.access_dump(window), name + "_access.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(window), name + ".png");
}

TEST(QuestionWindowsLook, CancelWaitingAtOneAndAtOneAndAQuarter) {
    check_cancel_waiting_look(1);
    check_cancel_waiting_look(1.25f);
}

}  // namespace
}  // namespace kzo::window
