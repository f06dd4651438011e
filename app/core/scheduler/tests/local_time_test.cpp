/*
 * Checks the scheduler's time arithmetic with fixed inputs: whether a clock time was passed
 * between two readings, when a schedule next starts, when to wake for it, how durations read and
 * how local wall times map to UTC. The pure functions are mostly driven from tables built with the
 * small helpers, which count seconds from midnight. The zone tests switch the process to Berlin
 * time and poll, because the local clock answers from a thread of its own. The last test takes its
 * expected answer from the alarm clocks the machine really has.
 */
#include "app/core/view/scheduler.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/eventually.hpp"
#include "testing/unprivileged.hpp"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace kzo::app {
namespace {

// No range check, so an hour such as 25 reaches the code under test unchanged.
model::TimeOfDay hms(int h, int m, int s = 0) {
    return model::TimeOfDay{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m),
                            static_cast<std::uint8_t>(s)};
}
constexpr std::uint32_t at(int h, int m, int s = 0) {
    return static_cast<std::uint32_t>(h * 3600 + m * 60 + s);
}

// `day_change` is how many days the date moved between the two readings: 1 over midnight, -1 when
// the date went back.
struct CrossCase {
    std::string name;
    model::TimeOfDay t;
    std::uint32_t previous, now;
    int day_change;
    bool crossed;
};
// The cases fix a window that leaves out the previous reading and takes in the current one: 08:00
// is crossed from 07:59:59 to 08:00:00, but not from 08:00 to 08:00. Over midnight, 23:59:55 is
// crossed between 23:59:50 and 00:00:05 with a day change of 1. A clock or a date that went back
// crosses nothing.
class TimeCrossed : public ::testing::TestWithParam<CrossCase> {};
TEST_P(TimeCrossed, Table) {
    const CrossCase& c = GetParam();
    EXPECT_EQ(time_crossed(c.t, c.previous, c.now, c.day_change), c.crossed);
}
INSTANTIATE_TEST_SUITE_P(
    Table, TimeCrossed,
    ::testing::Values(CrossCase{"SleptOverIt", hms(2, 0), at(1, 30), at(3, 0), 0, true},
                      CrossCase{"MidnightStart", hms(0, 0), at(23, 59, 50), at(0, 0, 5), 1, true},
                      CrossCase{"BeforeMidnight", hms(23, 59, 55), at(23, 59, 50), at(0, 0, 5), 1, true},
                      CrossCase{"ClockBack", hms(1, 30), at(2, 0), at(1, 0), 0, false},
                      CrossCase{"DateBack", hms(1, 30), at(1, 0), at(2, 0), -1, false},
                      CrossCase{"FirstStepSeesNothing", hms(8, 0), at(8, 0), at(8, 0), 0, false},
                      CrossCase{"ExactlyNow", hms(8, 0), at(7, 59, 59), at(8, 0), 0, true}),
    [](const auto& param_info) { return param_info.param.name; });

LocalDateTime local(int y, int mo, int d, std::uint32_t s, std::uint32_t ns = 0) {
    return LocalDateTime{model::Date{y, static_cast<std::uint32_t>(mo), static_cast<std::uint32_t>(d)}, s,
                         ns};
}

model::Schedule start_at(model::TimeOfDay t, std::array<bool, 7> days) {
    model::Schedule s;
    s.start_at = t;
    s.days = days;
    return s;
}
// The week's flags begin with Sunday, so Monday is index 1.
constexpr std::array<bool, 7> kMondayOnly{false, true, false, false, false, false, false};
constexpr std::array<bool, 7> kNoDay{};

