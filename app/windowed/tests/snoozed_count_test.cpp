// The door's count of the downloads that finished while completion notices are snoozed, over the real core:
// the core's count while a snooze is on (until the restart, or a time still ahead), none once it is over.

#include <gtest/gtest.h>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/core_window_model.hpp"

namespace kzo::window {
namespace {

using Snooze = app::CompleteSnooze;

TEST(SnoozedCount, TheCoresCountWhileTheSnoozeIsOn) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    struct Case {
        Snooze snooze;
        std::uint64_t shown;
    };
    const Case cases[] = {
        {{Snooze::Kind::Off, 0}, 0},
        {{Snooze::Kind::UntilRestart, 0}, 4},
        {{Snooze::Kind::Timed, now + 3600}, 4},
        {{Snooze::Kind::Timed, now - 60}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.snooze.kind));
        app::testing::CommandCore core;
        core.core->completion.snooze = c.snooze;
        core.core->completion.snoozed_completions = 4;
        const CoreWindowModel door(*core.core);
        EXPECT_EQ(door.tray().finished_while_snoozed(), c.shown);
    }
}

}  // namespace
}  // namespace kzo::window
