/*
 * Runs the helper programs' jobs (installing, updating, going back, choosing a program, checking a
 * gallery page) on temporary folders and a test release server, and checks what each one leaves
 * behind. A test first publishes releases and reads their addresses into `sources`, because the
 * context builders copy them as they are at the call. A task then runs to its end on the fixture's
 * runtime and puts its result into a shared ResultSlot, which the test reads. Failures travel as
 * values and turn into text when one is shown, so that text depends on the language active at that
 * moment. The last suite needs no fixture: it registers a running job itself and reads the
 * progress texts.
 */
#include "app/core/helpers/jobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "i18n/active_language.hpp"
#include "json/record.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/release_world.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/tests/one_thread_runtime.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using tools::Installed;
using tools::ToolKind;

// The text the window shows of a job's failure; empty for a job that did its work.
std::string failure_of(const JobDone& done) {
    return done ? std::string() : helper_failure_text(done.error());
}

// Gives each test an empty tools folder, a second folder for scripts, and the inherited one-thread
// runtime on which on_runtime runs a task to its end.
class HelperJobsTest : public tools::test::OneThreadRuntime {
  protected:
    // An own copy of a helper at a version; `previous` makes the one before it.
    void own(ToolKind kind, const std::string& version) {
        // Lays out an own copy as folder/version/prog and records it as the current one. The file
        // is a placeholder that cannot run, which is enough for tests that go by the records. Two
        // calls with rising versions leave the first as the version to go back to.
        const fs::path folder = tools.path() / tools::tool_folder_name(kind);
        const fs::path dir = folder / version;
        fs::create_directories(dir / "_internal");
        std::ofstream(dir / "prog") << "x";
        ASSERT_TRUE(tools::place_new_version(folder, Installed{version, dir / "prog"}));
    }
    // The updates and the installs take different context types with the same four values. The
    // runtime is passed as a pointer and belongs to the fixture; the sources are copied, so later
    // changes to them do not reach a context already built.
    tools::UpdateContext update_context() {
        tools::UpdateContext c;
        c.runtime = runtime_;
        c.tools = tools.path();
        c.options = tools::tools_download_options();
        c.sources = sources;
        return c;
    }
    tools::InstallContext install_context() {
        tools::InstallContext c;
        c.runtime = runtime_;
        c.tools = tools.path();
        c.options = tools::tools_download_options();
        c.sources = sources;
        return c;
    }
    asio::awaitable<JobDone> update_now(std::vector<ToolKind> kinds, int* wakes) {
        // The slot calls this function each time the task wakes the window. The counter belongs to
        // the caller and must outlive the task.
        auto slot = std::make_shared<ResultSlot<JobDone>>([wakes] { ++*wakes; });
        co_await update_helpers_now_task(update_context(), std::move(kinds), slot);
        co_return *slot->get();
    }
    fs::path script(const std::string& name, const std::string& version, const std::string& line = {}) {
        const fs::path file = work.path() / name;
        // Writes a shell script that poses as a helper at the given version; `line` gives its
        // answer where a program needs a form of its own, as ffmpeg does. It has to be executable,
        // since choosing a program runs it.
        std::ofstream(file) << kzo::testing::fake_helper_script(version, work.path() / (name + ".ran"), line);
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }

    kzo::testing::TempDir tools{"tools"};
    kzo::testing::TempDir work{"work"};
    tools::ReleaseSources sources;  // none: a check that reaches the network fails at once
};

