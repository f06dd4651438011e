// The duplicate window's file form pass by pass: named and numbered apart from the address form, it shows
// the file's path left to right and offers only a numbered name and overwriting; Enter takes the choice,
// the arrow keys move it, Cancel, Escape and the close box cancel; how it looks at 1 and 1.25.

#include "app/window/dialogs/download/duplicate_file_window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Numbers 0 and 1 both give the plain id and title; from 2 on the number is added to both, so
// windows open side by side keep separate ids.
TEST(DuplicateFileForm, IdsAndTitlesPerWindowNumber) {
    struct Case {
        std::uint32_t number;
        const char* id;
        const char* title;
    } cases[] = {
        {0, "duplicate-file", "File already exists"},
        {1, "duplicate-file", "File already exists"},
        {2, "duplicate-file-2", "File already exists (2)"},
        {12, "duplicate-file-12", "File already exists (12)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(duplicate_file_id(c.number), c.id);
        EXPECT_EQ(duplicate_file_title(c.number), c.title);
    }
}

struct FileFormFixture {
    WindowsState windows;
    DuplicateFileQuestion question{"/srv/downloads/report.pdf", 1, 1};
    std::optional<DuplicateAnswer> got;

    std::function<void(Ui&)> frame() {
        // The function holds a pointer to this fixture, so the fixture must stay in place for as
        // long as passes are run with it.
        return [this](Ui& root) {
            // Once there is an answer the window is no longer called, so later passes of the same
            // run can neither show it again nor replace the answer.
            if (got) return;
            const DuplicateAnswer a = duplicate_file_window(root, windows, question);
            if (a != DuplicateAnswer::StillOpen) got = a;
        };
    }
    static ViewportId window() { return dialog_window_id("duplicate-file"); }
    // The window is put up by two passes first, then given the focus, so that the keys sent by the
    // tests reach it.
    void open(Harness& h) {
        h.run(frame(), 2);
        h.focus_window(window(), true);
        h.run_until_idle(frame());
    }
};

TEST(DuplicateFileForm, OffersTwoChoicesAndTakesTheOneMovedTo) {
    FileFormFixture f;
    Harness h({.gpu = false});
    f.open(h);
    const std::string dump = h.access_dump(FileFormFixture::window());
    EXPECT_TRUE(holds(dump, "window \"File already exists\"")) << dump;
    EXPECT_TRUE(holds(dump, "A file with this name is already there:")) << dump;
    EXPECT_TRUE(holds(dump, "/srv/downloads/report.pdf")) << dump;
    EXPECT_TRUE(holds(dump, "radio-button \"Add the duplicate with a numbered file name\"")) << dump;
    EXPECT_TRUE(holds(dump, "radio-button \"Add the duplicate and overwrite the existing file\"")) << dump;
    EXPECT_FALSE(holds(dump, "If existing file is complete")) << "the third choice is the address form's";
    // Clicking a radio button moves the choice to 2 but gives no answer yet; the window stays up
    // for the keys that follow.
    h.click_node("radio-button:Add the duplicate and overwrite the existing file");
    h.run_until_idle(f.frame());
    EXPECT_EQ(f.question.choice, 2);
    // With two choices the arrows wrap both ways: Down goes from 2 to 1, and Up then goes from 1
    // back to 2.
    h.key(Key::Down);
    h.run_until_idle(f.frame());
    EXPECT_EQ(f.question.choice, 1) << "round to the first: there is no third choice";
    h.key(Key::Up);
    h.run_until_idle(f.frame());
    EXPECT_EQ(f.question.choice, 2);
    h.key(Key::Enter);
    h.run_until_idle(f.frame());
    // The answer says just that a choice was taken. Which one it was is read from
    // `question.choice`, which the window changes in place.
    EXPECT_EQ(f.got, std::optional<DuplicateAnswer>(DuplicateAnswer::Chosen));
    EXPECT_EQ(f.question.choice, 2);
}

TEST(DuplicateFileForm, CancelEscapeAndTheCloseBoxCancel) {
    for (const testing::Way& c : testing::cancel_ways(FileFormFixture::window())) {
        SCOPED_TRACE(c.what);
        // Each way of cancelling ends the question, so the next one needs a new fixture and
        // harness.
        FileFormFixture f;
        Harness h({.gpu = false});
        f.open(h);
        c.act(h);
        h.run_until_idle(f.frame());
        EXPECT_EQ(f.got, std::optional<DuplicateAnswer>(DuplicateAnswer::Cancelled));
    }
}

void check_look(float ppp) {
    FileFormFixture f;
    Harness h({.native_ppp = ppp});
    f.open(h);
    // Every scale other than 1 gets the 1.25 name, so a further scale would need a name of its own
    // here to avoid sharing those files.
    const std::string name = std::string("dialogs/duplicate_file") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    // The access tree is compared before the skip, so this half of the check also runs on machines
    // without a GPU, where the screenshot is left out.
    testing::expect_golden_text(h.access_dump(FileFormFixture::window()), name + "_access.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(FileFormFixture::window()), name + ".png");
}

TEST(DuplicateFileFormLook, AtOnePixelPerPoint) {
    check_look(1);
}
TEST(DuplicateFileFormLook, AtOneAndAQuarter) {
    check_look(1.25f);
}

}  // namespace
}  // namespace kzo::window