struct StartCase {
    std::string name;
    model::Schedule schedule;
    LocalDateTime now;
    std::optional<LocalDateTime> start;
};
// The next start lies strictly after `now`: at 08:00 exactly on a Monday the answer is a week
// later, at 07:59:30 it is the same day. No chosen day, an hour of 25, a date such as February 30
// or a single date already past gives no start.
class NextStart : public ::testing::TestWithParam<StartCase> {};
TEST_P(NextStart, Table) {
    EXPECT_EQ(next_queue_start(GetParam().schedule, GetParam().now), GetParam().start);
}
// No weekday is set, so a start that is found can come from the date alone.
model::Schedule once(model::Date d, model::TimeOfDay t) {
    model::Schedule s = start_at(t, kNoDay);
    s.once = d;
    return s;
}
// 2024-01-01 was a Monday.
INSTANTIATE_TEST_SUITE_P(
    Table, NextStart,
    ::testing::Values(
        StartCase{"NextWeek", start_at(hms(8, 0), kMondayOnly), local(2024, 1, 1, at(8, 0)),
                  local(2024, 1, 8, at(8, 0))},
        StartCase{"Today", start_at(hms(8, 0), kMondayOnly), local(2024, 1, 1, at(7, 59, 30)),
                  local(2024, 1, 1, at(8, 0))},
        StartCase{"NoDay", start_at(hms(8, 0), kNoDay), local(2024, 1, 1, at(7, 0)), std::nullopt},
        StartCase{"Hour25", start_at(hms(25, 0), kMondayOnly), local(2024, 1, 1, at(7, 0)), std::nullopt},
        StartCase{"OnceNoSuchDate", once({2026, 2, 30}, hms(8, 0)), local(2026, 2, 1, at(7, 0)),
                  std::nullopt},
        StartCase{"OncePast", once({2024, 1, 1}, hms(8, 0)), local(2024, 1, 1, at(9, 0)), std::nullopt},
        StartCase{"OnceToday", once({2024, 1, 1}, hms(8, 0)), local(2024, 1, 1, at(7, 0)),
                  local(2024, 1, 1, at(8, 0))},
        StartCase{"YearEnd", start_at(hms(0, 0, 1), kMondayOnly), local(2024, 12, 31, at(12, 0)),
                  local(2025, 1, 6, at(0, 0, 1))}),
    [](const auto& param_info) { return param_info.param.name; });

// The wake is normally 60 seconds ahead of the start. At 07:59:30 the minute before 08:00 has
// already passed, so the start itself is returned, while at 07:58:59 there is still time for
// 07:59. A start at 00:00:30 puts the wake at 23:59:30 of the day before.
TEST(WakeTime, AMinuteBeforeOrTheStartItself) {
    LocalDateTime start = local(2024, 1, 1, at(8, 0));
    EXPECT_EQ(wake_time_before(start, local(2024, 1, 1, at(7, 59, 30))), start);
    EXPECT_EQ(wake_time_before(start, local(2024, 1, 1, at(7, 58, 59))), local(2024, 1, 1, at(7, 59)));
    EXPECT_EQ(wake_time_before(local(2024, 1, 2, 30), local(2024, 1, 1, at(20, 0))),
              local(2024, 1, 1, at(23, 59, 30)));
}

