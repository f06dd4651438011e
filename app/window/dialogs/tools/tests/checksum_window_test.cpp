// The Verify checksum windows over the fake door, pass by pass: how the window looks with the file's own
// checksum row (left to right at two scales and in Arabic), the status line for each typed text and check
// state, what Verify, OK, Close, Cancel, Escape and the close box hand back, editing that drops a check, and
// one window per download.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/checksum_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/part/checksum.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;
using State = app::ChecksumCheck::State;

// Sixty-four hex digits, which the status table below expects to be named SHA-256. Nearly every
// test uses it as the typed text, as the file's digest, or as both.
constexpr std::string_view kDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// The same length as kDigest, so the parser takes it for the same kind of checksum. Typing one
// while the file has the other therefore gives a mismatch, not unreadable text.
constexpr std::string_view kOther = "0000000000000000000000000000000000000000000000000000000000000001";
// The access name of the text box: its role, a colon, then its English prompt. It finds the box
// only while the interface speaks English.
constexpr std::string_view kBox = "text-input:Expected checksum (MD5, SHA-1, SHA-256, SHA-512 or CRC32)";

// Turns checksum text into the byte vector a finished check carries. The parser's result is
// dereferenced unchecked, so `hex` must be text it accepts. The value is kept in a local string
// because the parsed object is gone after that statement, while the vector is built from two
// iterators.
std::vector<std::uint8_t> bytes_of(std::string_view hex) {
    const std::string value = engine::parse_checksum(hex)->value;
    return {value.begin(), value.end()};
}

// One download in a fake door together with the windows' state. The frames it hands out capture
// `this`, so a Window has to stay where it is, and alive, for as long as the harness runs them.
struct Window {
    FakeWindowModel door;
    WindowsState state;
    // `complete` decides which pair of buttons the window has: Verify and Close for a finished
    // download, OK and Cancel for a stopped one, which has no whole file to check yet.
    explicit Window(bool complete = true, std::uint64_t id = 5) {
        model::Item item;
        item.id = id;
        item.file_name = "file.iso";
        item.dest = "/downloads/file.iso";
        item.status = complete ? model::DownloadStatus::Complete : model::DownloadStatus::Stopped;
        door.state.add_item(item);
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { checksum_windows_step(door, state, root); };
    }
    // Opens the window the way the program does, by a waiting request that the step takes up. The
    // focus comes only after two passes because the window has to exist first; without it the keys
    // of type() would not reach the text box.
    void open(Harness& h, std::uint64_t id = 5) {
        state.waiting.push_back({app::WindowKind::Checksum, id});
        h.run(frame(), 2);
        h.focus_window(vp(id), true);
        h.run_until_idle(frame());
    }
    // Passes until nothing waits, the marks decoded on the images thread included.
    void settle(Harness& h) {
        // Decoded pictures can ask for another pass, and that pass for more pictures, so the two
        // waits alternate. Four rounds and five seconds for each wait bound the time a test can
        // hang, and the last run below draws whatever the final wait brought in.
        for (int i = 0; i < 4; ++i) {
            h.run_until_idle(frame());
            if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
        }
        h.run_until_idle(frame());
    }
    // Replaces the whole text instead of adding to it: Ctrl+A and Backspace empty the box first.
    // An empty `text` thus leaves an empty box, which is a case of its own in the status table.
    void type(Harness& h, std::string_view text) {
        h.key(Key::A, {.ctrl = true}).key(Key::Backspace);
        if (!text.empty()) h.type(text);
        settle(h);
    }
    // Verify pressed, its check finished by the "worker" with the file's digest `got` (none: a read error).
    void verify(Harness& h, std::optional<std::string_view> got) {
        // The caption is translated because the node's name holds the shown text, and this helper
        // also runs in German, French, Russian and Arabic.
        h.click_node("button:" + std::string(i18n::translate("Verify")));
        settle(h);
        // A failed ASSERT leaves only this helper and the calling test goes on, but it keeps
        // back() from being called on an empty list.
        ASSERT_FALSE(door.checksum_checks.empty());
        const auto& check = door.checksum_checks.back().check;
        // Plays the worker's part on the test's own thread, so the outcome arrives at a known
        // moment. A digest ends the check as Done, and the window itself has to compare it with
        // the typed text; no digest ends it as Failed with an error whose message the status line
        // shows.
        if (got)
            check->finish({State::Done, bytes_of(*got), {}});
        else
            check->finish({State::Failed,
                           {},
                           platform::IoError::make(platform::IoErrorKind::NotFound,
                                                   "No such file or directory (os error 2)")});
        // The outcome arrived between two passes, so one pass is run unconditionally to let the
        // window look at it, before settle() waits for whatever follows.
        h.run(frame(), 1);
        settle(h);
    }
    // The viewport follows from the download's id, which is how tests tell the windows of two
    // downloads apart.
    static ViewportId vp(std::uint64_t id = 5) { return dialog_window_id(checksum_window_id(id)); }
};

