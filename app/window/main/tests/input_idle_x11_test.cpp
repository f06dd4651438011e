// The shared speed limit follows the user's idle time read from the X server of a real window (Xvfb's
// screen-saver extension, xdotool as the user): with "Only while I'm using the computer" the limit holds
// while the user types and is lifted once the input has been idle for a minute; without it the limit holds
// either way; once the window's connection is gone the user counts as active. A minute of idleness is
// added to what the server says through the reader the window hands the core, so no test waits a minute.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "app/core/intake/upkeep/speed_share.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/input_idle_reader.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "ui/testing/pump.hpp"
#include "ui/testing/real_windows.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kLimitKb = 300;

class InputIdleOnTheCore : public testing::RealWindows {
  protected:
    void SetUp() override { only_active(true); }
    void TearDown() override { ctx_.reset(); }
    void only_active(bool on) {
        core_.change_settings([on](model::Settings& s) {
            s.global_limit_on = true;
            s.global_limit_kb = kLimitKb;
            s.global_only_active = on;
        });
    }
    // The window's frames until the core has its reader.
    bool hand_over_reader() {
        return testing::pump_until(
            *ctx_,
            [this](Ui& root) {
                CoreWindowModel door = core_.door();
                follow_input_idle(door, root.ctx());
            },
            [this] { return static_cast<bool>(core_.input_idle()); }, 10s);
    }
    // The limit the core's pass puts in force now, as the window reads it.
    std::optional<std::uint64_t> limit_now() {
        core_.apply_download_limits();
        return core_.door().tray().limit_for_all();
    }
    // The reader as if the server said a minute more.
    void a_minute_idle_more() {
        app::InputIdle real = core_.input_idle();
        core_.set_input_idle([real]() -> std::optional<std::chrono::milliseconds> {
            const auto idle = real();
            if (!idle) return std::nullopt;
            return *idle + app::kActiveInputWindow;
        });
    }

    testing::RealCore core_{app::testing::empty_store()};
};

TEST_F(InputIdleOnTheCore, TheSharedLimitFollowsTheUsersIdleTime) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start_windows("Kivo Download Manager 1.0.1"));
    ASSERT_TRUE(hand_over_reader());
    const app::InputIdle window_reader = core_.input_idle();
    ASSERT_TRUE(window_reader());
    const std::optional<std::uint64_t> limited = kLimitKb * 1024;

    ASSERT_TRUE(run("xdotool", {"type", "kzo"}).empty());
    ASSERT_LT(*window_reader(), app::kActiveInputWindow) << "typing counts as the user at the computer";
    EXPECT_EQ(limit_now(), limited) << "the limit holds while the user types";

    a_minute_idle_more();
    EXPECT_EQ(limit_now(), std::nullopt) << "lifted once the input has been idle for a minute";
    only_active(false);
    EXPECT_EQ(limit_now(), limited) << "without the condition the limit holds while idle too";
    only_active(true);
    EXPECT_EQ(limit_now(), std::nullopt);

    core_.set_input_idle(window_reader);
    ASSERT_TRUE(run("xdotool", {"mousemove", "30", "30"}).empty());
    EXPECT_EQ(limit_now(), limited) << "the user is back";

    // Without the window's connection nothing can be read: the user counts as active.
    a_minute_idle_more();
    ctx_.reset();
    EXPECT_EQ(window_reader(), std::nullopt);
    EXPECT_EQ(limit_now(), limited);
}

}  // namespace
}  // namespace kzo::window
