// The helper programs window without a window: the rows' facts and texts from a scan, the update line's
// rules (three days of "Updated to"), the jobs it starts against real files and the release world, and the
// switch's write waiting for a lock another process holds.

#include "app/core/helpers/helpers_window_state.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <system_error>

#include "app/core/helpers/helpers_window_jobs.hpp"
#include "i18n/active_language.hpp"
#include "json/record.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/eventually.hpp"
#include "testing/release_world.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using tools::Installed;
using tools::ToolKind;

// A fixed clock for the row facts: the record times below are offsets from it, so an age such as
// 259200 seconds comes out the same on each run.
constexpr std::int64_t kNow = 1'800'000'000;

// Builds a window state as if a scan had just ended, with no thread and no files: the folder need
// not exist, since the row facts are worked out from the scan's values. The generation stamp is
// the current change count, the same figure the job tests hand to collect_helpers_work.
HelpersWindowState scanned(HelpersState scan) {
    HelpersWindowState s;
    s.view.tools_folder = fs::path("/nowhere/tools");
    s.view.scan = std::move(scan);
    s.view.scanned_at_generation = tools::helper_changes();
    return s;
}

// Puts one record in twice: as the yt-dlp in use and as the own copy at index 0. The row tests
// need both, since a scan with just the first one filled reads as the system's program.
HelpersState own_ytdlp(std::string version) {
    HelpersState scan;
    scan.ytdlp = Installed{version, "/t/yt-dlp/" + version + "/yt-dlp"};
    scan.own[0].installed = scan.ytdlp;
    return scan;
}

// Each case starts from an own copy at 2025.03.01 and changes one thing. The order the cases pin
// down: a staged version first, then a recent "Updated to", then a failed check, then a newer
// release, and "Up to date" when none of these applies.
TEST(HelperUpdateStatus, FollowsTheRulesInOrder) {
    struct Case {
        std::string name;
        std::function<void(HelpersState&)> change;
        std::optional<std::string> shown;
    };
    // Returns a change to run later on a case's scan. It captures by copy because the returned
    // function outlives this call's arguments. The update state is keyed by the tool's folder
    // name, "yt-dlp", not by its ToolKind.
    auto record = [](std::string to, std::int64_t at, std::optional<std::string> latest = {},
                     std::optional<std::string> failed = {}) {
        return [=](HelpersState& s) {
            tools::ToolState& t = s.updates.tools["yt-dlp"];
            t.updated = tools::Updated{"2025.01.01", to, at};
            t.latest = latest;
            t.failed = failed;
        };
    };
    // Three days are 3 x 86400 = 259200 seconds. At 259199 the update still counts as recent and
    // hides the newer 2025.04.01; at 259200 it no longer does. A record for a version other than
    // the installed one, or with a time ahead of the clock, is not shown as "Updated to" either.
    const std::vector<Case> cases{
        {"no own copy", [](HelpersState& s) { s.own[0].installed.reset(); }, std::nullopt},
        {"never checked", [](HelpersState&) {}, std::nullopt},
        {"updated 259199 s ago", record("2025.03.01", kNow - 259199, "2025.04.01"), "Updated to 2025.03.01"},
        {"updated 259200 s ago", record("2025.03.01", kNow - 259200, "2025.03.01"), "Up to date"},
        {"259200 s, newer known", record("2025.03.01", kNow - 259200, "2025.04.01"),
         "Version 2025.04.01 available"},
        {"259200 s, failed check", record("2025.03.01", kNow - 259200, "2025.04.01", "no network"),
         "Couldn't check for updates: KZO tries again later"},
        {"updated to another version", record("2025.02.01", kNow - 10, "2025.03.01"), "Up to date"},
        {"recorded after the clock", record("2025.03.01", kNow + 10, "2025.03.01"), "Up to date"},
        {"staged beats a newer release",
         [&](HelpersState& s) {
             // Applied at once to lay down a ten-second-old update and a newer release,
             // 2025.05.01. The staged 2025.04.01 has to win over both.
             record("2025.03.01", kNow - 10, "2025.05.01")(s);
             s.own[0].staged = Installed{"2025.04.01", "/t/x"};
         },
         "Version 2025.04.01 is ready: used once its downloads end"},
    };
    for (const Case& c : cases) {
        HelpersState scan = own_ytdlp("2025.03.01");
        c.change(scan);
        EXPECT_EQ(helper_update_status(scanned(std::move(scan)), ToolKind::YtDlp, kNow), c.shown) << c.name;
    }
}

