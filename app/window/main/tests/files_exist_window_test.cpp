// The "Files already there" window, pass by pass: its look (access tree, shapes and pictures, left to right
// and in Arabic), its texts for one and for several files, what its keys, buttons and close box answer, and
// the Help windows' step that runs it while its request is there.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/files_exist_window.hpp"
#include "app/window/main/help_windows.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/environment.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

// The count takes in the named file itself, so 3 stands for this path and two others.
const ExistingFilesRequest kBunny{"/home/user/Downloads/Big Buck Bunny/big_buck_bunny_1080p.mkv", 3};

ViewportId existing_window() {
    return dialog_window_id(kExistingFilesId);
}

bool is_open(const Harness& h) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, existing_window()) != open.end();
}

// The window run as the Help windows' step runs it: open while the request is there.
struct Question {
    testing::FakeWindowModel door;
    WindowsState state;
    std::optional<ExistingFilesRequest> request;
    // The returned closure holds `this`, so the Question has to outlive each pass run with it and
    // must not be moved meanwhile. `help_windows` works on the member `request` itself, which is
    // how an answer can empty it.
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { help_windows(door, state, root, request); };
    }
    // Asked, focused and settled: the file icon comes from the image thread.
    void open(Harness& h, ExistingFilesRequest asked) {
        // Set before the first pass, because the window opens only while a request is there; the
        // focus below needs the window to exist already.
        request = std::move(asked);
        h.run(frame(), 2);
        h.focus_window(existing_window(), true);
        // Up to four rounds, as a pass may ask for pictures and their arrival may call for another
        // pass. A false from `wait_idle` ends the rounds early.
        for (int i = 0; i < 4; ++i) {
            h.run_until_idle(frame());
            if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
        }
        // The loop can end straight after a wait, so one more run draws whatever that wait brought
        // in.
        h.run_until_idle(frame());
    }
};

// The window called directly, every answer recorded.
struct Direct {
    WindowsState state;
    ExistingFilesRequest request = kBunny;
    std::vector<ConfirmAnswer> answers;
    // Once set, later passes no longer call the window. That closes it and keeps `answers` at one
    // entry however many passes follow.
    bool done = false;
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) {
            if (done) return;
            const ConfirmAnswer a = files_exist_window(root, state, request);
            // Keep means the user has not answered yet: nothing is recorded and the next pass asks
            // again.
            if (a == ConfirmAnswer::Keep) return;
            answers.push_back(a);
            done = true;
        };
    }
    void open(Harness& h) {
        h.run(frame(), 2);
        h.focus_window(existing_window(), true);
        h.run_until_idle(frame());
    }
};

void check_look(float ppp, bool arabic) {
    // The program's own file icons: the desktop's icon theme differs between machines.
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    // Declared before the harness, like the variable above, so both are still in force when the
    // harness is destroyed.
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Question q;
    q.open(h, kBunny);
    const std::string name = testing::look_name("dialogs/existing_files", ppp, arabic);
    testing::expect_look(h, existing_window(), name);
}

