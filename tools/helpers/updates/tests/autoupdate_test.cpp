/*
 * Runs the helper checks against a temporary tools folder that holds one recorded yt-dlp copy and
 * a context without release sources. A check that is allowed to start therefore ends in an error,
 * and one that is held back gives an outcome, which is how the tests tell the two apart. What a
 * check stored is read back from updates.json. The HelperJobs tests need no runtime and look at
 * the process-wide job list alone.
 */
#include "tools/helpers/updates/autoupdate.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/tests/one_thread_runtime.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/helpers/updates/recheck.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;

// A fixed clock value makes the stored times exact, so the tests can compare them for equality.
constexpr std::int64_t kNow = 1'800'000'000;

// Each test starts with version 2025.01.15 of yt-dlp in use and no updates.json, so its state
// begins with the defaults.
class AutoUpdateTest : public test::OneThreadRuntime {
  protected:
    AutoUpdateTest() {
        const fs::path dir = tools_.path() / "yt-dlp" / "2025.01.15";
        fs::create_directories(dir / "_internal");
        std::ofstream(dir / "yt-dlp_linux") << "x";
        EXPECT_TRUE(
            place_new_version(tools_.path() / "yt-dlp", Installed{"2025.01.15", dir / "yt-dlp_linux"}));
    }
    // No release source: every check that gets as far as the network fails at once.
    UpdateContext context(std::int64_t now) {
        UpdateContext c;
        c.runtime = runtime_;
        c.tools = tools_.path();
        c.options = tools_download_options();
        c.now = now;
        return c;
    }
    std::expected<UpdateOutcome, InstallError> check(UpdateMode mode, std::int64_t now) {
        auto out = with_runtime([&](platform::Runtime& runtime) {
            UpdateContext c = context(now);
            return runtime.run_on_this_thread(update_helper(c, ToolKind::YtDlp, mode));
        });
        // An empty result from with_runtime is folded into a default InstallError, so callers have
        // a single expected to look at.
        return out ? std::move(*out) : std::unexpected(InstallError{});
    }
    void set_state(const std::function<void(UpdateState&)>& change) {
        change_update_state(tools_.path(), change);
    }
    // Read from disk on each call, so it shows what the check saved and not a copy held by the
    // test.
    ToolState state() { return tool_state(read_update_state(tools_.path()), ToolKind::YtDlp); }

    testing::TempDir tools_{"tools"};
};

TEST_F(AutoUpdateTest, ClaimRules) {
    struct Case {
        const char* what;
        bool auto_on;
        std::optional<std::int64_t> next;
        UpdateMode mode;
        bool due;
    };
    // The clock row has a next of 21601 s ahead, one second over six hours. A time that far off
    // counts as due, or a clock set back would hold up the checks until it caught up.
    const Case cases[] = {
        {"never checked", true, std::nullopt, UpdateMode::Automatic, true},
        {"next has come", true, kNow, UpdateMode::Automatic, true},
        {"next ahead", true, kNow + 100, UpdateMode::Automatic, false},
        {"next beyond an interval (clock set back)", true, kNow + 21601, UpdateMode::Automatic, true},
        {"switched off", false, std::nullopt, UpdateMode::Automatic, false},
        {"asked for, switched off", false, kNow + 100, UpdateMode::Requested, true},
        {"after a failure", true, kNow + 100, UpdateMode::AfterFailure, true},
    };
    for (const Case& c : cases) {
        set_state([&](UpdateState& s) {
            s.auto_updates = c.auto_on;
            // A due row leaves next, failed and perhaps healed behind, so each row starts from an
            // empty entry.
            s.tools["yt-dlp"] = ToolState{};
            s.tools["yt-dlp"].next = c.next;
        });
        auto got = check(c.mode, kNow);
        // A due check ends in an error here, so being due shows as anything other than a NotDue
        // outcome.
        const bool not_due = got && got->kind == UpdateKind::NotDue;
        EXPECT_EQ(!not_due, c.due) << c.what;
        if (c.due) {
            // The failure leaves the claim standing: next stays at 1'800'003'600, and an automatic
            // check before then is not due.
            EXPECT_EQ(state().next, kNow + 3600) << c.what;  // claimed for at most an hour
            ASSERT_FALSE(got) << c.what;                     // no release source: the check fails
            EXPECT_EQ(state().failed, fmt_install_error(got.error())) << c.what;
        }
        // The time is stored although the check failed, so a failing re-check counts towards the
        // 600 s wait too.
        EXPECT_EQ(state().healed.has_value(), c.mode == UpdateMode::AfterFailure) << c.what;
    }
}