bool is_open(const Harness& h, std::uint64_t id = 5) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, Window::vp(id)) != open.end();
}

// Gives the whole dump line that holds `part`, so that a state such as "disabled" is looked for on
// one button and not in the entire tree. In "a\nbutton X\nc" with part "X", the text is found at
// 9, the line begins at 2 and the next break is at 10, so eight characters, "button X", come back.
// On the first line rfind gives npos, and adding one wraps it to 0; on the last line the length is
// too large and substr stops at the end.
std::string line_with(const std::string& dump, std::string_view part) {
    const auto at = dump.find(part);
    if (at == std::string::npos) return {};
    const auto begin = dump.rfind('\n', at) + 1;
    return dump.substr(begin, dump.find('\n', at) - begin);
}

// The mismatch is the state pictured because it shows the most: the typed text, the outcome and
// the file's own digest in a row. The language scope is declared first so that it covers every
// pass and outlives the window.
void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.open(h);
    w.type(h, kOther);
    w.verify(h, kDigest);
    const std::string name = testing::look_name("dialogs/checksum", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

TEST(ChecksumWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(ChecksumWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(ChecksumWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// Each kind of checksum is told by its number of digits: 8 for CRC32, 32 for MD5, 40 for SHA-1, 64
// for SHA-256 and 128 for SHA-512. An unfinished download keeps its first button enabled too,
// since the checksum can be stored now and checked later.
TEST(ChecksumWindow, TheStatusLineFollowsTheTextAndTheCheck) {
    struct Case {
        std::string name;
        bool complete;
        std::string typed;
        std::optional<std::optional<std::string_view>> check;  // none: no check; inner none: a read error
        std::string status;                                    // empty: no status line
        bool first_enabled;
    } cases[] = {
        {"empty", true, "", std::nullopt, "", false},
        {"not a checksum", true, "xyz", std::nullopt, "Not a checksum this can read", false},
        {"SHA-256 for a finished download", true, std::string(kDigest), std::nullopt, "SHA-256 checksum",
         true},
        {"SHA-256 for an unfinished one", false, std::string(kDigest), std::nullopt,
         "SHA-256: checked when the download finishes", true},
        {"40 digits", true, std::string(40, 'a'), std::nullopt, "SHA-1 checksum", true},
        {"32 digits", true, std::string(32, 'a'), std::nullopt, "MD5 checksum", true},
        {"8 digits", true, "0A0B0C0D", std::nullopt, "CRC32 checksum", true},
        {"128 digits", true, std::string(128, 'f'), std::nullopt, "SHA-512 checksum", true},
        {"a match, upper case typed", true,
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", kDigest,
         "The file matches (SHA-256)", true},
        {"a mismatch", true, std::string(kOther), kDigest, "The file does NOT match (SHA-256)", true},
        {"a read error", true, std::string(kDigest), std::optional<std::string_view>{},
         "Cannot read the file: No such file or directory (os error 2)", true},
    };
    // A new harness and window for each case, so no text, check or outcome carries over from the
    // case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w(c.complete);
        w.open(h);
        w.type(h, c.typed);
        // The outer optional says whether to press Verify at all; the inner one is passed on, and
        // when it is empty the check ends in a read error.
        if (c.check) w.verify(h, *c.check);
        const std::string dump = h.access_dump(Window::vp());
        // Without a status the word "label" may not occur anywhere in the dump, so this also fails
        // if some other part of the window becomes a label.
        if (c.status.empty()) {
            EXPECT_EQ(dump.find("label"), std::string::npos) << dump;
        } else {
            EXPECT_NE(dump.find(c.status), std::string::npos) << dump;
        }
        // The first button is Verify for a finished download and OK for an unfinished one. The
        // quotes match the caption as a whole, and the ASSERT keeps a missing button from passing
        // as an enabled one.
        const std::string first = line_with(dump, c.complete ? "\"Verify\"" : "\"OK\"");
        ASSERT_FALSE(first.empty()) << dump;
        EXPECT_EQ(first.find("disabled") == std::string::npos, c.first_enabled) << first;
        // Only the mismatch types kOther, so finding kDigest in the same dump means that it came
        // from the row with the file's digest and not from the text box.
        const bool digest_row = c.name == "a mismatch";
        EXPECT_EQ(dump.find(kOther) != std::string::npos && dump.find(kDigest) != std::string::npos,
                  digest_row)
            << dump;
    }
}

// The window speaks the interface's language: its prompt, buttons and each outcome.
TEST(ChecksumWindow, ItsTextsAreTheLanguages) {
    // An empty `got` stands for a read error. Some literals below are split after an escape
    // because a hex escape swallows every hex digit that follows: the "f" of "fsumme" would
    // otherwise become part of the character before it.
    struct Case {
        std::string language;
        std::optional<std::string_view> got;
        std::vector<std::string> shown;
    } cases[] = {
        {"de",
         kDigest,
         {"Erwartete Pr\xc3\xbc"
          "fsumme",
          "Die Datei stimmt NICHT \xc3\xbc"
          "berein (SHA-256)",
          "\"Pr\xc3\xbc"
          "fen\""}},
        {"fr", std::nullopt, {"Impossible de lire le fichier", "\"V\xc3\xa9rifier\""}},
        {"ru", kDigest, {"\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb \xd0\x9d\xd0\x95"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageScope language(c.language);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        // With kOther typed, a file digest of kDigest gives the mismatch text, while the French
        // case has no digest and gives the read error instead.
        w.type(h, kOther);
        w.verify(h, c.got);
        const std::string dump = h.access_dump(Window::vp());
        for (const std::string& text : c.shown)
            EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    }
}

TEST(ChecksumWindow, WhileTheFileIsCheckedVerifyWaits) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    w.type(h, kDigest);
    // Pressed directly and not through verify(), which would finish the check at once; here it has
    // to stay running.
    h.click_node("button:Verify");
    w.settle(h);
    ASSERT_EQ(w.door.checksum_checks.size(), 1u);
    EXPECT_EQ(w.door.checksum_checks[0].file, std::filesystem::path("/downloads/file.iso"));
    EXPECT_EQ(w.door.checksum_checks[0].expected, *engine::parse_checksum(kDigest));
    const std::string dump = h.access_dump(Window::vp());
    EXPECT_NE(dump.find("Checking..."), std::string::npos) << dump;
    EXPECT_NE(line_with(dump, "\"Verify\"").find("disabled"), std::string::npos) << dump;
    // Enter is the other way to start a check, so it has to be refused along with the disabled
    // button.
    h.key(Key::Enter);
    w.settle(h);
    EXPECT_EQ(w.door.checksum_checks.size(), 1u) << "no second check while one runs";
}

TEST(ChecksumWindow, EditingTheTextDropsTheCheckAndItsRow) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    w.type(h, kOther);
    w.verify(h, kDigest);
    // The row has to be there before the edit, or its absence afterwards would prove nothing.
    ASSERT_NE(h.access_dump(Window::vp()).find(kDigest), std::string::npos);
    h.click_node(kBox);
    w.settle(h);
    // One more digit makes 65, a length that no kind of checksum has, so neither the old outcome
    // nor its row may remain.
    h.key(Key::End).type("0");
    w.settle(h);
    // The door still holds the check after the window has let go of it, so the flag set by the
    // window can be read here.
    EXPECT_TRUE(w.door.checksum_checks[0].check->dropped);
    const std::string dump = h.access_dump(Window::vp());
    EXPECT_EQ(dump.find(kDigest), std::string::npos) << dump;
    EXPECT_EQ(dump.find("does NOT match"), std::string::npos) << dump;
}

TEST(ChecksumWindow, WhatEachWayOfClosingHandsBack) {
    struct Case {
        std::string name;
        bool complete;
        std::optional<std::string_view> checked_digest;  // Verify first, the check finding this digest
        std::function<void(Harness&)> act;
        std::optional<bool> answer;  // none: no checksum handed back; else verified
    } cases[] = {
        {"Escape right after opening", true, std::nullopt, [](Harness& h) { h.key(Key::Escape); },
         std::nullopt},
        {"Close without a check", true, std::nullopt, [](Harness& h) { h.click_node("button:Close"); },
         std::nullopt},
        {"Close after a match", true, kDigest, [](Harness& h) { h.click_node("button:Close"); }, true},
        {"Close after a mismatch", true, kOther, [](Harness& h) { h.click_node("button:Close"); }, false},
        {"the close box after a match", true, kDigest, [](Harness& h) { h.close_window(Window::vp()); },
         true},
        {"Escape after a match", true, kDigest, [](Harness& h) { h.key(Key::Escape); }, true},
        {"OK for an unfinished download", false, std::nullopt, [](Harness& h) { h.click_node("button:OK"); },
         false},
        {"Enter for an unfinished download", false, std::nullopt, [](Harness& h) { h.key(Key::Enter); },
         false},
        {"Cancel for an unfinished download", false, std::nullopt,
         [](Harness& h) { h.click_node("button:Cancel"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w(c.complete);
        w.open(h);
        // The digest is typed in every case, also for Escape and Cancel. When no answer comes
        // back, it is the way of closing that dropped the text, not an empty box.
        w.type(h, kDigest);
        if (c.checked_digest) w.verify(h, *c.checked_digest);
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(is_open(h));
        const model::Item& item = *w.door.find_item(5);
        // Nothing handed back means both that the door got no answer and that the download itself
        // has no checksum stored.
        if (!c.answer) {
            EXPECT_TRUE(w.door.checksum_answers.empty());
            EXPECT_FALSE(item.checksum.has_value());
            continue;
        }
        ASSERT_EQ(w.door.checksum_answers.size(), 1u);
        EXPECT_EQ(w.door.checksum_answers[0].verified, *c.answer);
        // The typed text is what gets stored, also after a mismatch, where the file's digest was
        // kOther.
        EXPECT_EQ(item.checksum, engine::parse_checksum(kDigest)) << "the typed checksum is stored";
    }
}

// Closing without any check hands back nothing, but once a check has started the typed checksum is
// kept. It counts as not verified because no outcome is known yet, and `notify` stays on the
// running check so that its end is still told.
TEST(ChecksumWindow, ClosedWhileCheckingTheCheckTellsItsOutcomeLater) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    w.type(h, kDigest);
    h.click_node("button:Verify");
    w.settle(h);
    h.click_node("button:Close");
    w.settle(h);
    EXPECT_FALSE(is_open(h));
    ASSERT_EQ(w.door.checksum_checks.size(), 1u);
    EXPECT_TRUE(w.door.checksum_checks[0].check->notify);
    EXPECT_FALSE(w.door.checksum_checks[0].check->dropped);
    ASSERT_EQ(w.door.checksum_answers.size(), 1u) << "the typed checksum is still kept";
    EXPECT_FALSE(w.door.checksum_answers[0].verified);
}

TEST(ChecksumWindow, OneWindowPerDownloadAndNoneForAMissingOne) {
    Harness h({.gpu = false});
    Window w;
    model::Item second;
    // This download is given no status, and the window treats it as unfinished: the dump below has
    // to offer OK.
    second.id = 6;
    second.checksum = engine::parse_checksum(kDigest);
    w.door.state.add_item(second);
    // All requests wait at once: a download asked for twice, another one, and an id that no
    // download has. Each has to be used up, including those that open nothing, or it would be
    // tried again in every pass.
    w.state.waiting = {{app::WindowKind::Checksum, 5},
                       {app::WindowKind::Checksum, 5},
                       {app::WindowKind::Checksum, 6},
                       {app::WindowKind::Checksum, 99}};
    w.settle(h);
    EXPECT_TRUE(w.state.waiting.empty()) << "the requests no longer wait";
    const std::vector<ViewportId> open = h.open_windows();
    EXPECT_EQ(std::ranges::count(open, Window::vp(5)), 1);
    EXPECT_TRUE(is_open(h, 6));
    EXPECT_FALSE(is_open(h, 99));
    const std::string dump = h.access_dump(Window::vp(6));
    EXPECT_NE(dump.find("\"" + std::string(kDigest) + "\""), std::string::npos)
        << "its stored checksum: " << dump;
    EXPECT_NE(dump.find("\"OK\""), std::string::npos) << "an unfinished download has no file to verify";
    // Two windows are open, so the focus decides which of them Escape closes.
    h.focus_window(Window::vp(6), true);
    w.settle(h);
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(is_open(h, 6));
    EXPECT_TRUE(is_open(h, 5)) << "the other window stays";
}

}  // namespace
}  // namespace kzo::window