// The row's kind comes from comparing the program in use with the chosen and own entries of the
// scan. The own copy has no update line here because no check was ever recorded, while chosen and
// system programs say that the user updates them.
TEST(HelperRowFacts, StatusAndUpdateLineByWhatTheRowRuns) {
    struct Case {
        std::string name;
        HelpersState scan;
        RowProgram program;
        std::string status;
        std::optional<std::string> update;
    };
    HelpersState chosen;
    chosen.ytdlp = Installed{"2025.02.02", "/home/me/yt-dlp"};
    chosen.chosen[0] = chosen.ytdlp;
    // The word "system" stands in the version field for a program whose version was not read, so
    // the expected status gives the path without a version in brackets.
    HelpersState system;
    system.ytdlp = Installed{"system", "/usr/bin/yt-dlp"};
    // The escapes are Unicode direction isolates: U+2066 and U+2068 open one, U+2069 closes it.
    // They keep paths and versions in order inside right-to-left text, and although invisible they
    // are part of the compared strings.
    const std::vector<Case> cases{
        {"missing", HelpersState{}, RowProgram::Missing, "Not installed yet", std::nullopt},
        {"chosen", chosen, RowProgram::UsersOwn,
         "Your own program: \u2066/home/me/yt-dlp\u2069 (\u20682025.02.02\u2069)", "Updated by you"},
        {"system", system, RowProgram::Systems, "Your system's: \u2066/usr/bin/yt-dlp\u2069",
         "Updated by you"},
        {"own copy", own_ytdlp("2025.03.01"), RowProgram::OwnCopy,
         "Kivo Download Manager's own copy, version 2025.03.01", std::nullopt},
    };
    for (const Case& c : cases) {
        const HelperRowFacts facts = helper_row_facts(scanned(c.scan), ToolKind::YtDlp, kNow);
        EXPECT_EQ(facts.program, c.program) << c.name;
        EXPECT_EQ(facts.status, c.status) << c.name;
        EXPECT_EQ(facts.update, c.update) << c.name;
        EXPECT_FALSE(facts.busy) << c.name;
    }
    // The choice at 1.19.9 is below the minimum of 1.20.0, so the program in use is the system's.
    // The row still speaks of the refused choice and why, or the user would not learn that it was
    // passed over.
    HelpersState old;
    old.gallery_dl = Installed{"system", "/usr/bin/gallery-dl"};
    old.chosen[2] = Installed{"1.19.9", "/home/me/gallery-dl"};
    HelpersWindowState s = scanned(old);
    EXPECT_EQ(helper_row_facts(s, ToolKind::GalleryDl, kNow).status,
              "Your own program (1.19.9) is too old: KZO needs 1.20.0 or newer");
    // A slot that nothing fills keeps the job running for as long as the state lives. The row
    // being picked for changes its text, and the yt-dlp row merely turns busy.
    s.pick_job = {ToolKind::GalleryDl, std::make_shared<ResultSlot<JobDone>>()};
    const HelperRowFacts checking = helper_row_facts(s, ToolKind::GalleryDl, kNow);
    EXPECT_EQ(checking.status, "Checking the program...");
    EXPECT_TRUE(helper_row_facts(s, ToolKind::YtDlp, kNow).busy);  // every row waits for any job
}

