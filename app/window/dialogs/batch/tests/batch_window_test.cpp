// The Batch download window over the fake door, pass by pass: how it looks (access tree, shapes and
// pictures, left to right and in Arabic), its preview for one, two and eleven files, the disabled OK and
// its reason, the mode switch and the letter fields as the user types, the login boxes, the folder box's
// grey text, and what OK, Enter, Escape and Cancel hand to the door.

#include "app/window/dialogs/batch/batch_window.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

// The single * marks where the number or letter goes: with From at 1 the first name reads
// img1.jpg.
constexpr std::string_view kPattern = "http://www.example.org/pictures/img*.jpg";

// The window the helpers below drive.
WindowModel* current_door = nullptr;
// Set by Window's constructor, so retype can run passes without being handed the Window. They
// point into the Window built last; call retype only while that one is alive.
WindowsState* current_windows = nullptr;

// The three static members supply what is special to this dialog: the function that runs one pass,
// the request that asks for the window, and the viewport its nodes are looked up in. The
// constructor then points the two globals above at this object's door and state.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &batch_window_step;
    static app::WindowRequest request() { return {app::WindowKind::Batch}; }
    static ViewportId vp() { return dialog_window_id(kBatchId); }
    Window() {
        current_door = &door;
        current_windows = &state;
    }
    // Gives the live state behind the fields, so a test can read what a field really holds after
    // its letters were filtered, or set a value without a click. The window has to be open, since
    // the reference comes from open_batch_state's pointer.
    app::BatchState& state_of(Harness& h) {
        app::BatchState* s = open_batch_state(h.ctx());
        EXPECT_NE(s, nullptr);
        return *s;
    }
};

// A plain substring search, so quotes inside the searched text matter: ending it with a quote ties
// it to the end of a label, and a value in quotes cannot match a longer one.
bool has(const std::string& dump, std::string_view part) {
    return dump.find(part) != std::string::npos;
}

// A field's text replaced as the user does it, each step in a pass of its own.
void retype(Harness& h, std::string_view field, std::string_view text) {
    const auto frame = [&](Ui& root) { batch_window_step(*current_door, *current_windows, root); };
    h.click_node("text-input:" + std::string(field));
    h.run_until_idle(frame);
    // Selects the old content, so what follows replaces it; without this the new text would be
    // added to the default, such as the 10 in To.
    h.key(Key::A, {.ctrl = true});
    h.run_until_idle(frame);
    // Typing an empty string would send no input and leave the old text standing, so the selection
    // is deleted with a key instead.
    if (text.empty())
        h.key(Key::Backspace);
    else
        h.type(text);
    h.run_until_idle(frame);
}