// The first-run setup keeps the problem and its advice apart; the helpers window's install gives the
// problem alone. Both leave a verified own copy when the release is sound.
TEST_F(HelperJobsTest, SetupAndOwnCopyInstallsAgainstTheReleaseWorld) {
    // One release of each sort: yt-dlp is sound, gallery-dl was altered after signing, and Node.js
    // is there just as 21.7.0, an odd-numbered line that never becomes LTS.
    kzo::testing::ReleaseWorld world;
    world.publish_ytdlp("2025.03.01");
    world.publish_gallery("1.30.2", kzo::testing::ReleaseFaults::changed());
    world.publish_node({"21.7.0"});
    auto text = platform::read_file_at_most(world.write_sources(), 1 << 20);
    ASSERT_TRUE(text);
    sources = *json::read_text<tools::ReleaseSources>(*text);
    // Awaits the task, then reads its slot, which is filled by the time the task ends. The failure
    // is split into problem and advice here, while English is active.
    auto setup = [&](ToolKind kind) -> asio::awaitable<std::expected<void, Problem>> {
        auto slot = std::make_shared<ResultSlot<std::expected<void, InstallFailure>>>();
        co_await setup_install_task(update_context(), kind, slot);
        const std::expected<void, InstallFailure> done = *slot->get();
        if (done) co_return std::expected<void, Problem>();
        co_return std::unexpected(install_failure_problem(done.error()));
    };
    auto own_copy = [&](ToolKind kind) -> asio::awaitable<JobDone> {
        auto slot = std::make_shared<ResultSlot<JobDone>>();
        co_await install_own_copy_task(update_context(), kind, slot);
        co_return *slot->get();
    };

    auto ytdlp = on_runtime(setup(ToolKind::YtDlp));
    EXPECT_TRUE(ytdlp);
    ASSERT_TRUE(tools::managed_program(tools.path(), ToolKind::YtDlp));
    EXPECT_EQ(tools::managed_program(tools.path(), ToolKind::YtDlp)->version, "2025.03.01");

    auto gallery = on_runtime(setup(ToolKind::GalleryDl));
    ASSERT_FALSE(gallery);
    EXPECT_EQ(gallery.error().problem, "the downloaded program doesn't match its signed checksum");
    EXPECT_EQ(
        gallery.error().advice,
        std::optional<std::string>(
            "Try again later, or download gallery-dl yourself and choose it in Helpers \u2192 Use another "
            "program."));
    // The refused download must not leave a version folder behind, or a later look-up could take
    // it for an installed copy.
    EXPECT_FALSE(fs::exists(tools.path() / "gallery-dl" / "1.30.2"));

    auto node = on_runtime(own_copy(ToolKind::JsRuntime));
    ASSERT_FALSE(node);
    // The same kind of failure through the helpers window's install carries no advice, and no own
    // copy is recorded.
    EXPECT_EQ(failure_of(node), "the release has no \u2066Node.js LTS build linux-x64\u2069");
    EXPECT_FALSE(tools::managed_program(tools.path(), ToolKind::JsRuntime));
}

// The gallery window's install gives back the user's chosen gallery-dl only when it can be run: one older
// than 1.20.0 is passed over for the own copy (here it fails for want of a release source).
TEST_F(HelperJobsTest, TheGalleryWindowsInstallPassesOverAChosenGalleryDlThatIsTooOld) {
    // The file is no real program. The install has to go by the version in the record, which lets
    // the two rounds differ in that version alone.
    const fs::path mine = work.path() / "mine" / "gallery-dl";
    fs::create_directories(mine.parent_path());
    std::ofstream(mine) << "x";
    using Done = std::expected<Installed, InstallFailure>;
    auto install = [&]() -> asio::awaitable<Done> {
        auto slot = std::make_shared<ResultSlot<Done>>();
        co_await install_gallery_dl_task(install_context(), slot);
        co_return *slot->get();
    };
    for (const char* version : {"1.19.9", "1.20.0"}) {
        // Written straight into the record, because choose_program refuses 1.19.9 and would leave
        // nothing to pass over.
        tools::Programs programs;
        programs.gallery_dl = tools::InstalledText{version, mine.string()};
        ASSERT_TRUE(tools::write_programs(tools.path(), programs));
        const Done done = on_runtime(install());
        // Compared as string_view: two const char pointers would compare addresses and not text.
        if (std::string_view(version) == "1.20.0") {
            ASSERT_TRUE(done) << version;
            EXPECT_EQ(done->exe, mine);
        } else {
            EXPECT_FALSE(done) << version;
        }
    }
}