// The runtime row joins the program's status and its update text with a middle dot in one line.
// The test also checks kinds_to_update, which goes by what KZO installed itself and not by whether
// a newer release is known.
TEST(RuntimeRowFacts, OwnNodeSystemsAndAnEarlierDeno) {
    HelpersState own = own_ytdlp("2025.03.01");
    own.runtime = tools::FoundProgram{"/t/node/22.11.0/bin/node", "22.11.0", tools::RuntimeOrigin::Own,
                                      tools::RuntimeKind::Node};
    // Index 3 is the JavaScript runtime's place among the own copies, while its update state lies
    // under "node". Both have to be set for the line to offer 22.12.0.
    own.own[3].installed = Installed{"22.11.0", "/t/node/22.11.0/bin/node"};
    own.updates.tools["node"].latest = "22.12.0";
    HelpersWindowState s = scanned(own);
    EXPECT_EQ(runtime_row_facts(s, kNow).program, RuntimeRow::OwnNode);
    EXPECT_EQ(runtime_row_facts(s, kNow).status,
              "Node.js 22.11.0, Kivo Download Manager's own copy \u00b7 Version 22.12.0 available");
    // yt-dlp is listed although nothing is recorded about a newer version of it: having an own
    // copy is enough.
    EXPECT_EQ(kinds_to_update(s), (std::vector<ToolKind>{ToolKind::YtDlp, ToolKind::JsRuntime}));

    // An own runtime that is Deno counts as an earlier one. It is still listed for an update, even
    // though the own copies in the scan hold no Node.js.
    HelpersState deno;
    deno.runtime =
        tools::FoundProgram{"/t/deno/deno", "2.3.1", tools::RuntimeOrigin::Own, tools::RuntimeKind::Deno};
    s = scanned(deno);
    EXPECT_EQ(runtime_row_facts(s, kNow).program, RuntimeRow::OwnEarlier);
    EXPECT_EQ(kinds_to_update(s), std::vector<ToolKind>{ToolKind::JsRuntime});

    // No version was read, so the status leaves it out. A system runtime is not KZO's to update,
    // hence the empty list.
    HelpersState system;
    system.runtime = tools::FoundProgram{"/usr/bin/node", std::nullopt, tools::RuntimeOrigin::System,
                                         tools::RuntimeKind::Node};
    s = scanned(system);
    EXPECT_EQ(runtime_row_facts(s, kNow).status,
              "\u2068Node.js\u2069, your system's, nothing to download: \u2066/usr/bin/node\u2069");
    EXPECT_TRUE(kinds_to_update(s).empty());
    EXPECT_EQ(runtime_row_facts(scanned({}), kNow).status, "Not installed yet");
}

// The message line's text as a frame drawn now would show it.
std::optional<std::string> shown(const HelpersWindowState& s) {
    return s.failure ? std::optional(helper_failure_text(*s.failure)) : std::nullopt;
}

// Waits for the job's slot as the window's frames would, a pass at a time.
void settle(HelpersWindowState& s) {
    ASSERT_TRUE(kzo::testing::eventually([&] {
        (void)collect_helpers_work(s, tools::helper_changes());
        // The switch's job is asked for apart from the busy check. Waiting for the probe as well
        // means that the row facts read after settle come from a finished scan and not from one
        // still under way.
        return !helpers_busy(s) && !s.auto_job && !s.view.probe;
    }));
}

class HelpersWindowJobs : public ::testing::Test {
  protected:
    // Built anew for each job, with the sources as they are at that moment. A test that installs
    // must therefore fill in `sources` before it calls this; left empty, there is no release to
    // fetch.
    tools::UpdateContext context() {
        tools::UpdateContext c;
        c.runtime = &runtime;
        c.tools = tools.path();
        c.options = tools::tools_download_options();
        c.sources = sources;
        return c;
    }
    HelpersWindowState window() { return new_helpers_window(tools.path(), tools::helper_changes()); }

    kzo::testing::TempDir tools{"tools"};
    tools::ReleaseSources sources;
    platform::Runtime runtime{"jobs-rt", 1};
    OwnedThreads threads;  // joined first, before the runtime and the folder go
};

