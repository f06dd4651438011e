/*
 * Drives the update schedule through simulated time and checks which passes start a helper or
 * program check. The fixture builds a core on a fake clock and puts recording callbacks into the
 * fake update port, so a started check does no work of its own. A test moves the clock, runs one
 * pass, then looks at the recorded runs, the stored time and the frame asked for. It ends a run by
 * hand, by clearing the job's running flag or filling in the check's result. The last test leaves
 * the fixture aside and reads the switches from real environment variables.
 */
#include "app/core/intake/upkeep/update_schedule.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/tests/core_fixture.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using testing::CoreFixture;
using testing::empty_store;

// Whole seconds since the epoch by the same conversion the schedule uses, so the result compares
// exactly with the stored update_checked.
std::int64_t epoch_seconds(const platform::Clock& clock) {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
}

struct ScheduleCore : ::testing::Test, CoreFixture {
    // Declared before the core, which keeps a pointer to it: members are destroyed in reverse
    // order, so the clock outlives the core.
    platform::FakeClock clock;
    std::unique_ptr<AppCore> core;
    std::optional<std::filesystem::path> tools = std::filesystem::path("/opt/tools");
    std::vector<std::shared_ptr<HelperUpdateJob>> helper_runs;
    std::vector<std::shared_ptr<ProgramCheck>> program_runs;

    ScheduleCore() { make(empty_store()); }
    // The first-run questions are settled unless a test opens them again.
    void make(model::LoadedList store) {
        store.settings.language_asked = true;
        store.settings.helpers_asked = true;
        BuildOptions o = options();
        o.clock = &clock;
        core = build(std::move(store), std::move(o));
        // Setting the environment here keeps the first pass from reading the process's own
        // variables, which would make the results depend on how the tests are run.
        core->intake.update_schedule.env = UpdateEnv{};
        testing::FakeUpdatePort& updates = testing::fake_updates(core->ports);
        updates.on.helper_tools_folder = [this] { return tools; };
        updates.on.start_helper_updates = [this](const std::filesystem::path&, const model::Settings&,
                                                 std::shared_ptr<HelperUpdateJob> job) {
            // This is the schedule's own job object, so a test that stores false in running ends
            // the check as the schedule sees it.
            helper_runs.push_back(job);
        };
        updates.on.start_program_check = [this](const model::Settings&) {
            program_runs.push_back(std::make_shared<ProgramCheck>());
            return program_runs.back();
        };
    }
    void pass(bool headless = false) {
        // Cleared first, so that frame_after afterwards holds just what this pass asked for.
        core->tick.frame_after.reset();
        schedule_update_checks(core->intake.update_schedule, core->command_context().reach,
                               core->command_context().settings, *core->clock, core->ports, core->tick,
                               headless);
    }
    void at(std::chrono::steady_clock::duration since_start, bool headless = false) {
        // Times count from the schedule's creation, not from the previous call: at(4s) and then
        // at(5s) moves one second. The tests of stored times also rely on system_now moving along
        // with the steady clock.
        clock.set_steady(core->intake.update_schedule.created + since_start);
        pass(headless);
    }
};

TEST_F(ScheduleCore, HelperCheckFiveSecondsAfterStartThenEveryFifteenMinutesNeverTwoAtOnce) {
    // With the program's check off, the frame asked for below can come from the helper check
    // alone.
    change_settings(*core, [&](model::Settings& s) { s.update_check = false; });
    at(5s);
    EXPECT_TRUE(helper_runs.empty());  // exactly 5 seconds is not more than 5
    EXPECT_EQ(core->tick.frame_after, std::chrono::steady_clock::duration::zero());
    at(5s + 1ms);
    ASSERT_EQ(helper_runs.size(), 1u);
    EXPECT_TRUE(helper_runs[0]->running.load());

    at(5s + 1ms + 600s);
    EXPECT_EQ(core->tick.frame_after, std::chrono::steady_clock::duration(300s));  // wakes when it is due

    // A check that runs past 15 minutes delays the next one until it has ended.
    at(5s + 1ms + 901s);
    // The start time stays at 5.001 s while the job runs, so the wait is long over here and the
    // running flag alone holds the next check back. It starts on the first pass after the flag
    // falls.
    at(5s + 1ms + 2000s);
    EXPECT_EQ(helper_runs.size(), 1u);
    helper_runs[0]->running.store(false);
    at(5s + 1ms + 2001s);
    EXPECT_EQ(helper_runs.size(), 2u);
}

