// Reading the clipboard under Xvfb against owners of our own: a text, none, and an owner that takes the
// selection and never answers, which must cost only the limit and be told apart from an empty clipboard;
// and the reader thread, whose answer always comes from a read that began after the request.

#include "ui/platform/x11_clipboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/platform/tests/x_client.hpp"

namespace kzo::ui::x11 {
namespace {

using namespace std::chrono_literals;
using Kind = ClipboardRead::Kind;
using testing::XvfbDisplay;

// The names of this process's threads.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    // Each entry under task is one live thread, and its comm file holds the name the kernel keeps,
    // at most 15 bytes. "clipboard read" has 14, so it can be compared whole. A thread that ends
    // between the listing and the reading adds an empty name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.push_back(name);
    }
    return names;
}

TEST(ClipboardRead, ASilentOwnerIsNotReadAndAnEmptyClipboardHasNoText) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    // The 200 ms in the text is the limit passed to read_clipboard below; changing one means
    // changing the other. The log line wraps the same reason that the result carries.
    const std::string not_read =
        "clipboard: not read now (no answer from the clipboard's owner within 200 ms)";
    // The owner is a factory, so each one takes the selection only when its own case runs and
    // gives it up before the next. shared_ptr<void> holds the different owner types and still runs
    // the right destructor.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> owner;
        ClipboardRead want;
        std::string log;
    };
    const std::string name = display->name();
    const std::vector<Case> cases = {
        {"nobody owns it", [] { return nullptr; }, {Kind::NoText, ""}, ""},
        {"an owner with a text",
         [&] {
             auto owner = std::make_shared<test_x::TextClipboardOwner>(name);
             EXPECT_TRUE(owner->copy("https://example.org/a.zip"));
             return owner;
         },
         {Kind::Text, "https://example.org/a.zip"},
         ""},
        {"an owner that never answers",
         [&] {
             auto owner = std::make_shared<test_x::SilentClipboardOwner>(name);
             EXPECT_TRUE(owner->owns());
             return owner;
         },
         {Kind::NotRead, "no answer from the clipboard's owner within 200 ms"},
         not_read},
    };
    for (const Case& c : cases) {
        const auto owner = c.owner();
        // Started after the owner is in place and new for each case, so it holds only what this
        // read logged and record 0 belongs to this case.
        log::Capture capture;
        EXPECT_EQ(read_clipboard(name, 200ms), c.want) << c.name;
        EXPECT_EQ(capture.text(), c.log.empty() ? "" : c.log + "\n") << c.name;
        if (!c.log.empty()) {
            EXPECT_EQ(capture.records().at(0).level, log::Level::Debug) << c.name;
        }
    }
}

// A request made while a read waits for the owner is not answered by that read, which began before it.
TEST(ClipboardReader, ARequestDuringAReadIsServedByTheNextRead) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    test_x::TextClipboardOwner owner(display->name());
    ASSERT_TRUE(owner.copy("before"));
    // From here the owner keeps requests waiting until answer_held(), which lets the test decide
    // when a read ends.
    owner.hold();
    // Atomic because the callback may run on the reader's thread, and declared before the reader
    // so that it outlives it.
    std::atomic<int> done{0};
    ClipboardReader reader(display->name(), 20s, [&] { ++done; });
    EXPECT_TRUE(
        ::kzo::testing::eventually([] { return std::ranges::count(thread_names(), "clipboard read") == 1; }));
    reader.request();
    // Without this wait the second request could arrive before the first read began. One read
    // could then serve both, and the owner would not see a second request.
    ASSERT_TRUE(::kzo::testing::eventually([&] { return owner.requests() == 1; })) << "the read is under way";
    reader.request();
    owner.answer_held("copied before the second request");
    ASSERT_TRUE(::kzo::testing::eventually([&] { return owner.requests() == 2; }, 10s))
        << "a second read begins after the second request";
    // The second read is now held at the owner, so the first has ended and its answer was already
    // to hand. Finding nothing ready shows that it was dropped and not merely late.
    EXPECT_FALSE(reader.ready()) << "the first read's answer is not the second request's";
    EXPECT_EQ(reader.take(), std::nullopt);
    owner.answer_held("copied after it");
    ASSERT_TRUE(::kzo::testing::eventually([&] { return reader.ready(); }, 10s));
    EXPECT_EQ(reader.take(), (ClipboardRead{Kind::Text, "copied after it"}));
    EXPECT_EQ(reader.take(), std::nullopt) << "taken once";
    EXPECT_FALSE(reader.pending());
    // Two counts both reads, the dropped one included. It is waited for because ready() can turn
    // true before the callback has run.
    EXPECT_TRUE(::kzo::testing::eventually([&] { return done.load() == 2; })) << "each read said it was done";
}

// The last constructor argument takes the place of starting a thread and returns an error, so the
// test needs no X server and no Xvfb check.
TEST(ClipboardReader, WithoutAThreadNothingIsRead) {
    log::Capture capture;
    ClipboardReader reader(":0", 200ms, {}, [](std::thread&, std::function<void()>) {
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    });
    EXPECT_EQ(capture.text(), "clipboard: no thread to read it (" +
                                  std::make_error_code(std::errc::resource_unavailable_try_again).message() +
                                  "), it is not read\n");
    EXPECT_EQ(capture.records().at(0).level, log::Level::Warn);
    reader.request();
    // The request stays pending although nothing will serve it, so a caller that waits for ready()
    // alone would wait without end.
    EXPECT_TRUE(reader.pending());
    EXPECT_FALSE(reader.ready());
    EXPECT_EQ(reader.take(), std::nullopt);
}

}  // namespace
}  // namespace kzo::ui::x11