TEST_F(HelpersWindowJobs, GalleryDlsOwnCopyInstallsAndTheRowShowsIt) {
    kzo::testing::ReleaseWorld world;
    world.publish_gallery("1.30.2");
    auto text = platform::read_file_at_most(world.write_sources(), 1 << 20);
    ASSERT_TRUE(text);
    // The release world writes its addresses as JSON, read here with a limit of 1 MiB (1 << 20).
    // This must come before context(), which copies the sources.
    sources = *json::read_text<tools::ReleaseSources>(*text);
    HelpersWindowState s = window();
    // The state and the job share one slot. It goes into the state first, so that
    // collect_helpers_work finds the result there whenever the job's thread puts it.
    s.install_job = {ToolKind::GalleryDl, std::make_shared<ResultSlot<JobDone>>()};
    start_helpers_job(threads, context(), HelpersJob::of(HelpersJob::Kind::Install, {ToolKind::GalleryDl}),
                      s.install_job.slot);
    settle(s);
    EXPECT_EQ(shown(s), std::nullopt);
    EXPECT_EQ(helper_row_facts(s, ToolKind::GalleryDl, kNow).status,
              "Kivo Download Manager's own copy, version 1.30.2");
    EXPECT_EQ(kinds_to_update(s), std::vector<ToolKind>{ToolKind::GalleryDl});
}

TEST_F(HelpersWindowJobs, AChosenProgramShowsAsOwnAndDroppingItGoesBack) {
    // The program lies beside the tools folder, not in it, so it cannot pass for an own copy. The
    // temporary folder's name makes it unique, and since that folder's cleanup does not reach it,
    // the test removes it at the end.
    const fs::path program = tools.path() / ".." / (tools.path().filename().string() + "-yt-dlp");
    std::ofstream(program) << "#!/bin/sh\necho 2024.12.24\n";
    fs::permissions(program, fs::perms::owner_all);
    HelpersWindowState s = window();
    s.pick_job = {ToolKind::YtDlp, std::make_shared<ResultSlot<JobDone>>()};
    start_helpers_job(threads, context(),
                      HelpersJob::of(HelpersJob::Kind::Choose, {ToolKind::YtDlp}, program), s.pick_job.slot);
    settle(s);
    ASSERT_EQ(shown(s), std::nullopt);
    HelperRowFacts facts = helper_row_facts(s, ToolKind::YtDlp, kNow);
    EXPECT_EQ(facts.program, RowProgram::UsersOwn);
    EXPECT_TRUE(facts.status.starts_with("Your own program: ")) << facts.status;

    // The first job's slot was taken by settle, so the second job gets a fresh one.
    s.pick_job = {ToolKind::YtDlp, std::make_shared<ResultSlot<JobDone>>()};
    start_helpers_job(threads, context(), HelpersJob::of(HelpersJob::Kind::DropChoice, {ToolKind::YtDlp}),
                      s.pick_job.slot);
    settle(s);
    EXPECT_FALSE(tools::read_programs(tools.path()).ytdlp);
    // Not tied to one kind: after the choice is dropped the row shows the system's yt-dlp if this
    // machine has one, and "missing" if not.
    EXPECT_NE(helper_row_facts(s, ToolKind::YtDlp, kNow).program, RowProgram::UsersOwn);
    fs::remove(program);
}

TEST_F(HelpersWindowJobs, AJobWithoutAToolsFolderEndsAtOnceWithWhy) {
    HelpersWindowState s;
    s.update_job = std::make_shared<ResultSlot<JobDone>>();
    start_helpers_job(threads, std::nullopt, HelpersJob::of(HelpersJob::Kind::Updates, {ToolKind::YtDlp}),
                      s.update_job);
    // Checked without waiting: with no context the job fills its slot before start_helpers_job
    // returns, and no thread is needed to report the failure.
    ASSERT_TRUE(s.update_job->get());
    (void)collect_helpers_work(s, tools::helper_changes());
    EXPECT_FALSE(s.update_job);
    EXPECT_EQ(shown(s), "The job couldn't start: no folder for the helper programs");
}