TEST_F(ScheduleCore, HelperCheckWithoutAToolsFolderIsTriedOnTheNextPass) {
    tools.reset();
    at(6s);
    EXPECT_TRUE(helper_runs.empty());
    tools = "/opt/tools";
    // A pass without a folder leaves no start time behind. Had it done so, this pass 100 ms later
    // would have to wait 15 minutes.
    at(6s + 100ms);
    EXPECT_EQ(helper_runs.size(), 1u);
}

TEST_F(ScheduleCore, TestRunsCheckOnlyWhatTheirSwitchesAllow) {
    struct Case {
        // The flags stand in the order test_run, helper_updates, update_feed; the last two count
        // only when the first is set.
        UpdateEnv env;
        bool helper;
        bool program;
    };
    const std::vector<Case> cases = {
        {{false, false, false}, true, true},
        {{true, false, false}, false, false},
        {{true, true, false}, true, false},
        {{true, false, true}, false, true},
    };
    for (const Case& c : cases) {
        // Each case needs a new core, since the start times left by the case before would hold its
        // checks back.
        make(empty_store());
        core->intake.update_schedule.env = c.env;
        helper_runs.clear();
        program_runs.clear();
        at(1h);
        EXPECT_EQ(!helper_runs.empty(), c.helper)
            << c.env.test_run << c.env.helper_updates << c.env.update_feed;
        EXPECT_EQ(!program_runs.empty(), c.program)
            << c.env.test_run << c.env.helper_updates << c.env.update_feed;
    }
}

TEST_F(ScheduleCore, FirstProgramCheckFiveSecondsAfterStartAndStoredForTheNextStart) {
    const std::uint64_t revision = core->list_revision();
    at(4s);
    EXPECT_TRUE(program_runs.empty());
    ASSERT_TRUE(core->tick.frame_after);
    // At 4 s both checks have 5 s - 4 s = 1 s left to wait.
    EXPECT_LE(*core->tick.frame_after,
              std::chrono::steady_clock::duration(5s));  // an idle window wakes for it
    // The program's check starts at exactly 5 seconds, while the helpers' check needs more than 5.
    at(5s);
    ASSERT_EQ(program_runs.size(), 1u);
    EXPECT_EQ(core->settings->update_checked, epoch_seconds(clock));
    EXPECT_NE(core->list_revision(), revision);

    // Never two at once, and the next only a day later.
    at(1h);
    EXPECT_EQ(program_runs.size(), 1u);
    {
        std::lock_guard lock(program_runs[0]->mutex);
        // Fills the result under the check's mutex, as the schedule reads it; the next pass takes
        // it and frees the place for another check.
        program_runs[0]->result.emplace(UpToDate{});
    }
    at(2h);
    EXPECT_EQ(core->intake.update_schedule.program_check, nullptr);
    EXPECT_FALSE(core->intake.update_schedule.window_shown);  // nothing newer: nothing shown
    // The day counts from the start of the check at 5 s, not from its answer at 2 h: 86399 seconds
    // have passed here, and 86400 on the next pass.
    at(5s + 24h - 1s);
    EXPECT_EQ(program_runs.size(), 1u);
    at(5s + 24h);
    EXPECT_EQ(program_runs.size(), 2u);
}

TEST_F(ScheduleCore, ProgramCheckWaitsUntilTheFirstRunQuestionsAreSettled) {
    struct Case {
        bool language_asked;
        bool helpers_asked;
    };
    // The three cases with at least one question open; either one alone must hold the check back.
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
        make(empty_store());
        program_runs.clear();
        change_settings(*core, [&](model::Settings& s) {
            s.language_asked = c.language_asked;
            s.helpers_asked = c.helpers_asked;
        });
        at(1h);
        EXPECT_TRUE(program_runs.empty()) << c.language_asked << c.helpers_asked;
        // A pass that starts no check must store no time, or the first check would come a day
        // late.
        EXPECT_EQ(core->settings->update_checked, 0);
        // The setup's last answer lets the check run on the next pass.
        change_settings(*core, [](model::Settings& s) { s.language_asked = s.helpers_asked = true; });
        at(1h + 1s);
        EXPECT_EQ(program_runs.size(), 1u) << c.language_asked << c.helpers_asked;
    }
}

