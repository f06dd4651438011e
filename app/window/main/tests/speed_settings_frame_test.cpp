// The Speed Limiter settings window over the real main window: the shared limit set there reaches the
// engine's limiter for all downloads at once, and the values are kept in the settings; Cancel keeps them.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/speed/speed_window.hpp"
#include "app/window/main/tests/core_door.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {
namespace {

// Drives the limiter's settings window through real frames and checks both ends of a change: the
// rate the core's shared limiter runs at and the settings the core holds. Each test calls build()
// first, then open_speed(), which sends the command through the core and leaves the dialog open
// with the focus. The clicks and keys that follow act on that dialog, and settle() lets each step
// take effect before the next.
class SpeedSettingsFrameTest : public main_testing::MainFrameTest {
  protected:
    static ViewportId speed() { return dialog_window_id(kSpeedSettingsId); }
    bool speed_open() const {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, speed()) != open.end();
    }
    void open_speed() {
        testing::run_on_core(*core, window, app::Command::plain(app::CommandKind::LimiterSettings));
        h.run(frame());
        settle();
        h.focus_window(Context::root(), false);
        h.focus_window(speed(), true);
        settle();
    }
};

TEST_F(SpeedSettingsFrameTest, TheSharedLimitSetThereReachesTheEnginesLimiter) {
    build(app::testing::empty_store());
    // No value means no shared limit, so the rate read at the end can only come from the dialog.
    ASSERT_EQ(core->shared_limiter_rate(), std::nullopt);
    open_speed();
    ASSERT_TRUE(speed_open());
    EXPECT_TRUE(window.frame.windows.waiting.empty()) << "the request no longer waits";
    h.click_node("check-box:Limit all downloads together to");
    settle();
    h.click_node("text-input:Limit all downloads together to");
    settle();
    // Selecting all and deleting first makes the value 64 whatever number the field was showing.
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type("64");
    settle();
    h.click_node("button:OK");
    settle();
    EXPECT_FALSE(speed_open());
    // The field and global_limit_kb count in units of 1024 bytes, the limiter in bytes: 64 becomes
    // 65536.
    EXPECT_EQ(core->shared_limiter_rate(), std::optional<std::uint64_t>(64 * 1024));
    EXPECT_TRUE(core->settings()->global_limit_on);
    EXPECT_EQ(core->settings()->global_limit_kb, 64u);
    EXPECT_FALSE(core->settings()->speed_limit_on);
}

TEST_F(SpeedSettingsFrameTest, CancelKeepsTheSettings) {
    build(app::testing::empty_store());
    open_speed();
    h.click_node("check-box:Limit all downloads together to");
    h.click_node("check-box:Always turn on Speed Limiter on Kivo Download Manager startup");
    settle();
    // Both boxes are ticked by now, so the checks below would fail if a tick reached the settings
    // before OK.
    h.key(Key::Escape);
    settle();
    EXPECT_FALSE(speed_open());
    EXPECT_FALSE(core->settings()->global_limit_on);
    EXPECT_FALSE(core->settings()->limiter_on_startup);
    EXPECT_EQ(core->shared_limiter_rate(), std::nullopt);
}

}  // namespace
}  // namespace kzo::window