// The language is set before the window exists, so its first pass is already laid out in it. The
// harness keeps its GPU setting at the default here, unlike the other tests, because the look
// includes pictures. The pattern is typed without a click, as the address box holds the focus when
// the window opens.
void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.open(h);
    h.type(kPattern);
    w.settle(h);
    w.settle(h);
    const std::string name = testing::look_name("dialogs/batch", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

TEST(BatchWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(BatchWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(BatchWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// No label, caption or preview text is shortened, cut, painted over another or covered by its box, in
// English and German, at two sizes, in the stand-in face and the system's faces, with the login ticked.
TEST(BatchWindow, NoTextIsCutInEnglishOrGerman) {
    for (const auto& [language, ppp, system_faces] : testing::kFitCases) {
        SCOPED_TRACE(std::string(language) + " " + std::to_string(ppp) + (system_faces ? " system" : ""));
        const kit_testing::LanguageScope in(language);
        // Each case picks its own faces, so fonts loaded for the case before must be gone before
        // the harness is built. The reset after the loop does the same for the tests that run
        // later.
        fonts::reset_fonts_for_tests();
        Harness h({.native_ppp = ppp, .gpu = false});
        testing::use_faces(h, system_faces);
        Window w;
        w.open(h);
        h.type(kPattern);
        w.settle(h);
        // Ticked through the state rather than by a click, so the step does not depend on the
        // check box's label, which is part of its node name and differs by language.
        w.state_of(h).use_authorization = true;
        w.settle(h);
        // Each text that does not fit is a failure of its own and the loop goes on, so one run
        // lists the cut texts of all languages and sizes.
        for (const std::string& cut : testing::every_cut(h, Window::vp())) ADD_FAILURE() << cut;
    }
    fonts::reset_fonts_for_tests();
}

TEST(BatchWindow, ThePreviewShowsFirstSecondAndLastWithTheCount) {
    struct Case {
        std::string to;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    const std::vector<Case> cases{
        {"1", {"\"First file:\" value=\"img1.jpg\""}, {"img2.jpg", "Second file:", "files\""}},
        {"2",
         {"\"First file:\" value=\"img1.jpg\"", "\"Second file:\" value=\"img2.jpg\"",
          "\"Last file:\" value=\"img2.jpg\""},
         {"files\""}},
        {"11",
         {"\"First file:\" value=\"img01.jpg\"", "\"Second file:\" value=\"img02.jpg\"",
          "\"Last file:\" value=\"img11.jpg\"", "11\u2069 files\""},
         {"img03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        h.type(kPattern);
        w.settle(h);
        retype(h, "From:", "1");
        retype(h, "To:", c.to);
        // Size 2 pads the numbers, so 1 becomes img01.jpg and 11 stays img11.jpg. The other rows
        // leave the size alone and expect img1.jpg without a zero.
        if (c.to == "11") retype(h, "Wildcard size", "2");
        w.settle(h);
        const std::string dump = w.dump(h);
        for (const std::string& s : c.shown) EXPECT_TRUE(has(dump, s)) << s << "\n" << dump;
        for (const std::string& s : c.hidden) EXPECT_FALSE(has(dump, s)) << s << "\n" << dump;
        EXPECT_FALSE(has(dump, "button \"OK\" disabled")) << dump;
    }
}

TEST(BatchWindow, ADisabledOkSaysWhyAndEnterAddsNothing) {
    struct Case {
        std::string address, from, to;
        std::string reason;
    };
    // Each row breaks one rule and expects its own sentence. The range row sits just over the
    // limit: 0 to 100000 counts both ends, which makes 100,001 files.
    const std::vector<Case> cases{
        {"http://e.org/img.jpg", "0", "10", "Put a * in the address where the numbers or letters go"},
        {"http://e.org/*/img*.jpg", "0", "10", "Use one * only"},
        {"http://e.org/img*.jpg", "5", "1", "From must come before To"},
        {"http://e.org/img*.jpg", "0", "100000", "That is more than 100,000 files: make the range smaller"},
        {"www e.org/img*.jpg", "0", "1", "The address must start with http://, https:// or ftp://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        h.type(c.address);
        w.settle(h);
        retype(h, "From:", c.from);
        retype(h, "To:", c.to);
        w.settle(h);
        const AccessNode* ok = h.ctx().access().query(Window::vp(), "button:OK");
        // An assertion rather than an expectation, because the next lines read through the
        // pointer.
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(ok->enabled);
        EXPECT_EQ(hover_text(h.ctx(), ok->id), std::optional<std::string>(c.reason));
        EXPECT_FALSE(has(w.dump(h), "First file")) << w.dump(h);
        EXPECT_TRUE(has(w.dump(h), "\"" + c.reason + "\"")) << "shown in the window too\n" << w.dump(h);
        // Puts the focus back into a text field, so Enter arrives as it would from a user who has
        // just finished typing the address.
        h.click_node("text-input:Address");
        h.key(Key::Enter);
        w.settle(h);
        EXPECT_TRUE(Window::is_open(h));
        EXPECT_TRUE(w.door.batches_added.empty());
        h.key(Key::Escape);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h)) << "Escape closes it while OK is disabled";
        EXPECT_TRUE(w.door.batches_added.empty());
    }
}

// Switching to Letters fills in a to z, 26 files. The fields hold one letter each, so input is
// filtered while it is typed and the state is read back to see what was kept.
TEST(BatchWindow, LettersModeRangesAndItsOneLetterFields) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    h.type(kPattern);
    w.settle(h);
    h.click_node("radio-button:Letters");
    w.settle(h);
    EXPECT_EQ(w.state_of(h).from, "a");
    EXPECT_EQ(w.state_of(h).to, "z");
    EXPECT_TRUE(has(w.dump(h), "26\u2069 files")) << w.dump(h);
    // The digit is dropped, which leaves x. In To the first letter of ab stays and the second is
    // refused, so the range runs from x back to a and OK gives the order as its reason.
    retype(h, "From:", "7x");
    retype(h, "To:", "ab");
    w.settle(h);
    EXPECT_EQ(w.state_of(h).from, "x");
    EXPECT_EQ(w.state_of(h).to, "a");
    EXPECT_EQ(hover_text(h.ctx(), h.ctx().access().query(Window::vp(), "button:OK")->id),
              std::optional<std::string>("From must come before To"));
    retype(h, "To:", "Z");  // To takes From's case
    w.settle(h);
    // Z became z to match the small x in From, so the range is x, y, z; the preview's first and
    // last names show both ends.
    EXPECT_TRUE(has(w.dump(h), "value=\"imgx.jpg\"")) << w.dump(h);
    EXPECT_TRUE(has(w.dump(h), "value=\"imgz.jpg\"")) << w.dump(h);
    // Changing the mode replaces both ends, so the letters x and z do not stay behind in the
    // number fields.
    h.click_node("radio-button:Numbers");
    w.settle(h);
    EXPECT_EQ(w.state_of(h).from, "0");
    EXPECT_EQ(w.state_of(h).to, "10");
}

TEST(BatchWindow, OkHandsTheAddressesLoginAndFolderToTheDoor) {
    struct Case {
        bool ok_by_enter;
        bool authorization;
    };
    // Two runs cover both ways to accept and both login states: a click on OK without a login, and
    // Enter with one.
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        h.type("http://e.org/f*.bin");
        w.settle(h);
        retype(h, "From:", "1");
        retype(h, "To:", "3");
        w.settle(h);
        // The login boxes stay disabled until the check box is ticked, so the run with a login has
        // to tick it before typing into them.
        EXPECT_TRUE(has(w.dump(h), "text-input \"Login\" disabled")) << w.dump(h);
        if (c.authorization) {
            h.click_node("check-box:Use authorization");
            w.settle(h);
            retype(h, "Login", "ann");
            retype(h, "Password", "secret");
        }
        retype(h, "Save to:", "/tmp/batch here");
        w.settle(h);
        EXPECT_FALSE(has(w.dump(h), "secret")) << "the password never shows";
        // The focus is still in the folder box after retype, so this also shows that Enter accepts
        // the window from inside a text field.
        if (c.ok_by_enter) {
            h.key(Key::Enter);
        } else {
            h.click_node("button:OK");
        }
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        // Checks the count before the first entry is read, and shows that one acceptance hands
        // over one batch even though several passes ran.
        ASSERT_EQ(w.door.batches_added.size(), 1u);
        const auto& got = w.door.batches_added[0];
        EXPECT_EQ(got.addresses, (std::vector<std::string>{"http://e.org/f1.bin", "http://e.org/f2.bin",
                                                           "http://e.org/f3.bin"}));
        EXPECT_EQ(got.folder, "/tmp/batch here");
        if (c.authorization) {
            EXPECT_EQ(got.login, (app::Login{"ann", "secret"}));
        } else {
            // With the box unticked the login is absent altogether, not a pair of empty strings.
            EXPECT_FALSE(got.login);
        }
    }
}

TEST(BatchWindow, CancelAddsNothingAndASecondAskKeepsTheInputs) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    h.type("http://e.org/f*.bin");
    // A second request for the same window is queued while it is open. It must not replace the
    // state, so the address typed above is still there after the passes.
    w.state.waiting.push_back(Window::request());
    w.settle(h);
    EXPECT_EQ(w.state_of(h).address, "http://e.org/f*.bin");
    h.click_node("button:Cancel");
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    EXPECT_TRUE(w.door.batches_added.empty());
    w.open(h);
    EXPECT_EQ(w.state_of(h).address, "") << "a closed window opens fresh";
}

TEST(BatchWindow, TheEmptyFolderBoxNamesWhereTheFilesGo) {
    for (bool one_folder : {false, true}) {
        Harness h({.gpu = false});
        Window w;
        w.door.download_folder = "/srv/downloads";
        w.door.change_settings([&](model::Settings& s) { s.one_folder = one_folder; });
        w.open(h);
        w.settle(h);
        const std::optional<std::string> hint = w.state_of(h).folder_hint;
        // With one folder for all files, the hint is the door's download folder. Otherwise the
        // state holds no hint and the box shows a general text about category folders instead.
        if (one_folder) {
            EXPECT_EQ(hint, std::optional<std::string>("/srv/downloads"));
        } else {
            EXPECT_FALSE(hint);
        }
        // The address box holds the focus, so the folder box shows its grey text.
        const std::string dump = w.dump(h);
        EXPECT_TRUE(has(dump, one_folder ? "/srv/downloads" : "Each file's category folder")) << dump;
    }
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

// The link is taken out of the words around it and its number is turned into a pattern: 007 gives
// a * in the address, From and To 7, and size 3 for its three digits. Padding 7 to three places
// gives img007.jpg back, so the window starts on exactly the copied file.
TEST(BatchFromClipboard, APatternOpensTheWindowOnItAndAnOpenWindowKeepsItsInputs) {
    Harness h({.gpu = false});
    Window w;
    open_batch_from_clipboard(w.door, h.ctx(), "see http://e.org/pics/img007.jpg");
    w.settle(h);
    w.settle(h);
    ASSERT_TRUE(Window::is_open(h));
    const app::BatchState& s = w.state_of(h);
    EXPECT_EQ(s.address, "http://e.org/pics/img*.jpg");
    EXPECT_EQ(s.from, "7");
    EXPECT_EQ(s.to, "7");
    EXPECT_EQ(s.size, "3");
    EXPECT_FALSE(s.letters);
    const std::string dump = h.access_dump(Window::vp());
    EXPECT_TRUE(has(dump, "text-input \"First file:\" value=\"img007.jpg\"")) << dump;  // the one file

    // Another pattern only brings the open window forward.
    retype(h, "From:", "5");
    // The new text is itself a pattern, yet the address and the From value typed by hand both
    // survive. Nor is the text passed on to the grabber or answered with a notice.
    open_batch_from_clipboard(w.door, h.ctx(), "http://e.org/other*.bin");
    w.settle(h);
    EXPECT_EQ(w.state_of(h).address, "http://e.org/pics/img*.jpg");
    EXPECT_EQ(w.state_of(h).from, "5");
    EXPECT_TRUE(w.door.grabber_opens.empty());
    EXPECT_TRUE(w.door.notices.empty());
}

TEST(BatchFromClipboard, SeveralLinksGoToTheGrabberAndNoTextIsANotice) {
    Harness h({.gpu = false});
    Window w;
    open_batch_from_clipboard(w.door, h.ctx(), "http://e.org/1.zip http://e.org/2.zip");
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    // Two links without a pattern make no batch, so both go to the grabber in one call, with
    // Clipboard as the source and as the package name.
    ASSERT_EQ(w.door.grabber_opens.size(), 1u);
    EXPECT_EQ(w.door.grabber_opens[0].second, "Clipboard");
    ASSERT_EQ(w.door.grabber_opens[0].first.size(), 2u);
    EXPECT_EQ(w.door.grabber_opens[0].first[1].package, "Clipboard");

    // The command's request: the harness has no clipboard, so the answer is "no text", once.
    w.state.waiting.push_back({app::WindowKind::Batch, std::nullopt, "clipboard"});
    w.settle(h);
    // Further passes would show a request that is answered twice. One notice and an empty queue
    // mean it was taken out when it was answered.
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    ASSERT_EQ(w.door.notices.size(), 1u);
    EXPECT_EQ(w.door.notices[0].title, "Add batch download from clipboard");
    EXPECT_EQ(w.door.notices[0].text,
              "The clipboard holds no text. Copy some links, or a text with links in it, and try again.");
    EXPECT_TRUE(w.state.waiting.empty());
}

}  // namespace
}  // namespace kzo::window