TEST_F(AutoUpdateTest, NotOursWithoutAnOwnCopy) {
    // The version folder and its program stay. Without this record they no longer count as the
    // program's own copy, even for a requested check.
    fs::remove(tools_.path() / "yt-dlp" / "current.json");
    auto got = check(UpdateMode::Requested, kNow);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, UpdateKind::NotOurs);
    // No entry at all means that the check stopped before it claimed a time.
    EXPECT_TRUE(read_update_state(tools_.path()).tools.empty());
}

TEST_F(AutoUpdateTest, RecheckWaits600SecondsAfterTheLastOne) {
    struct Case {
        std::int64_t since;
        bool updates;
    };
    // The two sides of the limit: 599 < 600 gives NoNewerCopy without an update, while 600 is no
    // longer below it, so the update runs and fails.
    for (const Case& c : {Case{599, false}, Case{600, true}}) {
        set_state([&](UpdateState& s) {
            s.tools["yt-dlp"] = ToolState{};
            s.tools["yt-dlp"].healed = kNow - c.since;
        });
        auto got = with_runtime([&](platform::Runtime& runtime) {
            UpdateContext ctx = context(kNow);
            return runtime.run_on_this_thread(recheck_helper(ctx, ToolKind::YtDlp, "2025.01.15"));
        });
        ASSERT_TRUE(got);
        EXPECT_EQ(std::holds_alternative<RecheckFailed>(*got), c.updates) << c.since;
        EXPECT_EQ(std::holds_alternative<NoNewerCopy>(*got), !c.updates) << c.since;
        // A check that ran moves the time to kNow, and a refused one keeps the old time, so
        // repeated requests don't prolong the wait.
        EXPECT_EQ(state().healed, c.updates ? kNow : kNow - c.since) << c.since;
    }
}

TEST_F(AutoUpdateTest, RecheckGivesANewerStagedCopyAtOnce) {
    const fs::path dir = tools_.path() / "yt-dlp" / "2025.02.01";
    fs::create_directories(dir);
    std::ofstream(dir / "yt-dlp_linux") << "x";
    // Only the staged record is written; current.json still names 2025.01.15, so the newer version
    // can come from nowhere else.
    std::ofstream(tools_.path() / "yt-dlp" / "staged.json")
        << *serialize_installed(Installed{"2025.02.01", dir / "yt-dlp_linux"});
    auto got = with_runtime([&](platform::Runtime& runtime) {
        UpdateContext ctx = context(kNow);
        return runtime.run_on_this_thread(recheck_helper(ctx, ToolKind::YtDlp, "2025.01.15"));
    });
    ASSERT_TRUE(got);
    ASSERT_TRUE(std::holds_alternative<Installed>(*got));
    EXPECT_EQ(std::get<Installed>(*got).version, "2025.02.01");
    EXPECT_FALSE(state().healed);  // nothing was checked
}

TEST(HelperJobs, OneJobPerHelperAndToolsFolderAtATime) {
    testing::TempDir a("tools-a"), b("tools-b");
    // Counted from here, as other tests in this process may have moved the counter already.
    const std::uint64_t before = helper_changes();
    std::optional<HelperJob> first = begin_helper_job(a.path(), ToolKind::YtDlp);
    ASSERT_TRUE(first);
    EXPECT_EQ(helper_changes(), before + 1);
    // The same folder written another way is the same folder.
    EXPECT_FALSE(begin_helper_job(a.path() / "." / "", ToolKind::YtDlp));
    // The job returned here is a temporary that ends with the statement, so it blocks nothing
    // further down.
    EXPECT_TRUE(begin_helper_job(a.path(), ToolKind::Ffmpeg));
    EXPECT_TRUE(begin_helper_job(b.path(), ToolKind::YtDlp));
    first.reset();
    EXPECT_TRUE(begin_helper_job(a.path(), ToolKind::YtDlp));
    // Three jobs began and ended, and the refused one changed nothing.
    EXPECT_EQ(helper_changes(), before + 8);
}

