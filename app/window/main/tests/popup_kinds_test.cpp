// Each window that pops up by itself waits at the popup hold under its own kind while the screen is
// locked and opens once the user is back; the notice window holds only an archive test's result, every
// other notice shows at once. The whole frame runs on the harness's fake clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/core/jobs/archive_tests.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/window_update.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using testing::Harness;

// A window's state with popups held and the screen already locked. A test writes a request into
// `door`, runs frames, and reads the outcome from `windows.hold` and from the windows the harness
// has open.
struct Locked {
    testing::FakeWindowModel door;
    WindowsState windows;
    Harness h{{.gpu = false}};

    Locked() {
        door.change_settings([](model::Settings& s) { s.hold_popups = true; });
        // Popup waits follow the harness's clock, so a test passes them with `advance` instead of
        // sleeping. The pointer leads into this same object, so a `Locked` must stay where it was
        // built.
        windows.clock = &h.clock();
        windows.screen_locked = true;
    }
    void frame() {
        h.run([&](Ui& root) { (void)main_window_update(door, windows, root); });
    }
    bool shown(std::string_view id) const {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, dialog_window_id(id)) != open.end();
    }
};

// The id ends up in both the window's name and its hold key: 7 gives "complete-7" and {0, 7}.
app::CompleteWindowState finished(std::uint64_t id) {
    app::CompleteWindowState s;
    s.id = id;
    s.address = "https://files.example.test/pack.zip";
    s.path = "/home/user/Downloads/pack.zip";
    s.size = 1024;
    return s;
}

app::CompleteSummaryState group(std::uint64_t number) {
    app::CompleteSummaryState g;
    g.group = number;
    g.ids = {11, 12};
    g.completed = 2;
    g.total_bytes = 2048;
    g.folder = "/home/user/Downloads";
    g.first_path = "/home/user/Downloads/a.zip";
    return g;
}

TEST(PopupKinds, EachPopupWaitsUnderItsOwnKindWhileTheScreenIsLocked) {
    struct Case {
        std::string window;
        // The kind comes first, then the number that tells windows of one kind apart; it is 0 for
        // a window whose name carries no number.
        PopupKey key;
        std::function<void(testing::FakeWindowModel&)> ask;
    };
    const Case cases[] = {
        {"complete-7", {0, 7}, [](auto& d) { d.completes.push_back(finished(7)); }},
        {"group-done-5", {1, 5}, [](auto& d) { d.groups.push_back(group(5)); }},
        {"limit-notice",
         {3, 0},
         [](auto& d) {
             d.limit = app::LimitNotice{"cap", "resume"};
         }},
        {"notice", {4, 0}, [](auto& d) { d.test_result = "pack.zip: no errors"; }},
        {"damaged-archive",
         {5, 0},
         [](auto& d) {
             d.damaged = app::DamagedRequest{{3}, "pack.zip"};
         }},
        {"archive-password",
         {6, 0},
         [](auto& d) {
             app::PasswordWait wait;
             wait.job.ids = {4};
             wait.job.archive = "/dl/pack.zip";
             d.password_wait = wait;
         }},
        {"needs-7zip", {7, 0}, [](auto& d) { d.seven_zip = "film.7z"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // Built anew for each case, so the exact comparison of `held` below cannot pick up a key
        // from the case before.
        Locked p;
        p.frame();
        c.ask(p.door);
        // The last of these frames comes at least 1800 ms after the first, longer than the one
        // second that frees the popup below, so it is the lock that keeps it back and not the
        // wait.
        for (int i = 0; i < 4; ++i) {
            p.frame();
            p.h.clock().advance(600ms);
        }
        EXPECT_FALSE(p.shown(c.window)) << "held while the screen is locked";
        // Four frames met the same request, yet its key is held once.
        EXPECT_EQ(p.windows.hold.held, std::vector<PopupKey>{c.key});
        p.windows.screen_locked = false;
        // This frame shows the hold the unlocked screen before time moves; the 1100 ms then carry
        // the next frame past the second.
        p.frame();
        p.h.clock().advance(1100ms);
        p.frame();
        EXPECT_TRUE(p.shown(c.window)) << "out a second after the unlock";
        EXPECT_TRUE(p.windows.hold.held.empty());
        // Locked again while it shows: it stays.
        p.windows.screen_locked = true;
        for (int i = 0; i < 3; ++i) {
            p.h.clock().advance(600ms);
            p.frame();
        }
        EXPECT_TRUE(p.shown(c.window)) << "a window showing stays through the lock";
    }
}

TEST(PopupKinds, ANoticeThatIsNoTestResultShowsThroughTheLock) {
    Locked p;
    p.frame();
    p.door.posted_notice = app::Notice{"Move/Rename", "The download is being moved"};
    p.frame();
    p.frame();
    EXPECT_TRUE(p.shown("notice"));
    EXPECT_TRUE(p.windows.hold.held.empty());
    // Closed, a test result that comes next waits for the user.
    p.h.close_window(dialog_window_id("notice"));
    // The window has to be gone before the test result arrives, since both kinds of notice use the
    // id "notice" and a leftover one would look like a popup that was not held.
    p.frame();
    p.frame();
    EXPECT_FALSE(p.shown("notice"));
    p.door.test_result = "pack.zip: no errors";
    p.frame();
    p.frame();
    EXPECT_FALSE(p.shown("notice"));
    EXPECT_EQ(p.windows.hold.held, (std::vector<PopupKey>{{4, 0}}));
}

}  // namespace
}  // namespace kzo::window