// A job's failure stays a value in the state: its text is in the language of the frame that shows it,
// whatever the language was as the window took it.
TEST_F(HelpersWindowJobs, AFailureIsWordedInTheLanguageOfTheFrameThatShowsIt) {
    // The system's own words for the error are not translated, so both expected texts end with the
    // same message and differ in the sentence before it.
    const std::error_code eagain = std::make_error_code(std::errc::resource_unavailable_try_again);
    struct Case {
        std::string what;
        std::function<void(const HelperJobSlot&)> fail;
        std::string english, german;
    };
    const std::vector<Case> cases{
        {"no tools folder",
         [&](const HelperJobSlot& slot) {
             start_helpers_job(threads, std::nullopt,
                               HelpersJob::of(HelpersJob::Kind::Updates, {ToolKind::YtDlp}), slot);
         },
         "The job couldn't start: no folder for the helper programs",
         "Der Auftrag konnte nicht starten: no folder for the helper programs"},
        {"no thread given",
         [&](const HelperJobSlot& slot) {
             // Puts the failure into the slot by hand, as a job would whose thread could not be
             // started.
             slot->put(std::unexpected(HelperFailure(platform::ThreadStartFailure{eagain})));
         },
         "The job couldn't start: " + eagain.message(),
         "Der Auftrag konnte nicht starten: " + eagain.message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelpersWindowState s;
        s.update_job = std::make_shared<ResultSlot<JobDone>>();
        c.fail(s.update_job);
        ASSERT_TRUE(s.update_job->get());
        // German is active while the window takes the failure, yet the text below must be English.
        // It would come out German if the words were fixed at that moment.
        i18n::apply_language_choice("de");
        (void)collect_helpers_work(s, tools::helper_changes());
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(shown(s), c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(shown(s), c.german);
        // The active language is shared by the whole process, so it goes back to English before
        // the next case and before other tests that compare English texts.
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

TEST_F(HelpersWindowJobs, TheSwitchWaitsForAHeldLockWhileFramesGoOn) {
    ASSERT_TRUE(platform::create_private_folder(tools.path() / ".locks"));
    const fs::path lock = tools.path() / ".locks" / "updates";
    // The child writes this file after it has the lock. Without waiting for it the job could take
    // the lock first, and the test would prove nothing.
    const fs::path ready = tools.path() / "held";
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The second process: holds the lock until it is ended.
        const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        // _exit ends the child without running destructors, so its copy of the fixture does not
        // delete the temporary folder that the parent still uses.
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        std::ofstream(ready) << "held";
        pause();
        _exit(0);
    }
    ASSERT_TRUE(kzo::testing::eventually([&] { return fs::exists(ready); }));
    HelpersWindowState s = window();
    ASSERT_TRUE(auto_updates_shown(s));
    s.auto_job = std::make_shared<ResultSlot<JobDone>>();
    start_helpers_job(threads, context(), HelpersJob::of(HelpersJob::Kind::AutoSwitch, {}, {}, false),
                      s.auto_job);
    // Each pass stands for a drawn frame. While the lock is held the job stays pending and the box
    // keeps the saved value, on, and does not run ahead to the wanted one.
    for (int frame = 0; frame < 20; ++frame) {
        (void)collect_helpers_work(s, tools::helper_changes());  // the window goes on drawing
        EXPECT_TRUE(s.auto_job) << "written through a held lock";
        EXPECT_TRUE(auto_updates_shown(s));
    }
    // SIGTERM ends the child in its pause, and the kernel drops the lock as the file is closed.
    // After waitpid the child is gone for certain, so the waiting job can go on.
    kill(holder, SIGTERM);
    waitpid(holder, nullptr, 0);
    settle(s);
    EXPECT_EQ(shown(s), std::nullopt);
    EXPECT_FALSE(tools::read_update_state(tools.path()).auto_updates);
    EXPECT_FALSE(auto_updates_shown(s));  // the box shows what was saved
}

TEST_F(HelpersWindowJobs, AFailedSwitchSaveShowsInTheMessageLine) {
    // A folder that is not empty stands where the update state's file belongs, so the save cannot
    // replace it and fails. The box then stays on, since nothing was written.
    fs::create_directories(tools.path() / "updates.json" / "in-the-way");
    HelpersWindowState s = window();
    s.auto_job = std::make_shared<ResultSlot<JobDone>>();
    start_helpers_job(threads, context(), HelpersJob::of(HelpersJob::Kind::AutoSwitch, {}, {}, false),
                      s.auto_job);
    settle(s);
    ASSERT_TRUE(shown(s));
    EXPECT_TRUE(shown(s)->starts_with("The automatic updates switch wasn't saved: ")) << *shown(s);
    EXPECT_TRUE(auto_updates_shown(s));
}

}  // namespace
}  // namespace kzo::app
