// The main window's side of copied links, under Xvfb against a clipboard owner of ours: a copied link
// becomes a download, one copied while the user is away waits and goes in once the user is back, and one
// copied while the option is off is dropped for good.

#include "app/window/main/drops/clipboard_offers.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "testing/eventually.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/platform/tests/x_client.hpp"
#include "ui/platform/x11_clipboard_watch.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

std::vector<std::string> urls(const WindowModel& door) {
    std::vector<std::string> out;
    for (const model::Item& item : door.list().items()) out.push_back(item.url);
    return out;
}

TEST(ClipboardOffers, ALinkCopiedWhileTheUserIsAwayWaitsAndOneCopiedWhileOffIsDropped) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = kzo::testing::XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    test_x::TextClipboardOwner owner(display->name());
    testing::Harness h({.gpu = false});
    app::testing::CoreFixture fixture;
    auto app = fixture.build(app::testing::empty_store());
    // Queued, never started: nothing goes out.
    app::change_settings(*app, [](model::Settings& s) {
        s.show_start_dialog = false;
        s.only_add_to_queue = true;
    });
    ClipboardOffers offers;
    offers.watcher = std::make_shared<x11::ClipboardWatcher>(
        x11::ClipboardWatchOptions{.display = display->name(), .pass = 50ms}, [] {});
    PopupHold hold;
    CoreWindowModel door(*app);
    const auto follow = [&] { follow_clipboard(door, offers, hold, h.ctx()); };
    const auto follow_for = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            follow();
            std::this_thread::sleep_for(10ms);
        }
    };
    follow();
    ASSERT_TRUE(eventually([&] { return offers.watcher->watching(); }));
    follow_for(300ms);  // the baseline

    ASSERT_TRUE(owner.copy("http://127.0.0.1:9/first.zip"));
    ASSERT_TRUE(eventually([&] {
        follow();
        return !app->items().empty();
    }));
    EXPECT_EQ(urls(door), std::vector<std::string>{"http://127.0.0.1:9/first.zip"});

    // Away: the link waits, a sentence is no link at all.
    hold.reason = HoldReason::LockedScreen;
    ASSERT_TRUE(owner.copy("http://127.0.0.1:9/while-away.zip"));
    ASSERT_TRUE(eventually([&] {
        follow();
        return !offers.waiting.empty();
    }));
    ASSERT_TRUE(owner.copy("see http://127.0.0.1:9/in-a-sentence.zip"));
    follow_for(300ms);
    EXPECT_EQ(offers.waiting, std::vector<std::string>{"http://127.0.0.1:9/while-away.zip"});
    EXPECT_EQ(app->items().size(), 1u);
    hold.reason.reset();
    follow();
    EXPECT_TRUE(offers.waiting.empty());
    EXPECT_EQ(urls(door), (std::vector<std::string>{"http://127.0.0.1:9/first.zip",
                                                    "http://127.0.0.1:9/while-away.zip"}));

    // Off: what is copied is dropped, and turning the option on again does not bring it back.
    app::change_settings(*app, [](model::Settings& s) { s.clipboard_autostart = false; });
    follow_for(200ms);
    ASSERT_TRUE(owner.copy("http://127.0.0.1:9/while-off.zip"));
    follow_for(300ms);
    app::change_settings(*app, [](model::Settings& s) { s.clipboard_autostart = true; });
    follow_for(400ms);
    EXPECT_EQ(app->items().size(), 2u);
    ASSERT_TRUE(owner.copy("http://127.0.0.1:9/after.zip"));
    ASSERT_TRUE(eventually([&] {
        follow();
        return app->items().size() == 3;
    }));
    EXPECT_EQ(app->items().back().url, "http://127.0.0.1:9/after.zip");
    offers.watcher.reset();
    app::drop_app_core(std::move(app));
}

// An address copied from one of the program's own windows (a properties field, Copy magnet link) goes to the
// clipboard through the window's context: that copy coming back is not offered for download; a link copied
// elsewhere afterwards is.
TEST(ClipboardOffers, TheProgramsOwnCopyIsNotOfferedBack) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = kzo::testing::XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    test_x::TextClipboardOwner owner(display->name());
    testing::Harness h({.gpu = false});
    app::testing::CoreFixture fixture;
    auto app = fixture.build(app::testing::empty_store());
    app::change_settings(*app, [](model::Settings& s) {
        s.show_start_dialog = false;
        s.only_add_to_queue = true;
    });
    ClipboardOffers offers;
    offers.watcher = std::make_shared<x11::ClipboardWatcher>(
        x11::ClipboardWatchOptions{.display = display->name(), .pass = 50ms}, [] {});
    PopupHold hold;
    CoreWindowModel door(*app);
    const auto follow_for = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            follow_clipboard(door, offers, hold, h.ctx());
            std::this_thread::sleep_for(10ms);
        }
    };
    follow_clipboard(door, offers, hold, h.ctx());
    ASSERT_TRUE(eventually([&] { return offers.watcher->watching(); }));
    follow_for(300ms);  // the baseline

    const std::string own = "http://127.0.0.1:9/own-copy.zip";
    h.run([&](Ui& ui) { ui.ctx().copy_text(own); });
    // The headless platform keeps the text to itself; on a desktop it is this owner that holds it.
    ASSERT_TRUE(owner.copy(own));
    follow_for(500ms);
    EXPECT_TRUE(app->items().empty()) << app->items().front().url;

    ASSERT_TRUE(owner.copy("http://127.0.0.1:9/elsewhere.zip"));
    ASSERT_TRUE(eventually([&] {
        follow_clipboard(door, offers, hold, h.ctx());
        return !app->items().empty();
    }));
    EXPECT_EQ(urls(door), std::vector<std::string>{"http://127.0.0.1:9/elsewhere.zip"});
    offers.watcher.reset();
    app::drop_app_core(std::move(app));
}

}  // namespace
}  // namespace kzo::window
