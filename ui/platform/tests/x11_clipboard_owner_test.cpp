// Files put on the clipboard under Xvfb, read back by xclip as a file manager or a text field would ask:
// the address list (encoded), the copied-files form, the plain paths; another program's copy ends our
// offer, and a new offer takes the clipboard back; a text kept on a free clipboard is served until another
// program copies, and a clipboard another program holds is left to it; the owner's end gives it up.

#include "ui/platform/x11_clipboard_owner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "testing/eventually.hpp"
#include "testing/thread_names.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/platform/x11_clipboard.hpp"

namespace kzo::ui::x11 {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;

class ClipboardOwner : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_XVFB(false);
        if (!kzo::testing::find_program("xclip")) KZO_SKIP_MISSING() << "xclip is not installed";
        auto display = XvfbDisplay::start({.window_manager = false});
        ASSERT_TRUE(display) << display.error();
        display_.emplace(std::move(*display));
    }
    void TearDown() override { offers_.stop(); }

    std::string paste(const std::string& target) {
        auto out = display_->run("xclip", {"-o", "-selection", "clipboard", "-t", target});
        return out ? *out : "(failed: " + out.error() + ")";
    }

    std::optional<XvfbDisplay> display_;
    ClipboardOffers offers_;
};

TEST_F(ClipboardOwner, FilesReadBackInEveryFormOffered) {
    const std::filesystem::path file = "/tmp/kzo clip/Résumé #1.pdf";
    ASSERT_TRUE(offers_.offer_files(display_->name(), {file}));
    const std::string uri = "file:///tmp/kzo%20clip/R%C3%A9sum%C3%A9%20%231.pdf";
    EXPECT_EQ(paste("text/uri-list"), uri + "\r\n");
    EXPECT_EQ(paste("x-special/gnome-copied-files"), "copy\n" + uri);
    EXPECT_EQ(paste("UTF8_STRING"), file.string());
    const std::string targets = paste("TARGETS");
    for (const char* t : {"text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING"})
        EXPECT_NE(targets.find(t), std::string::npos) << targets;
    EXPECT_EQ(read_clipboard_text(display_->name(), 1s), file.string()) << "our own reader sees the path";
    EXPECT_EQ(paste("image/png").rfind("(failed", 0), 0u) << "a form not offered is refused";
}

TEST_F(ClipboardOwner, AnotherCopyEndsTheOfferAndANewOfferTakesItBack) {
    ASSERT_TRUE(offers_.offer_files(display_->name(), {"/tmp/a.zip"}));
    ASSERT_TRUE(display_->run("xclip", {"-selection", "clipboard", "-i", "-l", "1"}, "someone else's"));
    EXPECT_EQ(paste("UTF8_STRING"), "someone else's");
    ASSERT_TRUE(offers_.offer_files(display_->name(), {"/tmp/b.zip", "/tmp/c d.zip"}));
    EXPECT_EQ(paste("text/uri-list"), "file:///tmp/b.zip\r\nfile:///tmp/c%20d.zip\r\n");
    EXPECT_EQ(paste("UTF8_STRING"), "/tmp/b.zip\n/tmp/c d.zip");
}

TEST_F(ClipboardOwner, AKeptTextIsServedUntilAnotherProgramCopies) {
    EXPECT_FALSE(selection_has_owner(display_->name(), "CLIPBOARD"));
    std::optional<bool> kept;
    std::thread holder([&] { kept = hold_text_on_clipboard(display_->name(), "the report", 1min); });
    EXPECT_TRUE(kzo::testing::eventually([&] { return paste("UTF8_STRING") == "the report"; }, 10s, 20ms));
    EXPECT_EQ(paste("text/uri-list").rfind("(failed", 0), 0u) << "a text alone offers no files";
    ASSERT_TRUE(display_->run("xclip", {"-selection", "clipboard", "-i", "-l", "1"}, "someone else's"));
    holder.join();
    EXPECT_EQ(kept, true);
    EXPECT_EQ(paste("UTF8_STRING"), "someone else's");
    // Held by another program: left as it is.
    ASSERT_TRUE(display_->run("xclip", {"-selection", "clipboard", "-i", "-l", "1"}, "newer"));
    EXPECT_TRUE(selection_has_owner(display_->name(), "CLIPBOARD"));
    EXPECT_FALSE(hold_text_on_clipboard(display_->name(), "the report", 1min));
    EXPECT_EQ(paste("UTF8_STRING"), "newer");
}

// The owner going gives the clipboard up and joins the thread that served it.
TEST_F(ClipboardOwner, TheOwnersEndGivesTheClipboardUpAndLeavesNoThread) {
    const std::size_t before = kzo::testing::threads_named("clipboard offer");
    auto offers = std::make_unique<ClipboardOffers>();
    ASSERT_TRUE(offers->offer_files(display_->name(), {"/tmp/a.zip"}));
    EXPECT_EQ(paste("UTF8_STRING"), "/tmp/a.zip");
    EXPECT_TRUE(kzo::testing::eventually(
        [&] { return kzo::testing::threads_named("clipboard offer") == before + 1; }));
    offers.reset();
    EXPECT_EQ(kzo::testing::threads_named("clipboard offer"), before);
    EXPECT_FALSE(selection_has_owner(display_->name(), "CLIPBOARD"));
}

TEST(ClipboardOwnerNoDisplay, AMissingDisplayIsAnError) {
    ClipboardOffers offers;
    const auto done = offers.offer_files(":9876", {"/tmp/a.zip"});
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().find(":9876"), std::string::npos) << done.error();
}

}  // namespace
}  // namespace kzo::ui::x11