TEST(FilesExistWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(FilesExistWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(FilesExistWindow, ArabicIsMirroredAndThePathStillReadsLeftToRight) {
    check_look(1, true);
}

TEST(FilesExistWindow, TheSecondLineCountsTheOtherFiles) {
    struct Case {
        // All the files, the first one included; `others` counts one less and is empty when there
        // is no other file.
        std::size_t count;
        std::optional<std::string> others;
    };
    // The cases cover no line at all, the singular (2 - 1 = 1), the plural, and the thousands
    // separator (1235 - 1 = 1,234). The number stands between U+2066 and U+2069, a left-to-right
    // isolate.
    const Case cases[] = {
        {1, std::nullopt},
        {2, "and \u20661\u2069 other file"},
        {5, "and \u20664\u2069 other files"},
        {1235, "and \u20661,234\u2069 other files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Arabic letters in the file name would otherwise let the text direction reorder the
        // path's parts. Only the shown form carries the isolate marks; `first_file` stays the
        // plain path.
        const FilesExistQuestion q = files_exist_question({"/d/\u0645\u0644\u0641.mkv", c.count});
        EXPECT_EQ(q.first_file, "/d/\u0645\u0644\u0641.mkv");
        EXPECT_EQ(q.first_file_shown, "\u2066/d/\u0645\u0644\u0641.mkv\u2069") << "isolated left to right";
        EXPECT_EQ(q.others, c.others);
    }
}

TEST(FilesExistWindow, WithOneFileTheQuestionMovesUpAndNoCountIsShown) {
    // Gives the top edge of the question's label, from a fresh harness for each count so that no
    // window state carries over.
    const auto question_top = [](std::size_t count) {
        Harness h({.gpu = false});
        Question q;
        q.open(h, {kBunny.first_path, count});
        const std::string dump = h.access_dump(existing_window());
        // "other file" also matches the plural, so one search serves both counts: it must be
        // missing exactly when the count is 1.
        EXPECT_EQ(dump.find("other file") == std::string::npos, count == 1) << dump;
        const AccessNode* use = h.ctx().access().query(
            existing_window(),
            "label:Use them for this torrent? What matches it is kept, the rest replaced.");
        // A fatal assertion cannot be used in a lambda that returns a value, so a missing label is
        // reported here and 0 is returned instead of reading through null.
        EXPECT_NE(use, nullptr) << dump;
        return use ? use->bounds.min.y : 0.0f;
    };
    // With three files the count line is there, with one it is not, and the question sits exactly
    // 18 points higher.
    EXPECT_EQ(question_top(3) - question_top(1), 18.0f);
}

TEST(FilesExistWindow, StaysAboveTheOtherWindows) {
    Harness h({.gpu = false});
    Question q;
    q.open(h, kBunny);
    ASSERT_TRUE(is_open(h));
    // Compared as an optional, so a window that leaves the setting unset fails as well as one that
    // sets it to false.
    EXPECT_EQ(h.platform().window(existing_window())->builder.always_on_top, std::optional<bool>(true));
}

TEST(FilesExistWindow, KeysButtonsAndTheCloseBoxAnswer) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> act;
        std::optional<ConfirmAnswer> answer;  // none: no answer yet
    } cases[] = {
        {"Enter answers No, the default", [](Harness& h) { h.key(Key::Enter); }, ConfirmAnswer::No},
        {"Ctrl+Enter answers nothing", [](Harness& h) { h.key(Key::Enter, {.ctrl = true}); }, std::nullopt},
        {"Escape answers No", [](Harness& h) { h.key(Key::Escape); }, ConfirmAnswer::No},
        {"Yes uses the files", [](Harness& h) { h.click_node("button:Yes"); }, ConfirmAnswer::Yes},
        {"No", [](Harness& h) { h.click_node("button:No"); }, ConfirmAnswer::No},
        {"the close box answers No", [](Harness& h) { h.close_window(existing_window()); },
         ConfirmAnswer::No},
    };
    // Each case gets its own harness and window, since an answer closes the window for good.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        Direct w;
        w.open(h);
        ASSERT_TRUE(is_open(h));
        c.act(h);
        // The pass that sees the input records the answer; the following ones no longer call the
        // window, and so it closes.
        h.run_until_idle(w.frame());
        if (!c.answer) {
            EXPECT_TRUE(w.answers.empty());
            EXPECT_TRUE(is_open(h));
            continue;
        }
        // Comparing the whole list also catches an answer given twice.
        EXPECT_EQ(w.answers, std::vector<ConfirmAnswer>{*c.answer});
        EXPECT_FALSE(is_open(h)) << "the window closes once its caller stops asking";
    }
}

TEST(FilesExistWindow, TheHelpWindowsRunItWhileItsRequestIsThereAndDropItOnTheAnswer) {
    Harness h({.gpu = false});
    Question q;
    q.request.reset();
    // The same Question is run empty first, then asked, so the window's opening is due to the
    // request alone.
    h.run_until_idle(q.frame());
    EXPECT_FALSE(is_open(h)) << "nothing asked, no window";
    q.open(h, kBunny);
    ASSERT_TRUE(is_open(h));
    const std::string dump = h.access_dump(existing_window());
    EXPECT_NE(dump.find("window \"Files already there\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("big_buck_bunny_1080p.mkv"), std::string::npos) << dump;
    h.click_node("button:Yes");
    h.run_until_idle(q.frame());
    EXPECT_FALSE(q.request) << "answered: the request is gone";
    EXPECT_FALSE(is_open(h));
}

TEST(FilesExistWindow, ALongPathEndsWithAnEllipsisAndReadsWhole) {
    Harness h({.gpu = false});
    Direct w;
    // A path of 126 characters, too long for its line; with a count of 1 no line about other files
    // is drawn.
    w.request = {"/home/user/Downloads/" + std::string(40, 'x') + "/" + std::string(60, 'y') + ".mkv", 1};
    w.open(h);
    const std::string shapes = h.shape_dump(existing_window());
    EXPECT_NE(shapes.find("..."), std::string::npos) << shapes;
    // The dots alone could come from another text; that the name's end is missing from the drawn
    // shapes shows that the path was the one cut, at its end.
    EXPECT_EQ(shapes.find(std::string(60, 'y') + ".mkv"), std::string::npos) << "cut\n" << shapes;
    const std::string dump = h.access_dump(existing_window());
    EXPECT_NE(dump.find(std::string(60, 'y') + ".mkv"), std::string::npos) << "a reader gets all of it\n"
                                                                           << dump;
}

}  // namespace
}  // namespace kzo::window
