/*
 * Checks the path from a stored schedule to editable fields and back. Reading is tested with
 * unset, filled and invalid schedules, always against a fake clock because the one-time date falls
 * back to today. Today itself is tested separately, including the cached zone offset, which makes
 * one test change the process's TZ variable and restore it. The writing tests feed texts and flags
 * in and look at the resulting queue, and the last test joins both directions in a round trip.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "app/core/view/scheduler/schedule_editor.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/local_clock.hpp"
#include "testing/eventually.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

// The expected date comes from local_today rather than a literal, so the result does not hang on
// the zone of the machine running the test.
TEST(ScheduleEditor, EmptyScheduleShowsTheDefaultsUnset) {
    platform::FakeClock clock;
    clock.advance(24h * 40);  // 2024-02-10 00:00 UTC
    model::Queue queue;
    queue.files_at_once = 4;
    ScheduleEditor e = schedule_editor_of(queue, clock);
    EXPECT_EQ(e.retries_text, "10");
    EXPECT_FALSE(e.retries_set);
    EXPECT_EQ(e.files_at_once_text, "4");
    EXPECT_EQ(e.program_text, "");
    EXPECT_FALSE(e.program_set);
    EXPECT_FALSE(e.once_set);
    EXPECT_EQ(e.once_date, local_today(clock));
    EXPECT_FALSE(e.start_set);
    EXPECT_EQ(e.start_time, (model::TimeOfDay{23, 0, 0}));
    EXPECT_FALSE(e.stop_set);
    EXPECT_EQ(e.stop_time, (model::TimeOfDay{7, 30, 0}));
    EXPECT_FALSE(e.turn_off_set);
    EXPECT_EQ(e.turn_off_choice, 0u);
    EXPECT_EQ(e.days, queue.schedule.days);
}

// The fields of std::tm count years from 1900 and months from 0, so 6 is July. Noon local time
// keeps the day the same even if daylight saving shifts the hour.
TEST(ScheduleEditor, LocalTodayFollowsTheClock) {
    platform::FakeClock clock;
    std::tm tm{};
    tm.tm_year = 2025 - 1900;
    tm.tm_mon = 6;
    tm.tm_mday = 14;
    tm.tm_hour = 12;
    clock.set_system(std::chrono::system_clock::from_time_t(mktime(&tm)));
    EXPECT_EQ(local_today(clock), (model::Date{2025, 7, 14}));
}

// Today is the local clock's: its offset of the last refresh, not a zone conversion of the window's own.
TEST(ScheduleEditor, TodayFollowsTheLocalClocksOffset) {
    const char* was = std::getenv("TZ");
    // Copied into a string because the pointer from getenv may no longer hold the old value after
    // setenv.
    const std::string kept = was ? was : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    platform::FakeClock clock;
    // Berlin is one hour ahead of UTC in January, so 23:30 UTC on the 1st is already 00:30 on the
    // 2nd there; a UTC date and a local date differ at this instant.
    clock.set_system(std::chrono::sys_days{std::chrono::January / 1 / 2024} + 23h + 30min);
    {
        // The inner block destroys this local clock before the process's zone is put back.
        platform::LocalClock local(clock);
        // Until the first pass the offset is UTC, which would give January 1, so the test waits
        // for a known local time.
        ASSERT_TRUE(kzo::testing::eventually([&] { return local.local_now_known().has_value(); }));
        EXPECT_EQ(local_today(clock, local), (model::Date{2024, 1, 2})) << "00:30 in Berlin";
        // A fresh conversion would now give January 1; still seeing the 2nd shows that the cached
        // offset is used.
        setenv("TZ", "UTC", 1);
        tzset();
        EXPECT_EQ(local_today(clock, local), (model::Date{2024, 1, 2})) << "until the next refresh";
        // One minute on, it is 23:31 UTC, still January 1, so a changed date can only come from
        // the refreshed offset.
        clock.advance(1min);
        EXPECT_TRUE(kzo::testing::eventually([&] {
            return local_today(clock, local) == model::Date{2024, 1, 1};
        }));
    }
    // An unset TZ and an empty one mean different things, so an absent variable is removed again
    // rather than set to the empty copy.
    if (was)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ScheduleEditor, StoredValuesShowWithTheirFlags) {
    platform::FakeClock clock;
    model::Queue queue;
    queue.files_at_once = 3;
    // A reference, so the later change of the turn-off kind reaches the queue that is read again.
    auto& s = queue.schedule;
    s.start_on_startup = true;
    s.start_at = model::TimeOfDay{6, 15, 0};
    s.stop_at = model::TimeOfDay{8, 0, 0};
    s.days = {false, true, true, true, true, true, false};
    // Zero is a stored value, not an absent one: it must show as "0" with its flag set, not as the
    // default "10".
    s.retries = 0;
    s.once = model::Date{2026, 3, 1};
    s.open_when_done.emplace("/usr/bin/true");
    s.hang_up = true;
    s.exit_when_done = true;
    s.force_close = true;
    s.wake = true;
    s.turn_off = model::TurnOff::Hibernate;
    ScheduleEditor e = schedule_editor_of(queue, clock);
    EXPECT_EQ(e.files_at_once_text, "3");
    EXPECT_TRUE(e.start_on_startup);
    EXPECT_TRUE(e.start_set);
    EXPECT_EQ(e.start_time, (model::TimeOfDay{6, 15, 0}));
    EXPECT_TRUE(e.stop_set);
    EXPECT_EQ(e.stop_time, (model::TimeOfDay{8, 0, 0}));
    EXPECT_EQ(e.days, s.days);
    EXPECT_EQ(e.retries_text, "0");
    EXPECT_TRUE(e.retries_set);
    EXPECT_TRUE(e.once_set);
    EXPECT_EQ(e.once_date, (model::Date{2026, 3, 1}));
    EXPECT_EQ(e.program_text, "/usr/bin/true");
    EXPECT_TRUE(e.program_set);
    EXPECT_TRUE(e.hang_up && e.exit_when_done && e.force_close && e.wake);
    EXPECT_TRUE(e.turn_off_set);
    EXPECT_EQ(e.turn_off_choice, 2u);

    s.turn_off = model::TurnOff::Sleep;
    EXPECT_EQ(schedule_editor_of(queue, clock).turn_off_choice, 1u);
}

TEST(ScheduleEditor, ADateThatIsNoCalendarDateShowsToday) {
    platform::FakeClock clock;
    model::Queue queue;
    // February 30, month 13 and February 29 of a common year. The flag stays set although the
    // shown date is replaced; February 29 of the leap year 2024 is kept.
    for (model::Date bad : {model::Date{2025, 2, 30}, model::Date{2025, 13, 1}, model::Date{2023, 2, 29}}) {
        queue.schedule.once = bad;
        ScheduleEditor e = schedule_editor_of(queue, clock);
        EXPECT_TRUE(e.once_set);
        EXPECT_EQ(e.once_date, local_today(clock));
    }
    queue.schedule.once = model::Date{2024, 2, 29};
    EXPECT_EQ(schedule_editor_of(queue, clock).once_date, (model::Date{2024, 2, 29}));
}

TEST(ScheduleFields, WholeNumbersAllowOnePlusAndNothingElse) {
    struct Row {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    // The pair around 4294967295, the largest 32-bit value, pins the overflow edge: one more gives
    // no number rather than a wrapped one. Leading zeros are read as decimal, so "0042" is 42.
    const Row rows[] = {
        {"0", 0},
        {"7", 7},
        {"+7", 7},
        {"0042", 42},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++7", std::nullopt},
        {"-1", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
    };
    for (const Row& row : rows) EXPECT_EQ(read_whole_number(row.text), row.value) << row.text;
}

TEST(ScheduleFields, RetriesAndFilesAtOnceFallBackAndClamp) {
    struct Row {
        const char* text;
        std::optional<std::uint32_t> retries;  // with the box ticked
        std::uint32_t files;
    };
    // Being too large works in two ways: 20000 is readable and is cut to 99 files, while
    // 4294967296 does not fit 32 bits and counts as unreadable, giving the defaults 10 and 4.
    // Retries have no such cap, so 20000 stays.
    const Row rows[] = {
        {"", 10, 4},          {"abc", 10, 4},   {"0", 1, 1},    {"+7", 7, 7},
        {"20000", 20000, 99}, {"150", 150, 99}, {"99", 99, 99}, {"4294967296", 10, 4},
    };
    for (const Row& row : rows) {
        model::Queue queue;
        ScheduleEditor e;
        e.retries_set = true;
        e.retries_text = row.text;
        e.files_at_once_text = row.text;
        write_schedule_editor(e, queue);
        EXPECT_EQ(queue.schedule.retries, row.retries) << row.text;
        EXPECT_EQ(queue.files_at_once, row.files) << row.text;

        // With the box cleared the text no longer matters, and the second write must also remove
        // the retries stored by the first.
        e.retries_set = false;
        write_schedule_editor(e, queue);
        EXPECT_EQ(queue.schedule.retries, std::nullopt) << row.text;
    }
}

TEST(ScheduleFields, WritingBackKeepsWhatTheFlagsSay) {
    model::Queue queue;
    ScheduleEditor e;
    e.files_at_once_text = "2";
    e.start_set = false;
    e.once_set = true;
    e.once_date = {2026, 5, 4};
    e.stop_set = true;
    e.stop_time = {6, 45, 0};
    e.program_set = true;
    e.program_text = "  \t ";
    e.force_close = true;  // without turning off it means nothing
    e.turn_off_set = false;
    e.turn_off_choice = 1;
    e.days = {true, false, false, false, false, false, true};
    write_schedule_editor(e, queue);
    // Stays bound to the queue's schedule, so the checks after the second write see the new
    // values.
    const auto& s = queue.schedule;
    EXPECT_EQ(s.start_at, std::nullopt);
    EXPECT_EQ(s.once, (model::Date{2026, 5, 4}));  // kept while the clock start is off
    EXPECT_EQ(s.stop_at, (model::TimeOfDay{6, 45, 0}));
    EXPECT_EQ(s.open_when_done, std::nullopt);
    EXPECT_FALSE(s.force_close);
    EXPECT_EQ(s.turn_off, std::nullopt);
    EXPECT_EQ(s.days, e.days);
    EXPECT_EQ(queue.files_at_once, 2u);

    // The force-close flag and choice 1 are still set from above; only now that turning off is on
    // do they take effect.
    e.turn_off_set = true;
    // Blanks at the ends are trimmed, the one inside the path must survive.
    e.program_text = "  /opt/run me.sh ";
    e.start_set = true;
    e.start_time = {25, 99, 0};  // cannot come from the editor: the default is written instead
    write_schedule_editor(e, queue);
    EXPECT_EQ(s.turn_off, model::TurnOff::Sleep);
    EXPECT_TRUE(s.force_close);
    EXPECT_EQ(s.open_when_done, "/opt/run me.sh");
    EXPECT_EQ(s.start_at, (model::TimeOfDay{23, 0, 0}));
}

TEST(ScheduleFields, EditorOfAWrittenQueueShowsTheSameFields) {
    platform::FakeClock clock;
    model::Queue queue;
    queue.files_at_once = 5;
    // The seconds are not zero, so a round trip that kept only hours and minutes would fail.
    queue.schedule.start_at = model::TimeOfDay{1, 2, 3};
    queue.schedule.retries = 12;
    queue.schedule.turn_off = model::TurnOff::Sleep;
    queue.schedule.once = model::Date{2027, 1, 31};
    ScheduleEditor e = schedule_editor_of(queue, clock);
    // A fresh queue, so that what matches in the schedule has come through the editor and not from
    // the source queue.
    model::Queue written;
    write_schedule_editor(e, written);
    EXPECT_EQ(written.schedule, queue.schedule);
    EXPECT_EQ(written.files_at_once, 5u);
}

}  // namespace
}  // namespace kzo::app