TEST(HelperJobs, AnyoneMayFollowARunningJobsProgress) {
    testing::TempDir tools("tools");
    EXPECT_EQ(helper_job_progress(tools.path(), ToolKind::YtDlp), nullptr);
    std::shared_ptr<HelperProgress> seen;
    {
        std::optional<HelperJob> job = begin_helper_job(tools.path(), ToolKind::YtDlp);
        ASSERT_TRUE(job);
        seen = helper_job_progress(tools.path(), ToolKind::YtDlp);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->written.load(), 0u);
        EXPECT_EQ(seen->total.load(), 0u);
        EXPECT_EQ(helper_job_progress(tools.path(), ToolKind::Ffmpeg), nullptr);
        // What the installer writes into the job's progress is what the window reads.
        job->progress().total.store(1000);
        job->progress().written.store(426);
        EXPECT_EQ(seen->written.load(), 426u);
    }
    // The job ended with the block above and left the list, while the shared pointer keeps its
    // progress alive.
    EXPECT_EQ(helper_job_progress(tools.path(), ToolKind::YtDlp), nullptr);
    EXPECT_EQ(seen->total.load(), 1000u);  // a window still holding it shows the last values
}

TEST_F(AutoUpdateTest, AHelperWithARunningJobIsRefusedAsBusy) {
    // The test holds the job itself, which stands in for a check running elsewhere in the process.
    std::optional<HelperJob> running = begin_helper_job(tools_.path(), ToolKind::YtDlp);
    ASSERT_TRUE(running);
    auto checked = check(UpdateMode::Requested, kNow);
    ASSERT_TRUE(checked);
    // Busy comes back in two forms: an ordinary outcome from a check, but an error from an
    // install, which has no copy to give.
    EXPECT_EQ(checked->kind, UpdateKind::Busy);
    auto installed = with_runtime([&](platform::Runtime& runtime) {
        UpdateContext c = context(kNow);
        return runtime.run_on_this_thread(install_own_copy(c, ToolKind::YtDlp));
    });
    ASSERT_TRUE(installed);
    ASSERT_FALSE(*installed);
    EXPECT_EQ(installed->error().kind, InstallKind::Busy);
    EXPECT_FALSE(state().failed);  // a busy check is not a failed one
    running.reset();
    checked = check(UpdateMode::Requested, kNow);
    ASSERT_FALSE(checked);  // now it runs, and fails for want of a release source
    EXPECT_EQ(state().failed, fmt_install_error(checked.error()));
}

TEST_F(AutoUpdateTest, InstallingTheOwnCopyPassesOverAChosenGalleryDlThatIsTooOld) {
    const fs::path mine = tools_.path() / "mine" / "gallery-dl";
    fs::create_directories(mine.parent_path());
    std::ofstream(mine) << "x";
    // 1.20.0 is the oldest version accepted here, and 1.19.9 lies just below it.
    for (const char* version : {"1.19.9", "1.20.0"}) {
        Programs programs;
        programs.gallery_dl = InstalledText{version, mine.string()};
        ASSERT_TRUE(write_programs(tools_.path(), programs));
        auto installed = with_runtime([&](platform::Runtime& runtime) {
            UpdateContext c = context(kNow);
            return runtime.run_on_this_thread(install_own_copy(c, ToolKind::GalleryDl));
        });
        ASSERT_TRUE(installed) << version;
        if (std::string_view(version) == "1.20.0") {
            ASSERT_TRUE(*installed);
            EXPECT_EQ((*installed)->exe, mine);  // a usable choice is the user's to keep
            continue;
        }
        // Too old to be run: the own copy is installed (here it fails for want of a release source)
        // instead of the choice being given back as if it were one.
        ASSERT_FALSE(*installed);
        // Busy would mean that the install was never tried, so the failure has to be of another
        // kind.
        EXPECT_NE(installed->error().kind, InstallKind::Busy);
    }
}

}  // namespace
}  // namespace kzo::tools