// An install's failure stays a value until a window shows it: made while English is active, its words are
// those of the language active when it is shown.
TEST_F(HelperJobsTest, AnInstallFailureIsWordedInTheLanguageOfTheFrameThatShowsIt) {
    kzo::testing::ReleaseWorld world;
    world.publish_ytdlp("2025.03.01", kzo::testing::ReleaseFaults::changed());
    world.publish_gallery("1.30.2", kzo::testing::ReleaseFaults::changed());
    auto text = platform::read_file_at_most(world.write_sources(), 1 << 20);
    ASSERT_TRUE(text);
    sources = *json::read_text<tools::ReleaseSources>(*text);
    using Done = std::expected<Installed, InstallFailure>;
    // The three lambdas below cover the three ways to install from a window. Each hands back the
    // InstallFailure itself, unworded, so that the test decides in which language it is put into
    // words.
    auto dialog = [&](DialogInstall kind) -> asio::awaitable<Done> {
        auto slot = std::make_shared<ResultSlot<Done>>();
        co_await install_helpers_task(kind, install_context(), slot);
        co_return *slot->get();
    };
    auto gallery = [&]() -> asio::awaitable<Done> {
        auto slot = std::make_shared<ResultSlot<Done>>();
        co_await install_gallery_dl_task(install_context(), slot);
        co_return *slot->get();
    };
    auto setup = [&](ToolKind kind) -> asio::awaitable<std::expected<void, InstallFailure>> {
        auto slot = std::make_shared<ResultSlot<std::expected<void, InstallFailure>>>();
        co_await setup_install_task(update_context(), kind, slot);
        co_return *slot->get();
    };
    // One message holds problem and advice joined by ". ", as the video and gallery windows show
    // them. The set-up gets them apart, and the " | " in the next lambda makes that split visible
    // in the comparison.
    auto message = [](const InstallFailure& f) { return install_failure_message(f); };
    auto problem = [](const InstallFailure& f) {
        const Problem p = install_failure_problem(f);
        return p.problem + " | " + p.advice.value_or("");
    };
    const std::string mismatch = "das heruntergeladene Programm passt nicht zu seiner signierten Prüfsumme";
    const std::string advice =
        "Versuchen Sie es später noch einmal oder laden Sie {} selbst herunter und wählen Sie es unter "
        "Hilfsprogramme \u2192 Anderes Programm verwenden aus.";
    // Puts the helper's name in place of the two characters {}. It works on a copy, so the pattern
    // stays whole for the next name.
    auto advising = [&](const std::string& name) {
        std::string out = advice;
        return out.replace(out.find("{}"), 2, name);
    };
    struct Case {
        const char* install;
        // Held as a function so that the install runs inside the loop, while English is active,
        // and not as the table is built.
        std::function<InstallFailure()> made;
        std::function<std::string(const InstallFailure&)> shown;
        std::string german;
    };
    const Case cases[] = {
        {"the video window's", [&] { return on_runtime(dialog(DialogInstall::YtDlp)).error(); }, message,
         mismatch + ". " + advising("yt-dlp")},
        {"the gallery window's", [&] { return on_runtime(gallery()).error(); }, message,
         mismatch + ". " + advising("gallery-dl")},
        {"the first-run setup's", [&] { return on_runtime(setup(ToolKind::GalleryDl)).error(); }, problem,
         mismatch + " | " + advising("gallery-dl")},
    };
    for (const Case& c : cases) {
        // The order is the point: the failure is made in English, worded in German, and English is
        // set again before the comparison, so a mismatch cannot leave German active for later
        // tests.
        const InstallFailure failure = c.made();
        i18n::apply_language_choice("de");
        const std::string shown = c.shown(failure);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(shown, c.german) << c.install;
    }
}

// With no release sources each check fails at once. ffmpeg and gallery-dl have no own copy and are
// passed over without a failure, so the first one comes from yt-dlp, and node's later failure is
// dropped.
TEST_F(HelperJobsTest, UpdateNowKeepsOnlyTheFirstFailureByShortName) {
    own(ToolKind::YtDlp, "2025.01.15");
    own(ToolKind::JsRuntime, "22.1.0");
    int wakes = 0;
    JobDone all = on_runtime(
        update_now({ToolKind::Ffmpeg, ToolKind::YtDlp, ToolKind::GalleryDl, ToolKind::JsRuntime}, &wakes));
    ASSERT_FALSE(all);
    EXPECT_TRUE(failure_of(all).starts_with("yt-dlp: ")) << failure_of(all);
    // Four helpers were asked for, and each wakes the window once, also those passed over. The
    // result makes it five.
    EXPECT_EQ(wakes, 5);  // after each helper, and the result
    JobDone node = on_runtime(update_now({ToolKind::JsRuntime}, &wakes));
    ASSERT_FALSE(node);
    EXPECT_TRUE(failure_of(node).starts_with("node: ")) << failure_of(node);
    // Nothing asked for has an own copy, so there is nothing to update, and that counts as
    // success.
    JobDone none = on_runtime(update_now({ToolKind::Ffmpeg, ToolKind::GalleryDl}, &wakes));
    EXPECT_TRUE(none);
}