struct DurationCase {
    double seconds;
    std::string text;
};
class Duration : public ::testing::TestWithParam<DurationCase> {};
// Seconds are rounded before they are split, so 59.5 becomes 60 and reads as one minute. From an
// hour on the odd seconds are dropped: 7265 is 2 hours, 1 minute and 5 seconds. Negative values
// and NaN give 0 sec, and 1e30 is held at the largest unsigned 64-bit count, which makes
// 5124095576030431 hours.
TEST_P(Duration, Text) {
    EXPECT_EQ(duration_text(GetParam().seconds), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Table, Duration,
                         ::testing::Values(DurationCase{59.5, "1 min 0 sec"}, DurationCase{59.4, "59 sec"},
                                           DurationCase{3599.6, "1 hour(s) 0 min"}, DurationCase{-3, "0 sec"},
                                           DurationCase{7265, "2 hour(s) 1 min"},
                                           DurationCase{std::nan(""), "0 sec"},
                                           DurationCase{1e30, "5124095576030431 hour(s) 0 min"}));

TEST(TimeLeft, OnlyForARunWithASizeAndASpeed) {
    model::Item item;
    item.status = model::DownloadStatus::Downloading;
    item.size = 1000;
    item.downloaded = 400;
    // (1000 - 400) / 100 is 6 seconds.
    EXPECT_EQ(time_left(item, true, 100.0), 6.0);
    EXPECT_EQ(time_left_text(item, true, 1.0), "");
    // With more bytes than the size, the time left stops at 0 instead of going negative.
    item.downloaded = 2000;
    EXPECT_EQ(time_left_text(item, true, 10.0), "0 sec");
    item.size.reset();
    EXPECT_EQ(time_left(item, true, 100.0), std::nullopt);
    std::unordered_map<std::uint64_t, int> index{{3, 7}};
    ASSERT_NE(find_in_index(index, 3), nullptr);
    EXPECT_EQ(find_in_index(index, 4), nullptr);
}

class BerlinTime : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old value is copied into a string because `setenv` may invalidate the pointer that
        // `getenv` returned. An empty `saved_` means the variable was not set, so `TearDown`
        // removes it again.
        const char* old = std::getenv("TZ");
        if (old) saved_ = old;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

// The local clock's thread answers a wall time on a later ask.
std::optional<std::chrono::system_clock::time_point> resolved(platform::LocalClock& clock,
                                                              const LocalDateTime& wall) {
    // The outer optional is empty until the clock's thread has answered; the inner one is the
    // answer. `value_or` folds the two into one, so a timeout also comes back as none, after the
    // failed expectation.
    std::optional<std::optional<std::chrono::system_clock::time_point>> answer;
    EXPECT_TRUE(kzo::testing::eventually([&] { return (answer = utc_of_local(clock, wall)).has_value(); }));
    return answer.value_or(std::nullopt);
}

TEST_F(BerlinTime, ASkippedWallTimeMovesAnHourOnAndOthersRoundTrip) {
    platform::LocalClock clock;
    // 2024-03-31 02:30 does not exist in Berlin: the clocks went from 02:00 to 03:00, so 03:30 CEST.
    const LocalDateTime skipped_wall = local(2024, 3, 31, at(2, 30));
    EXPECT_EQ(utc_of_local(clock, skipped_wall), std::nullopt) << "asked, not answered yet";
    auto skipped = resolved(clock, skipped_wall);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(format_wake_time(*skipped), "2024-03-31 01:30:00");
    // 2024-10-27 02:30 comes twice: the first, still in CEST.
    auto repeated = resolved(clock, local(2024, 10, 27, at(2, 30)));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(format_wake_time(*repeated), "2024-10-27 00:30:00");
    // Noon in summer is two hours ahead of UTC. Midnight in winter is one hour ahead, so it falls
    // on the previous UTC day.
    auto summer = resolved(clock, local(2024, 6, 1, at(12, 0)));
    ASSERT_TRUE(summer);
    EXPECT_EQ(format_wake_time(*summer), "2024-06-01 10:00:00");
    auto winter = resolved(clock, local(2024, 1, 1, at(0, 0)));
    ASSERT_TRUE(winter);
    EXPECT_EQ(format_wake_time(*winter), "2023-12-31 23:00:00");
}

// The local time is the clock's cached offset, not a zone conversion of the reader's own: a zone change
// shows only once the clock's thread has refreshed the offset, in the next minute.
TEST_F(BerlinTime, TheLocalTimeFollowsTheClockThreadsOffset) {
    platform::FakeClock system;  // 2024-01-01 00:00:00 UTC, 01:00 in Berlin
    platform::LocalClock clock(system);
    ASSERT_TRUE(kzo::testing::eventually([&] { return clock.local_now_known().has_value(); }));
    EXPECT_EQ(local_now(clock), local(2024, 1, 1, at(1, 0)));
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(local_now(clock), local(2024, 1, 1, at(1, 0))) << "the offset of the last refresh";
    // A minute on, the refresh is due. The offset is then 0, so 00:01 UTC is also the local time.
    system.advance(std::chrono::minutes(1));
    EXPECT_TRUE(kzo::testing::eventually([&] { return local_now(clock) == local(2024, 1, 1, at(0, 1)); }));
    // The offset is added in seconds and may move the date: 23:00 on December 31 plus 3600 is
    // midnight of January 1, and 1.5 seconds past midnight minus 60 is 23:59:01.5 of the day
    // before, with the half second kept as nanoseconds.
    struct Case {
        platform::LocalTime time;
        std::optional<LocalDateTime> shown;
    } cases[] = {
        {{std::chrono::sys_days{std::chrono::December / 31 / 2023} + std::chrono::hours(23), 3600},
         local(2024, 1, 1, at(0, 0))},
        {{std::chrono::sys_days{std::chrono::January / 1 / 2024} + std::chrono::milliseconds(1500), -60},
         local(2023, 12, 31, at(23, 59, 1), 500'000'000)},
    };
    for (const Case& c : cases) EXPECT_EQ(local_date_time(c.time), c.shown);
}

TEST(WakeSupportCheck, WithoutTheRightOrAnAlarmClockNoWakeCanBeSet) {
    // With the error code passed in, a missing directory gives an empty loop instead of an
    // exception and leaves `rtc` false, which is the case without an alarm clock.
    std::error_code ec;
    bool rtc = false;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/rtc", ec))
        rtc = rtc || std::filesystem::exists(entry.path() / "wakealarm", ec);
    // The callback returns text, so the enum travels as its number and is compared in that form.
    auto code = kzo::testing::run_as_nobody([] {
        forget_wake_timer_support();
        return std::to_string(static_cast<int>(wake_timer_support()));
    });
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, std::to_string(static_cast<int>(rtc ? WakeSupport::NeedsAdmin : WakeSupport::NoAlarm)));
    EXPECT_TRUE(wake_impossible(WakeSupport::NoAlarm));
    EXPECT_FALSE(wake_impossible(WakeSupport::NotOnBattery));
}

}  // namespace
}  // namespace kzo::app
