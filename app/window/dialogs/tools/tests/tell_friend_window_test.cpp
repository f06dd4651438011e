// The Tell a friend window over the fake door, pass by pass: how it looks (two scales and Arabic), what
// Copy, Enter and Email do with the message (the mail draft's address, the copy when no mail program takes
// it), and what closes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tools/tell_friend_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

// Ties the Tell a friend step, request and window id to the shared fixture. The door the base
// brings along records the mail drafts that the tests below read.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &tell_friend_window_step;
    static app::WindowRequest request() { return {app::WindowKind::TellFriend}; }
    static ViewportId vp() { return dialog_window_id(kTellFriendId); }
};

// The language scope encloses the harness and the window. Both text dumps are compared ahead of
// the GPU check, so only the picture is left out on a machine without a GPU.
void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.open(h);
    const std::string name = testing::look_name("dialogs/tell_friend", ppp, arabic);
    testing::expect_golden_text(w.dump(h), name + "_access.txt");
    testing::expect_golden_text(h.shape_dump(Window::vp()), name + ".txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(Window::vp()), name + ".png");
}

TEST(TellFriendWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(TellFriendWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(TellFriendWindow, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(TellFriendWindow, CopyAndEnterPutTheMessageOnTheClipboard) {
    // Both ways run through the same checks, which makes Enter the equal of the Copy button.
    for (const bool by_enter : {false, true}) {
        SCOPED_TRACE(by_enter ? "Enter" : "Copy");
        // A new harness for each round, so the second round can't find the message the first one
        // copied.
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        EXPECT_TRUE(w.state.waiting.empty()) << "the request no longer waits";
        if (by_enter) {
            h.key(Key::Enter);
        } else {
            h.click_node("button:Copy");
        }
        w.settle(h);
        // Copying is no answer that ends the window: it stays open to show its confirmation.
        EXPECT_TRUE(Window::is_open(h));
        const std::string copied = h.platform().clipboard();
        // Only the beginning and the end of the message are fixed here, so the words between them
        // can change without breaking the test.
        EXPECT_TRUE(copied.starts_with("I download with Kivo Download Manager")) << copied;
        EXPECT_TRUE(copied.ends_with("kivodownloadmanager/")) << copied;
        EXPECT_TRUE(testing::shows(w.dump(h), "Copied to the clipboard."));
    }
}

TEST(TellFriendWindow, EmailOpensADraftOrCopiesWhenNoMailProgramTakesIt) {
    for (const bool mail_program : {true, false}) {
        SCOPED_TRACE(mail_program ? "a mail program" : "none");
        Harness h({.gpu = false});
        Window w;
        // Decides whether the fake door takes the draft. It has to be set before the click, as the
        // window acts on the door's answer.
        w.door.mail_program = mail_program;
        w.open(h);
        h.click_node("button:Email");
        w.settle(h);
        // A draft is recorded in both rounds, also when no mail program takes it: the window tries
        // the mail first and copies only after that has failed.
        ASSERT_EQ(w.door.mail_drafts.size(), 1u);
        EXPECT_EQ(w.door.mail_drafts[0].first, "Kivo Download Manager");
        EXPECT_TRUE(w.door.mail_drafts[0].second.starts_with("I download with"));
        // Comparing two truth values checks both directions: the notice must appear without a mail
        // program and must be absent with one.
        EXPECT_EQ(testing::shows(w.dump(h), "No mail app: the message is copied, paste it in your mail."),
                  !mail_program);
        // With a mail program the clipboard must not receive the message, so Email doesn't
        // overwrite what the user had copied.
        EXPECT_EQ(h.platform().clipboard().starts_with("I download with"), !mail_program);
        EXPECT_TRUE(Window::is_open(h));
    }
}

TEST(TellFriendWindow, CloseEscapeAndTheCloseBoxCloseIt) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
    } cases[] = {
        {"Close", [](Harness& h) { h.click_node("button:Close"); }},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }},
        {"the close box", [](Harness& h) { h.close_window(Window::vp()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        ASSERT_TRUE(Window::is_open(h));
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        // None of the ways of closing may send anything on its way out.
        EXPECT_TRUE(w.door.mail_drafts.empty());
    }
}

TEST(MailDraft, FieldsAreFormEncodedWithBlanksAsPercentTwenty) {
    // Letters, digits and the signs * - . _ stay as they are, while the tilde becomes %7E, as in
    // form encoding. The blank differs from a form: a plus sign stands for itself in a mailto
    // address, so a blank has to be %20 and a real plus %2B. Encoding goes byte by byte, so the
    // two UTF-8 bytes of an accented e give %C3%A9.
    struct Case {
        std::string text, encoded;
    } cases[] = {
        {"Kivo Download Manager", "Kivo%20Download%20Manager"},
        {"a&b=c+d", "a%26b%3Dc%2Bd"},
        {"*-._~", "*-._%7E"},
        {"\xc3\xa9\n", "%C3%A9%0A"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(mail_field_encode(c.text), c.encoded) << c.text;
    // The bare & separates the two fields, so the one inside the body must become %26 or the body
    // would end after "c". No recipient stands before the question mark.
    EXPECT_EQ(mail_draft_address("a b", "c&d"), "mailto:?subject=a%20b&body=c%26d");
}

}  // namespace
}  // namespace kzo::window
