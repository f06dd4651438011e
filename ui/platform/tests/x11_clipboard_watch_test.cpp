// The clipboard watcher under Xvfb against an owner of our own that offers two targets: the baseline is
// never offered, each new text is, an equal text or a password is not, and turning the option off drops
// what was copied meanwhile.

#include "ui/platform/x11_clipboard_watch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "testing/xvfb_display.hpp"
#include "ui/platform/tests/x_client.hpp"

namespace kzo::ui::x11 {
namespace {

using namespace std::chrono_literals;
using testing::XvfbDisplay;

// The offer that comes within a few passes, or none.
std::optional<std::string> offer_within(ClipboardWatcher& watcher, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (auto offer = watcher.take_offer()) return offer;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

TEST(ClipboardWatch, OffersNewTextsOnlyAndNeverAPassword) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    test_x::TextClipboardOwner owner(display->name());
    ASSERT_TRUE(owner.copy("  https://example.org/before.zip \n"));
    std::atomic<int> repaints{0};
    ClipboardWatcher watcher({.display = display->name(), .pass = 50ms}, [&] { ++repaints; });
    watcher.set_enabled(true);
    for (int i = 0; i < 200 && !watcher.watching(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(watcher.watching());
    EXPECT_EQ(offer_within(watcher, 400ms), std::nullopt) << "what was there before is the baseline";

    struct Step {
        const char* text;
        bool password;
        std::optional<std::string> offered;
    } steps[] = {
        {"https://example.org/a.zip", false, "https://example.org/a.zip"},
        {"https://example.org/a.zip", false, std::nullopt},  // copied again, the same text
        {"hunter2", true, std::nullopt},
        {"  \xe2\x80\x83https://example.org/b.zip\n", false, "https://example.org/b.zip"},
        {"   ", false, std::nullopt},
        {"\xff\xfe not UTF-8", false, "\xef\xbf\xbd\xef\xbf\xbd not UTF-8"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(owner.copy(step.text, step.password)) << step.text;
        EXPECT_EQ(offer_within(watcher, step.offered ? 3000ms : 400ms), step.offered) << step.text;
    }
    EXPECT_EQ(repaints.load(), 3);

    // Off: copies are not offered, and turning it on again takes a new baseline first.
    watcher.set_enabled(false);
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(owner.copy("https://example.org/while-off.zip"));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(watcher.take_offer(), std::nullopt);
    watcher.set_enabled(true);
    EXPECT_EQ(offer_within(watcher, 400ms), std::nullopt);
    ASSERT_TRUE(owner.copy("https://example.org/after.zip"));
    EXPECT_EQ(offer_within(watcher, 3000ms), "https://example.org/after.zip");
}

TEST(ClipboardWatch, NoDisplayMeansNoWatching) {
    ClipboardWatcher watcher({.display = ":kzo-none", .pass = 20ms}, {});
    watcher.set_enabled(true);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(watcher.watching());
    EXPECT_EQ(watcher.take_offer(), std::nullopt);
}

}  // namespace
}  // namespace kzo::ui::x11
