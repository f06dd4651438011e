// The start's freed memory given back once, a few seconds after the first frame, on a thread of its own:
// on a clock the test moves.

#include "app/window/main/settled_trim.hpp"

#include <gtest/gtest.h>

#include "testing/eventually.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;

TEST(SettledTrim, GivesMemoryBackOnceThreeSecondsAfterTheFirstFrameAndNotBefore) {
    platform::FakeClock clock;
    SettledTrim trim(clock);
    clock.advance(10s);  // nothing is given back before the first frame
    EXPECT_FALSE(trim.given_back());
    trim.first_frame_shown();
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    trim.first_frame_shown();  // a later frame starts no second wait
    clock.advance(2s);
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    EXPECT_FALSE(trim.given_back());
    clock.advance(1s);
    EXPECT_TRUE(testing::eventually([&] { return trim.given_back(); }, 10s, 1ms));
    EXPECT_EQ(clock.waiters(), 0u);
}

TEST(SettledTrim, GoingBeforeItIsDueEndsTheWaitAtOnce) {
    platform::FakeClock clock;
    {
        SettledTrim trim(clock);
        trim.first_frame_shown();
        ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    }  // the clock never moves: only the cancel ends the wait, or this test hangs
    EXPECT_EQ(clock.waiters(), 0u);
}

}  // namespace
}  // namespace kzo::window