TEST_F(HelperJobsTest, InstallsFromTheReleaseWorldAndPrefersAChosenProgram) {
    kzo::testing::ReleaseWorld world;
    world.publish_ytdlp("2025.03.01");
    auto text = platform::read_file_at_most(world.write_sources(), 1 << 20);
    ASSERT_TRUE(text);
    sources = *json::read_text<tools::ReleaseSources>(*text);
    // Words the failure on the way out, so that a failed assertion can print it.
    auto run = [&](DialogInstall kind) -> asio::awaitable<std::expected<Installed, std::string>> {
        auto slot = std::make_shared<ResultSlot<std::expected<Installed, InstallFailure>>>();
        co_await install_helpers_task(kind, install_context(), slot);
        const std::expected<Installed, InstallFailure> done = *slot->get();
        if (done) co_return *done;
        co_return std::unexpected(install_failure_message(done.error()));
    };
    auto ytdlp = on_runtime(run(DialogInstall::YtDlp));
    ASSERT_TRUE(ytdlp) << ytdlp.error();
    EXPECT_EQ(ytdlp->version, "2025.03.01");
    EXPECT_TRUE(fs::exists(ytdlp->exe));
    EXPECT_EQ(tools::managed_program(tools.path(), ToolKind::YtDlp)->version, "2025.03.01");

    // ffmpeg tells its version within a longer line, so the script prints one in that form for
    // choose_program to read.
    const fs::path mine = script("ffmpeg", "6.0", "ffmpeg version 6.0 Copyright (c) the authors");
    ASSERT_TRUE(choose_program(tools.path(), ToolKind::Ffmpeg, mine));
    // The number of requests so far. If it is the same after the install, the chosen ffmpeg was
    // handed back without a look at the release server.
    const std::size_t before = world.server().requests().size();
    auto ffmpeg = on_runtime(run(DialogInstall::Ffmpeg));
    ASSERT_TRUE(ffmpeg) << ffmpeg.error();
    EXPECT_EQ(ffmpeg->exe, mine);
    EXPECT_EQ(world.server().requests().size(), before);  // nothing was asked
}

TEST_F(HelperJobsTest, GoingBackSkipsTheLeftVersionUntilANewerOne) {
    kzo::testing::ReleaseWorld world;
    auto text = platform::read_file_at_most(world.write_sources(), 1 << 20);
    sources = *json::read_text<tools::ReleaseSources>(*text);
    // Going back is refused twice, for different reasons: first there is no own copy at all, then
    // there is one but nothing older beside it. With 2025.02.01 placed on top it can succeed.
    EXPECT_EQ(failure_of(rollback_helper(tools.path(), ToolKind::YtDlp)), "there is no yt-dlp of KZO's own");
    own(ToolKind::YtDlp, "2025.01.15");
    EXPECT_EQ(failure_of(rollback_helper(tools.path(), ToolKind::YtDlp)),
              "there is no earlier version to go back to");
    own(ToolKind::YtDlp, "2025.02.01");
    EXPECT_EQ(helpers_state(tools.path()).own[0].previous->version, "2025.01.15");
    // Kept in an optional so that the capture can end in mid-test: the records are taken first,
    // then reset() stops it before the later steps log lines of their own.
    std::optional<log::Capture> logs(std::in_place);
    ASSERT_TRUE(rollback_helper(tools.path(), ToolKind::YtDlp));
    // The step is logged once, where the record of it is written.
    const std::vector<log::Capture::Record> lines = logs->records();
    logs.reset();
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [](const log::Capture::Record& r) {
                                        return r.target == "kzo_tools::autoupdate" &&
                                               r.message == "yt-dlp going back from 2025.02.01";
                                    }),
              1);
    EXPECT_EQ(tools::read_current(tools.path() / "yt-dlp")->version, "2025.01.15");
    // Going back also notes the version it left. The automatic update reads this note further
    // down.
    EXPECT_EQ(tools::tool_state(tools::read_update_state(tools.path()), ToolKind::YtDlp).skip, "2025.02.01");
    // The version left is not offered as going back: it is newer.
    EXPECT_FALSE(helpers_state(tools.path()).own[0].previous);

    // The automatic update, a day apart: it honours the skip (a request by the user does not).
    std::int64_t now = tools::read_unix_time();
    // Each call moves the clock on by 86400 seconds, one day, so the second check is due again and
    // is not held back as too soon after the first.
    auto check = [&]() -> asio::awaitable<std::expected<tools::UpdateOutcome, tools::InstallError>> {
        auto c = update_context();
        c.now = now;
        now += 86400;
        co_return co_await tools::update_helper(c, ToolKind::YtDlp, tools::UpdateMode::Automatic);
    };
    // The newest release is the very version that was left, so it is skipped. Once 2025.03.01 is
    // out the skip no longer fits, and the update goes through.
    world.publish_ytdlp("2025.02.01");
    auto skipped = on_runtime(check());
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->kind, tools::UpdateKind::Skipped);
    world.publish_ytdlp("2025.03.01");
    auto updated = on_runtime(check());
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->kind, tools::UpdateKind::Updated);
    EXPECT_EQ(tools::read_current(tools.path() / "yt-dlp")->version, "2025.03.01");
}

