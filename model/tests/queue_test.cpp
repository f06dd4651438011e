/*
 * Checks how JSON text becomes queues with their schedules, which inputs are refused with what
 * message and position, and how queues are written back. Tests pass text through read, some of it
 * wrapped by with_schedule, and compare the result or the error; two tables hold the refusals and
 * the schedule members. The last test writes queues, compares the bytes with a golden file and
 * reads them again. Reading keeps a value that fits its integer type even if it makes no sense as
 * a time or date; effective_time and effective_date decide that afterwards.
 */
#include "model/queue.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kzo;
using model::Queue;
using model::Schedule;

namespace {

std::expected<std::vector<Queue>, json::Error> read(std::string_view text) {
    return model::read_queue_list_text(text);
}

// The member text lands inside the braces of the schedule object, so it must be one or more
// comma-separated key and value pairs. The other members are valid, which leaves the schedule as
// the only cause of a refusal.
std::string with_schedule(std::string_view member) {
    return std::string(R"([{"name": "q", "files_at_once": 1, "items": [], "sync": false, "schedule": {)") +
           std::string(member) + "}}]";
}

// 18446744073709551615 is the largest unsigned 64-bit value and must come through exactly, which a
// detour through a double would not allow. The text has no schedule, so the queue gets Schedule{},
// with all seven days on.
TEST(QueueRead, EmptyListAndDefaultSchedule) {
    EXPECT_EQ(read("[]")->size(), 0u);
    auto r =
        read(R"([{"name": "Main", "files_at_once": 3, "items": [4, 18446744073709551615], "sync": true}])");
    ASSERT_TRUE(r.has_value()) << r.error().text();
    ASSERT_EQ(r->size(), 1u);
    const Queue& q = r->front();
    EXPECT_EQ(q.name, "Main");
    EXPECT_EQ(q.files_at_once, 3u);
    EXPECT_EQ(q.items, (std::vector<std::uint64_t>{4, 18446744073709551615u}));
    EXPECT_TRUE(q.sync);
    EXPECT_EQ(q.schedule, Schedule{});
    EXPECT_EQ(q.schedule.days, (std::array<bool, 7>{true, true, true, true, true, true, true}));
}

// Members go by position here: name, files_at_once, items, sync, then an optional schedule. Three
// elements are refused at the inner closing bracket, column 13, with a message that counts all
// five members; a sixth is refused where it stands, column 26. The schedule may be an array too:
// [true] sets its first member, start_on_startup.
TEST(QueueRead, ArrayFormNeedsFourElements) {
    EXPECT_TRUE(read(R"([["q", 1, [], false]])").has_value());
    EXPECT_TRUE(read(R"([["q", 1, [], false, [true]]])").value()[0].schedule.start_on_startup);
    auto three = read(R"([["q", 1, []]])");
    ASSERT_FALSE(three.has_value());
    EXPECT_EQ(three.error().text(),
              "invalid length 3, expected struct Queue with 5 elements at line 1 column 13");
    auto six = read(R"([["q", 1, [], false, {}, 1]])");
    ASSERT_FALSE(six.has_value());
    EXPECT_EQ(six.error().text(), "trailing characters at line 1 column 26");
}

struct Refusal {
    std::string_view text;
    std::string_view error;
};

// A refused value or repeated key is placed at its last character, counting from 1: the -1 ends at
// column 47. A missing field is placed at the closing brace, where it is first known to be absent;
// with name and sync both missing, name is reported. An object instead of the list gives column 0.
const Refusal kRefusals[] = {
    {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
    {"null", "invalid type: null, expected a sequence at line 1 column 4"},
    {"[5]", "invalid type: integer `5`, expected struct Queue at line 1 column 2"},
    {R"([{"files_at_once": 1, "items": [], "sync": false}])", "missing field `name` at line 1 column 49"},
    {R"([{"files_at_once": 1, "items": []}])", "missing field `name` at line 1 column 34"},
    {R"([{"name": "a", "name": "b", "files_at_once": 1, "items": [], "sync": false}])",
     "duplicate field `name` at line 1 column 21"},
    {R"([{"name": "q", "files_at_once": 1, "items": [-1], "sync": false}])",
     "invalid value: integer `-1`, expected u64 at line 1 column 47"},
    {R"([{"name": "q", "files_at_once": 1, "items": [], "sync": false, "schedule": null}])",
     "invalid type: null, expected struct Schedule at line 1 column 79"},
};

TEST(QueueRead, RefusalsCarryTheirTextAndPlace) {
    for (const Refusal& c : kRefusals) {
        auto r = read(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().text(), c.error) << c.text;
    }
}

struct ScheduleCase {
    std::string_view member;
    bool reads;
    std::string_view error;  // message only, when it does not read
};

// Numbers are checked against their type alone: 99 fits a u8 and reads, 256 does not. A fixed-size
// array that is too short gives an invalid length, one that is too long gives trailing characters.
// Keys are case-sensitive, so Wake is an unknown key and its 5 is skipped, while wake given twice
// is refused.
const ScheduleCase kScheduleCases[] = {
    {R"("turn_off": "Sleep")", true, ""},
    {R"("turn_off": {"Sleep": null})", true, ""},
    {R"("turn_off": null)", true, ""},
    {R"("turn_off": "sleep")", false,
     "unknown variant `sleep`, expected one of `ShutDown`, `Sleep`, `Hibernate`"},
    {R"("turn_off": "Shutdown")", false,
     "unknown variant `Shutdown`, expected one of `ShutDown`, `Sleep`, `Hibernate`"},
    {R"("turn_off": {"Sleep": 1})", false, "invalid type: integer `1`, expected unit"},
    {R"("turn_off": {"Sleep": null, "Hibernate": null})", false, "expected value"},
    {R"("turn_off": 2)", false, "expected value"},
    {R"("days": [true, false, true])", false, "invalid length 3, expected an array of length 7"},
    {R"("days": [true, true, true, true, true, true, true, true])", false, "trailing characters"},
    {R"("days": null)", false, "invalid type: null, expected an array of length 7"},
    {R"("start_at": [8, 30])", false, "invalid length 2, expected a tuple of size 3"},
    {R"("start_at": [8, 30, 0])", true, ""},
    {R"("start_at": [25, 99, 99])", true, ""},
    {R"("start_at": [8, 30, 256])", false, "invalid value: integer `256`, expected u8"},
    {R"("start_at": [8, 30, 0, 1])", false, "trailing characters"},
    {R"("stop_at": null)", true, ""},
    {R"("retries": null)", true, ""},
    {R"("retries": "3")", false, "invalid type: string \"3\", expected u32"},
    {R"("once": [2025, 13, 40])", true, ""},
    {R"("once": [2025, -1, 1])", false, "invalid value: integer `-1`, expected u32"},
    {R"("open_when_done": null, "hang_up": true)", true, ""},
    {R"("wake": true, "wake": true)", false, "duplicate field `wake`"},
    {R"("Wake": 5)", true, ""},
};

TEST(ScheduleRead, MembersTable) {
    for (const ScheduleCase& c : kScheduleCases) {
        auto r = read(with_schedule(c.member));
        EXPECT_EQ(r.has_value(), c.reads) << c.member;
        // error() may be called only on a refused result; a wrong outcome has already been
        // reported by the check above.
        if (!r && !c.reads) {
            EXPECT_EQ(r.error().message, c.error) << c.member;
            EXPECT_TRUE(r.error().at.has_value()) << c.member;
        }
    }
}

// Both effective functions give no value for something off the clock or calendar. The date check
// knows month lengths and leap years: 29 February exists in 2024 but not in 2023, and April has no
// 31st.
TEST(ScheduleRead, ValuesAreKeptAsReadAndClampedForTheScheduler) {
    auto r = read(
        with_schedule(R"("start_at": [25, 99, 99], "once": [2025, 13, 40], "turn_off": {"Sleep": null})"));
    ASSERT_TRUE(r.has_value());
    const Schedule& s = r->front().schedule;
    EXPECT_EQ(s.start_at, (model::TimeOfDay{25, 99, 99}));
    EXPECT_EQ(s.once, (model::Date{2025, 13, 40}));
    EXPECT_EQ(s.turn_off, model::TurnOff::Sleep);
    EXPECT_FALSE(model::effective_time(s.start_at));
    EXPECT_FALSE(model::effective_date(s.once));
    EXPECT_EQ(model::effective_time(model::TimeOfDay{23, 59, 59}), (model::TimeOfDay{23, 59, 59}));
    EXPECT_TRUE(model::effective_date(model::Date{2024, 2, 29}));
    EXPECT_FALSE(model::effective_date(model::Date{2023, 2, 29}));
    EXPECT_FALSE(model::effective_date(model::Date{2024, 4, 31}));
}

// Two elements set start_on_startup and start_at, and days keeps its default. A schedule has
// twelve positions, so the final 1, the thirteenth element, is refused.
TEST(ScheduleRead, ArrayFormTakesDefaultsForMissingTrailingMembers) {
    auto v = json::parse(R"([true, [8, 0, 0]])");
    auto s = model::read_schedule(*v);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->start_on_startup);
    EXPECT_EQ(s->start_at, (model::TimeOfDay{8, 0, 0}));
    EXPECT_EQ(s->days, Schedule{}.days);
    auto thirteen = json::parse(
        "[false, null, [true,true,true,true,true,true,true], null, null, null, null, false, "
        "false, null, false, false, 1]");
    auto t = model::read_schedule(*thirteen);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().message, "trailing characters");
}

TEST(QueueWrite, RoundTripsAndMatchesGoldenFile) {
    Queue q;
    q.name = "Nightly";
    q.files_at_once = 2;
    q.items = {3, 1};
    q.schedule.start_at = model::TimeOfDay{23, 30, 0};
    q.schedule.days = {false, true, true, true, true, true, false};
    q.schedule.retries = 5;
    // The year is signed, unlike the month and day, so -1 has to survive the round trip.
    q.schedule.once = model::Date{-1, 2, 3};
    q.schedule.turn_off = model::TurnOff::Hibernate;
    std::vector<Queue> queues = {q, Queue{"Sync", 1, {}, true, {}}};
    auto text = model::queue_list_to_text(queues);
    ASSERT_TRUE(text.has_value());
    // Binary mode leaves line endings as stored, since the comparison is byte for byte. If the
    // file can't be opened, expected stays empty and the check fails.
    std::ifstream in(std::filesystem::path(KZO_SOURCE_DIR) / "model/tests/golden/queues.json",
                     std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(*text, expected.str());
    auto back = read(*text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, queues);
}

}  // namespace
