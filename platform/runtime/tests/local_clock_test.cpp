// Local time across daylight-saving changes in TZ=Europe/Berlin: offsets, the skipped and the repeated
// hour, stored times with their own instant's offset, and the "kzo-clock" thread's answers.

#include "platform/runtime/local_clock.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <thread>

namespace kzo::platform {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_days;
using namespace std::chrono_literals;

// Sets TZ for one test and puts the old one back.
class Berlin : public ::testing::Test {
  protected:
    // The old value is copied into a string before setenv, since the pointer from getenv may not
    // stay valid once the variable changes. tzset then makes the C library read the new zone.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) old_ = tz;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override {
        // A variable that was not set has to be unset again, not set to an empty text, so the two
        // cases are kept apart by the optional.
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    std::optional<std::string> old_;
};

// Builds the expected instants straight from a UTC date and time, so they do not depend on the
// zone conversion being tested.
UtcTime utc(std::chrono::year_month_day date, int h, int m) {
    return sys_days(date) + hours(h) + minutes(m);
}

// In 2026 Berlin changes its clocks at 01:00 UTC on 29 March and on 25 October. The wall time
// 02:30 in March never occurs; counted with the winter offset it is 01:30 UTC, which local clocks
// show as 03:30. In October 02:30 occurs at 00:30 and again at 01:30 UTC, and the earlier one is
// chosen.
TEST_F(Berlin, WallTimesAcrossTheChangesOfTheClocks) {
    using std::chrono::January;
    using std::chrono::July;
    using std::chrono::March;
    using std::chrono::October;
    struct Case {
        const char* label;
        WallTime wall;
        std::optional<UtcTime> expected;
    } cases[] = {
        {"winter", {2026, 1, 15, 12, 0, 0, 0}, utc(2026y / January / 15, 11, 0)},
        {"summer", {2026, 7, 1, 12, 0, 0, 0}, utc(2026y / July / 1, 10, 0)},
        {"just before the skip", {2026, 3, 29, 1, 59, 0, 0}, utc(2026y / March / 29, 0, 59)},
        {"inside the skipped hour: one hour later",
         {2026, 3, 29, 2, 30, 0, 0},
         utc(2026y / March / 29, 1, 30)},
        {"right after the skip", {2026, 3, 29, 3, 0, 0, 0}, utc(2026y / March / 29, 1, 0)},
        {"the repeated hour: the earlier", {2026, 10, 25, 2, 30, 0, 0}, utc(2026y / October / 25, 0, 30)},
        {"after the repeated hour", {2026, 10, 25, 3, 30, 0, 0}, utc(2026y / October / 25, 2, 30)},
        {"no such date", {2026, 2, 30, 12, 0, 0, 0}, std::nullopt},
        {"no such hour", {2026, 2, 1, 24, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(utc_of_wall_time(c.wall), c.expected) << c.label;
    // The part below a second has to survive the conversion: 500,000,000 ns come back as 500 ms.
    const WallTime with_nanos{2026, 7, 1, 12, 0, 0, 500000000};
    EXPECT_EQ(utc_of_wall_time(with_nanos), utc(2026y / July / 1, 10, 0) + 500ms);

    // Offsets are seconds east of UTC. The instant of the change already has the new offset: 00:59
    // UTC on 29 March gives 3600 and 01:00 gives 7200.
    EXPECT_EQ(offset_at(utc(2026y / January / 15, 12, 0)), 3600);
    EXPECT_EQ(offset_at(utc(2026y / March / 29, 0, 59)), 3600);
    EXPECT_EQ(offset_at(utc(2026y / March / 29, 1, 0)), 7200);
    EXPECT_EQ(offset_at(utc(2026y / October / 25, 0, 59)), 7200);
    EXPECT_EQ(offset_at(utc(2026y / October / 25, 1, 0)), 3600);
}

TEST_F(Berlin, TheClockThreadAnswersAndStoredTimesKeepTheirOwnOffset) {
    using std::chrono::January;
    using std::chrono::July;
    LocalClock clock;
    const WallTime wall{2026, 7, 1, 12, 0, 0, 0};
    // Two optionals are nested here. The outer one is empty while no answer has come; the inner
    // one is the answer itself, an optional time like the one utc_of_wall_time returns.
    EXPECT_EQ(clock.resolve_wall_time(wall), std::nullopt) << "the first ask is pending";
    std::optional<std::optional<UtcTime>> answer;
    // Asking again is how the answer is fetched; 500 rounds of 10 ms allow about five seconds.
    for (int i = 0; i < 500 && !answer; ++i) {
        std::this_thread::sleep_for(10ms);
        answer = clock.resolve_wall_time(wall);
    }
    ASSERT_TRUE(answer) << "the thread answered";
    EXPECT_EQ(*answer, utc(2026y / July / 1, 10, 0));
    // Answers belong to one wall time, so a new one is pending although the thread has already
    // answered another.
    EXPECT_EQ(clock.resolve_wall_time({2026, 3, 29, 2, 30, 0, 0}), std::nullopt);

    std::optional<LocalTime> known;
    for (int i = 0; i < 500 && !known; ++i) {
        known = clock.local_now_known();
        if (!known) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(known);
    // Compared with the offset at its own instant rather than a fixed number, so the check holds
    // in summer and winter.
    EXPECT_EQ(known->offset_seconds, offset_at(known->utc));
    // The offset follows the date of the stored time, not today's: two hours in July, one in
    // January.
    EXPECT_EQ(clock.with_local_offset(utc(2026y / July / 1, 10, 0)).offset_seconds, 7200);
    EXPECT_EQ(clock.with_local_offset(utc(2026y / January / 1, 10, 0)).offset_seconds, 3600);
}

TEST(LocalClock, TheCacheIsEmptiedOnceItHoldsItsLimit) {
    LocalClock clock;
    const WallTime first{2030, 1, 1, 0, 0, 0, 0};
    (void)clock.resolve_wall_time(first);
    std::optional<std::optional<UtcTime>> answer;
    for (int i = 0; i < 500 && !answer; ++i) {
        std::this_thread::sleep_for(10ms);
        answer = clock.resolve_wall_time(first);
    }
    ASSERT_TRUE(answer);
    // The first wall time takes one place and this loop adds kCacheLimit - 1 more. Splitting n
    // into hour and minute keeps them distinct, for example n = 61 gives 01:01; a repeated time
    // would not fill a new place.
    for (int n = 1; n < static_cast<int>(LocalClock::kCacheLimit); ++n) {
        (void)clock.resolve_wall_time({2031, 1, 1, n / 60, n % 60, 0, 0});
    }
    // The map is full now: the next new wall time empties it, and the first is asked anew.
    (void)clock.resolve_wall_time({2032, 1, 1, 0, 0, 0, 0});
    // An empty outer optional means pending again, which shows that the known answer was dropped.
    EXPECT_EQ(clock.resolve_wall_time(first), std::nullopt);
}

}  // namespace
}  // namespace kzo::platform