TEST_F(HelperJobsTest, ChoosingProgramsAndRuntimes) {
    struct Case {
        ToolKind kind;
        std::string name;
        std::string version;
        std::optional<std::string> failure;
    };
    // 1.20.0 is the lowest gallery-dl allowed and must pass, while 1.19.9 just misses it. The old
    // yt-dlp shows that no such limit stops a 2020 version there.
    const Case cases[] = {
        {ToolKind::GalleryDl, "gallery-dl", "1.19.9",
         "gallery-dl 1.19.9 is too old: KZO needs 1.20.0 or newer"},
        {ToolKind::GalleryDl, "gallery-dl", "1.20.0", std::nullopt},
        {ToolKind::YtDlp, "yt-dlp", "2020.01.01", std::nullopt},
    };
    for (const Case& c : cases) {
        // The two gallery-dl rounds write the same file, so the second replaces the first and its
        // version is read anew.
        JobDone got = choose_program(tools.path(), c.kind, script(c.name, c.version));
        if (c.failure) {
            ASSERT_FALSE(got) << c.version;
            EXPECT_EQ(failure_of(got), *c.failure);
        } else {
            EXPECT_TRUE(got) << c.version << ": " << failure_of(got);
        }
    }
    const tools::Programs programs = tools::read_programs(tools.path());
    ASSERT_TRUE(programs.gallery_dl);
    EXPECT_EQ(programs.gallery_dl->version, "1.20.0");
    EXPECT_EQ(programs.ytdlp->version, "2020.01.01");

    // The file name decides which runtime is meant, whatever its case: python3 matches none, so
    // the message lists them all. NODE and quickjs-ng are recognised, but the script's answer
    // doesn't bear the name out, and the message names that one runtime.
    EXPECT_EQ(failure_of(choose_js_runtime(tools.path(), script("python3", "3.11"))),
              "this program isn't Node.js, Deno, Bun or QuickJS");
    EXPECT_EQ(failure_of(choose_js_runtime(tools.path(), script("NODE", "22.0.0"))),
              "this program isn't Node.js");
    EXPECT_EQ(failure_of(choose_js_runtime(tools.path(), script("quickjs-ng", "1"))),
              "this program isn't QuickJS");
    // None of the refused choices may leave a record.
    EXPECT_FALSE(tools::read_programs(tools.path()).js_runtime);
}