TEST_F(ScheduleCore, StoredCheckTwentyThreeHoursOldWaitsUntilItIsADayOld) {
    model::LoadedList store = empty_store();
    // Put into the store before the core is built, because the schedule takes its last check from
    // the loaded settings. 23 hours are 82800 seconds, so 3600 are left until the day is full.
    store.settings.update_checked = epoch_seconds(clock) - 23 * 3600;
    make(std::move(store));
    // Past the 5 second delay, but a stored time replaces that rule, so nothing starts here.
    at(10s);
    at(1h - 1s);
    EXPECT_TRUE(program_runs.empty());
    at(1h);
    EXPECT_EQ(program_runs.size(), 1u);
}

TEST_F(ScheduleCore, NewerVersionIsLoggedAndFillsTheUpdateWindow) {
    // Has to exist before the pass that takes the result, as that pass writes the log line.
    log::Capture capture;
    at(6s);
    ASSERT_EQ(program_runs.size(), 1u);
    at(7s);
    EXPECT_FALSE(core->intake.update_schedule.window_shown);  // no result yet
    {
        std::lock_guard lock(program_runs[0]->mutex);
        program_runs[0]->result.emplace(ProgramRelease{"1.2.0", "", "Faster starts.", "", {}});
    }
    at(8s);
    EXPECT_TRUE(core->intake.update_schedule.window_shown);
    ASSERT_TRUE(core->intake.update_schedule.window_content);
    EXPECT_EQ(core->intake.update_schedule.window_content->version, "1.2.0");
    EXPECT_EQ(core->intake.update_schedule.program_check, nullptr);
    EXPECT_NE(capture.text().find("update available: 1.2.0"), std::string::npos);

    // Emptying the content is how the schedule learns of the closing; its next pass lowers
    // window_shown.
    core->intake.update_schedule.window_content.reset();  // the window was closed
    at(9s);
    EXPECT_FALSE(core->intake.update_schedule.window_shown);
}

TEST_F(ScheduleCore, HeadlessChecksHelpersButNeverTheProgram) {
    // After an hour both checks would be due, so the missing program run comes from headless
    // alone.
    at(1h, true);
    EXPECT_EQ(helper_runs.size(), 1u);
    EXPECT_TRUE(program_runs.empty());
    EXPECT_EQ(core->settings->update_checked, 0);
}

TEST(UpdateEnvFromProcess, ReadsTheTestSwitches) {
    struct Case {
        const char* active;
        const char* helpers;
        const char* feed;
        UpdateEnv env;
    };
    // The helper switch needs exactly "1": neither "1 " with its trailing space nor "true" turns
    // it on.
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, {false, false, false}},
        {"", "1", "", {true, true, true}},  // present, even empty, counts for the test mark and the feed
        {"1", "1 ", "http://127.0.0.1:1/feed", {true, false, true}},
        {"1", "true", nullptr, {true, false, false}},
    };
    // A null value removes the variable, which differs from setting it to an empty string. The
    // last argument of setenv replaces what the case before left.
    auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        put("KZO_TEST_ACTIVE", c.active);
        put("KZO_HELPER_UPDATES", c.helpers);
        put("KZO_UPDATE_FEED", c.feed);
        UpdateEnv env = update_env_from_process();
        EXPECT_EQ(env.test_run, c.env.test_run);
        EXPECT_EQ(env.helper_updates, c.env.helper_updates) << (c.helpers ? c.helpers : "(unset)");
        EXPECT_EQ(env.update_feed, c.env.update_feed);
    }
    // The variables belong to the whole process, so the last case's values would otherwise reach
    // tests that run later.
    for (const char* name : {"KZO_TEST_ACTIVE", "KZO_HELPER_UPDATES", "KZO_UPDATE_FEED"}) unsetenv(name);
}

}  // namespace
}  // namespace kzo::app