// The gallery page's check runs on the owner's thread: once the owner has joined (as at shutdown) the
// page's answer is in its slot, whether gallery-dl can read the page or not.
TEST_F(HelperJobsTest, TheGalleryCheckIsJoinedByItsOwnerWithItsAnswer) {
    struct Case {
        const char* what;
        const char* answer;  // the script's lines for the check
        bool readable;
    } cases[] = {
        {"a page it reads", "exit 0", true},
        {"a page it cannot read", "echo 'Unsupported URL: https://example.org/a' >&2; exit 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path program = work.path() / "gallery-dl";
        // Answers --version at once; any other call sleeps 0.3 seconds before it gives the case's
        // answer. The check is thus still running when its owner goes, and the join is really put
        // to the test.
        std::ofstream(program)
            << "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 1.28.0; exit 0; fi\nsleep 0.3\n"
            << c.answer << "\n";
        fs::permissions(program, fs::perms::owner_all);
        auto slot = std::make_shared<GalleryCheckSlot>();
        {
            // The inner block ends the owner's life while the check runs; its destructor waits for
            // the thread. The slot lives outside and is shared, so the answer can be read
            // afterwards.
            OwnedThreads threads;
            start_gallery_check(threads, "https://example.org/a", program, slot);
            EXPECT_EQ(threads.kept(), 1u);
        }
        ASSERT_TRUE(slot->get()) << "the answer is in before the owner is gone";
        // Three layers are opened in turn: whether an answer is in, whether the check itself
        // worked, and whether the page can be read. An unsupported page is an answer of false, not
        // a failure.
        ASSERT_TRUE(*slot->get()) << gallery_check_failure_text(slot->get()->error());
        EXPECT_EQ(**slot->get(), c.readable);
    }
}

TEST_F(HelperJobsTest, SlotsWakeTheWindowOncePerResult) {
    int wakes = 0;
    auto slot = std::make_shared<ResultSlot<JobDone>>([&] { ++wakes; });
    // Declared after the counter and the slot, so its thread is joined before the counter that the
    // wake function writes to goes away.
    OwnedThreads threads;
    start_rollback_helper(threads, tools.path(), ToolKind::Ffmpeg, slot);
    // Looks every 10 ms, up to 200 times, so it gives up after about two seconds.
    for (int i = 0; i < 200 && !slot->get(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(slot->get());
    // There is no own ffmpeg, so going back fails. A failure is a result too and wakes the window
    // just as a success would.
    EXPECT_FALSE(*slot->get());
    EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace kzo::app

namespace kzo::app {
namespace {

// The windows read a job's progress whoever started it: here a job the test begins, as the automatic
// updater would.
TEST(HelperJobProgress, TheWindowsTextsFollowARunningJob) {
    testing::TempDir tools("tools");
    const std::optional<fs::path> folder = tools.path();
    EXPECT_FALSE(any_install_running(folder));
    EXPECT_EQ(update_progress_line(folder, ToolKind::Ffmpeg), std::nullopt);
    // This line has a text even with no job running, as the window that asks has just started an
    // install. The update line is empty in that case.
    EXPECT_EQ(own_copy_progress(folder, ToolKind::Ffmpeg), "Downloading KZO's own copy...");
    {
        // The job counts as running for as long as this object lives, so the end of the block ends
        // it, and the checks after the block find nothing.
        std::optional<tools::HelperJob> job = tools::begin_helper_job(tools.path(), ToolKind::Ffmpeg);
        ASSERT_TRUE(job);
        EXPECT_TRUE(any_install_running(folder));
        // Jobs are looked up by tools folder: without one none is found, although one is running.
        EXPECT_FALSE(any_install_running(std::nullopt));
        // The size is not known yet.
        EXPECT_EQ(update_progress_line(folder, ToolKind::Ffmpeg), "Checking for updates...");
        EXPECT_EQ(own_copy_progress(folder, ToolKind::Ffmpeg), "Downloading KZO's own copy...");
        // With a size known the texts gain a percentage: 426 of 1000 is 42.6, shown rounded as
        // 43%. While the total is still zero there is nothing to divide by, and the text goes
        // without a number.
        job->progress().total.store(1000);
        job->progress().written.store(426);
        EXPECT_EQ(update_progress_line(folder, ToolKind::Ffmpeg), "Downloading the update... 43%");
        EXPECT_EQ(own_copy_progress(folder, ToolKind::Ffmpeg), "Downloading KZO's own copy... 43%");
        // Progress belongs to one helper in one folder, so the yt-dlp row stays empty while ffmpeg
        // downloads.
        EXPECT_EQ(update_progress_line(folder, ToolKind::YtDlp), std::nullopt);
        EXPECT_EQ(update_progress_line(std::nullopt, ToolKind::Ffmpeg), std::nullopt);
    }
    EXPECT_FALSE(any_install_running(folder));
    EXPECT_EQ(update_progress_line(folder, ToolKind::Ffmpeg), std::nullopt);
}

}  // namespace
}  // namespace kzo::app
