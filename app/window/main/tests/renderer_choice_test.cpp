// The renderer choice's records, plans and marker files in a data folder of the test's own.

#include "app/window/main/renderer_choice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "app/core/view/desktop/lost_device.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/diagnostics/disk_watch.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::window {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

// The files of the window's earlier build read as the shared records: kind, reason, counts.
TEST(RendererRecord, EarlierWindowFilesStillRead) {
    const app::RendererFailure r = app::read_failure_text(
        RendererKind::OpenGl, "NoFirstFrame\ndrew nothing\nwhen=1800000000\ntries=3\nadapter=llvmpipe\n", 7);
    EXPECT_EQ(r.kind, app::FailureKind::NoFirstFrame);
    EXPECT_EQ(r.reason, "drew nothing");
    EXPECT_EQ(r.when, 1'800'000'000u);
    EXPECT_EQ(r.tries, 3u);
    EXPECT_EQ(r.adapter, "llvmpipe");
}

// The log's words for a record: when it failed, on what, and from when it is tried again.
TEST(RendererRecord, DescribedWithItsDateAndItsRetry) {
    struct Case {
        std::string name;
        app::RendererFailure record;
        std::int64_t now;
        std::string text;
    };
    app::RendererFailure base;
    base.reason = "drew nothing";
    base.when = static_cast<std::uint64_t>(kNow);
    base.kind = app::FailureKind::NoFirstFrame;
    app::RendererFailure named = base;
    named.adapter = "Radeon";
    named.driver = "24.0";
    named.drivers = "amdgpu";
    named.tries = 3;
    named.login = true;
    app::RendererFailure old = base;
    old.kind = app::FailureKind::TooOld;
    app::RendererFailure old_named = old;
    old_named.drivers = "i915";
    app::RendererFailure busy = base;
    busy.login = true;
    app::RendererFailure drew = base;
    drew.drew = static_cast<std::uint64_t>(kNow);
    const std::vector<Case> cases = {
        {"waiting", base, kNow, "drew nothing (on 2027-01-15; tried again from 2027-01-22)"},
        {"adapter, login, tries and drivers", named, kNow,
         "drew nothing (on 2027-01-15, Radeon, driver 24.0, just after the session started, 3 starts in a "
         "row; "
         "tried again from 2027-02-12, or after a driver update)"},
        {"time up", base, kNow + kPassedOverSeconds,
         "drew nothing (on 2027-01-15; tried again at the next start)"},
        {"drew", drew, kNow, "drew nothing (on 2027-01-15; tried again at the next start)"},
        {"too old", old, kNow + 10 * kPassedOverSeconds,
         "drew nothing (on 2027-01-15; tried again when chosen in View \u2192 Draw with)"},
        {"too old with drivers", old_named, kNow,
         "drew nothing (on 2027-01-15; tried again after a driver update)"},
        {"a busy login's", busy, kNow,
         "drew nothing (on 2027-01-15, just after the session started; tried again at the next start)"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe_failure(c.record, c.now), c.text) << c.name;
    EXPECT_EQ(failure_date(0), "1970-01-01");
    EXPECT_EQ(failure_date(86'399), "1970-01-01");
    EXPECT_EQ(failure_date(18'446'744'073'709'551'615u), "18446744073709551615");
}

// The wait doubles with every failed retry, up to its cap; a failure without an adapter waits longer.
TEST(RendererRecord, WaitDoublesWithEachFailedRetryUpToItsCap) {
    using K = app::FailureKind;
    constexpr std::uint64_t kDay = 86'400;
    struct Case {
        K kind;
        std::uint32_t tries;
        std::uint64_t days;
    };
    const std::vector<Case> cases = {
        {K::NoFirstFrame, 0, 7},       {K::NoFirstFrame, 1, 7},  {K::EndedEarly, 2, 14},
        {K::LostTwice, 4, 56},         {K::NoFirstFrame, 5, 90}, {K::NoFirstFrame, 4'000'000'000u, 90},
        {K::NoAdapter, 1, 30},         {K::Other, 3, 120},       {K::FrozeInDriver, 4, 180},
        {K::CrashedInDriver, 99, 180},
    };
    for (const Case& c : cases) {
        app::RendererFailure f;
        f.kind = c.kind;
        f.tries = c.tries;
        EXPECT_EQ(passed_over_seconds(f), c.days * kDay) << static_cast<int>(c.kind) << " " << c.tries;
    }
}

// A clock set back more than a day since the failure tries the renderer again.
TEST(RendererRecord, AClockSetBackADayTriesItAgain) {
    app::RendererFailure f;
    f.reason = "drew nothing";
    f.kind = app::FailureKind::NoFirstFrame;
    f.when = static_cast<std::uint64_t>(kNow);
    EXPECT_EQ(describe_failure(f, kNow - 3600), "drew nothing (on 2027-01-15; tried again from 2027-01-22)");
    EXPECT_EQ(describe_failure(f, kNow - 86'401),
              "drew nothing (on 2027-01-15; tried again at the next start)");
}

// The context's version from GL_VERSION, a test's stand-in for it, and what counts as too old.
TEST(RendererGlVersion, ReadStoodInAndTooOld) {
    EXPECT_EQ(gl_version_of("4.5 (Core Profile) Mesa 22.3.6"), (GlVersion{4, 5, false}));
    EXPECT_EQ(gl_version_of("OpenGL ES 2.0 Mesa 22.3.6"), (GlVersion{2, 0, true}));
    EXPECT_EQ(gl_version_of("2.1 Mesa 22.3.6"), (GlVersion{2, 1, false}));
    EXPECT_EQ(gl_version_of("Mesa"), std::nullopt);
    struct Case {
        std::string value;
        std::optional<GlVersion> version;
    };
    const std::vector<Case> cases = {
        {"2.1", GlVersion{2, 1, false}},
        {" +2.+1 ", GlVersion{2, 1, false}},
        {"4294967295.0", GlVersion{4294967295u, 0, false}},
        {"4294967296.0", std::nullopt},
        {"2", std::nullopt},
        {"+.1", std::nullopt},
        {"-2.1", std::nullopt},
        {"2.1.0", std::nullopt},
        {"2.x", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(gl_version_override(c.value), c.version) << c.value;
    EXPECT_EQ(gl_too_old({2, 1, false}), "OpenGL 2.1 is older than 3.0");
    EXPECT_EQ(gl_too_old({2, 0, true}), "OpenGL ES 2.0 is older than 3.0");
    EXPECT_EQ(gl_too_old({3, 0, false}), std::nullopt);
}

// A failure early in a run started with the desktop session is marked as a login's; later, or in a run
// started otherwise, it is not.
TEST(RendererRecord, AFailureSoonAfterASessionStartIsALogins) {
    app::set_started_with_session(true);
    // The run's clock started with this test program: within its first 3 minutes or past them.
    const std::uint64_t before = platform::uptime_ms();
    const bool login = app::record_renderer_failure(app::FailureKind::NoFirstFrame, "slow").login;
    const std::uint64_t after = platform::uptime_ms();
    if (after < app::kBusyLoginMs) {
        EXPECT_TRUE(login);
    }
    if (before >= app::kBusyLoginMs) {
        EXPECT_FALSE(login);
    }
    app::set_started_with_session(false);
    EXPECT_FALSE(app::record_renderer_failure(app::FailureKind::NoFirstFrame, "slow").login);
}

TEST(RendererPlan, OverridesAndFallbacks) {
    struct Case {
        std::optional<std::string> override_name;
        bool software, gl_out, mesa_out;
        std::vector<RendererKind> order, guarded;
        std::string reason;
    };
    using K = RendererKind;
    const std::string chosen = "chosen in View \u2192 Draw with";
    const std::string testing = "the testing override (/renderer, KZO_RENDERER)";
    const std::vector<Case> cases = {
        {std::nullopt, false, false, false, {K::OpenGl, K::Llvmpipe}, {K::OpenGl}, "the default here"},
        {std::nullopt, false, true, false, {K::Llvmpipe}, {}, "OpenGL can't draw KZO here: froze"},
        {std::nullopt, false, true, true, {K::OpenGl, K::Llvmpipe}, {K::OpenGl}, "the default here"},
        {" LLVMpipe ", false, false, false, {K::Llvmpipe}, {}, testing},
        {"gl", false, true, false, {K::OpenGl, K::Llvmpipe}, {}, testing},
        {"vulkan", false, false, false, {K::OpenGl, K::Llvmpipe}, {K::OpenGl}, "the default here"},
        // The View menu's Software choice falls back to the system's OpenGL, and not once it failed here.
        {std::nullopt, true, false, false, {K::Llvmpipe, K::OpenGl}, {K::Llvmpipe}, chosen},
        {std::nullopt, true, true, false, {K::Llvmpipe, K::OpenGl}, {K::Llvmpipe}, chosen},
        {std::nullopt, true, false, true, {K::OpenGl, K::Llvmpipe}, {K::OpenGl}, "the default here"},
        {"opengl", true, false, false, {K::OpenGl, K::Llvmpipe}, {}, testing},
        {"bogus", true, false, false, {K::Llvmpipe, K::OpenGl}, {K::Llvmpipe}, chosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override_name.value_or("-") + (c.software ? " software" : "") +
                     (c.gl_out ? " gl out" : "") + (c.mesa_out ? " mesa out" : ""));
        const RendererPlan plan = plan_renderers(c.override_name, c.software, c.gl_out, c.mesa_out, "froze");
        EXPECT_EQ(plan.order, c.order);
        EXPECT_EQ(plan.guarded, c.guarded);
        EXPECT_EQ(plan.reason, c.reason);
        EXPECT_EQ(plan.automatic, !c.override_name || !parse_renderer_name(*c.override_name));
    }
}

TEST(RendererOverride, SwitchBeforeVariable) {
    EXPECT_EQ(renderer_override({"--RENDERER", "mesa"}), "mesa");
    EXPECT_EQ(renderer_override({"/renderer", "  "}), std::nullopt);
    ::setenv("KZO_RENDERER", "opengl", 1);
    EXPECT_EQ(renderer_override({}), "opengl");
    EXPECT_EQ(renderer_override({"/renderer"}), "opengl");
    ::setenv("KZO_RENDERER", " ", 1);
    EXPECT_EQ(renderer_override({}), std::nullopt);
    ::unsetenv("KZO_RENDERER");
}

class RendererMarkers : public ::testing::Test {
  protected:
    RendererMarkers() : dir("renderer-markers") {}
    ~RendererMarkers() override { app::forget_run_failures(); }
    // As a start does before it draws: the choice reads both kinds' records.
    void choose_at(std::int64_t now) {
        (void)renderer_passed_over(dir.path(), RendererKind::OpenGl, now);
        (void)renderer_passed_over(dir.path(), RendererKind::Llvmpipe, now);
    }
    kzo::testing::TempDir dir;
};

std::optional<app::RendererFailure> failure_in(const std::filesystem::path& file, RendererKind kind) {
    return app::read_failure_file(kind, file);
}

TEST_F(RendererMarkers, LeftoverStartMarkerPassesTheRendererOver) {
    const auto [starting, failed] = app::renderer_marker_files_in(dir.path(), RendererKind::OpenGl);
    EXPECT_EQ(starting.filename(), "opengl-starting");
    EXPECT_EQ(failed.filename(), "opengl-unfit.txt");
    ASSERT_TRUE(platform::write_text_file(starting, "adapter=Test GPU\n"));
    // That start began an hour ago: the failure is dated then.
    std::filesystem::last_write_time(
        starting,
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kNow - 3600))));
    EXPECT_TRUE(renderer_passed_over(dir.path(), RendererKind::OpenGl, kNow));
    EXPECT_FALSE(std::filesystem::exists(starting));
    auto record = failure_in(failed, RendererKind::OpenGl);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, app::FailureKind::EndedEarly);
    EXPECT_EQ(record->reason, "the last start with OpenGL ended before its first frame");
    EXPECT_EQ(record->when, static_cast<std::uint64_t>(kNow - 3600));
    EXPECT_EQ(record->tries, 1u);
    // The marker named what was on trial.
    EXPECT_EQ(record->adapter, "Test GPU");
    EXPECT_TRUE(platform::read_file(failed)->starts_with("ended-early\n"));
    // Passed over at this start: remembered for the menus.
    EXPECT_EQ(app::failure_cell(RendererKind::OpenGl),
              static_cast<std::uint8_t>(app::FailureKind::EndedEarly));
    // Still passed over the next day; a second failure counts the tries.
    EXPECT_TRUE(renderer_passed_over(dir.path(), RendererKind::OpenGl, kNow + 86'400));
    app::RendererFailure again = app::record_renderer_failure(app::FailureKind::NoFirstFrame, "again");
    again.when = kNow;
    app::update_renderer_markers_in(dir.path(), RendererKind::OpenGl, again);
    EXPECT_EQ(failure_in(failed, RendererKind::OpenGl)->tries, 2u);
    // The second failure doubles the wait: passed over after seven days, tried again after fourteen.
    EXPECT_TRUE(renderer_passed_over(dir.path(), RendererKind::OpenGl, kNow + kPassedOverSeconds));
    EXPECT_FALSE(renderer_passed_over(dir.path(), RendererKind::OpenGl, kNow + 2 * kPassedOverSeconds));
    // Mesa's files are its own.
    EXPECT_FALSE(renderer_passed_over(dir.path(), RendererKind::Llvmpipe, kNow));
}

// The crash window only looks at the marks: OpenGL with a start marker or a failure file gives way to
// llvmpipe when Mesa is there and unmarked; KZO_RENDERER chooses; no file is written, moved or removed.
TEST_F(RendererMarkers, TheCrashWindowPassesAMarkedOpenGlOverWithoutTouchingTheMarks) {
    using K = RendererKind;
    const std::filesystem::path mesa = dir.path() / "dri";
    std::filesystem::create_directories(mesa);
    ASSERT_TRUE(platform::write_text_file(mesa / "swrast_dri.so", ""));
    const std::filesystem::path data = dir.path() / "data";
    struct Case {
        std::string name;
        std::vector<std::string> files;  // in the data folder
        bool mesa_installed;
        std::optional<std::string> renderer;  // KZO_RENDERER
        std::vector<K> order;
    };
    const std::vector<Case> cases = {
        {"nothing marked", {}, true, std::nullopt, {K::OpenGl, K::Llvmpipe}},
        {"OpenGL failed", {"opengl-unfit.txt"}, true, std::nullopt, {K::Llvmpipe}},
        {"OpenGL on trial", {"opengl-starting"}, true, std::nullopt, {K::Llvmpipe}},
        {"both marked",
         {"opengl-unfit.txt", "llvmpipe-failed.txt"},
         true,
         std::nullopt,
         {K::OpenGl, K::Llvmpipe}},
        {"no Mesa", {"opengl-unfit.txt"}, false, std::nullopt, {K::OpenGl, K::Llvmpipe}},
        {"the override", {}, true, "llvmpipe", {K::Llvmpipe}},
        {"the override over the marks", {"opengl-unfit.txt"}, true, "opengl", {K::OpenGl, K::Llvmpipe}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        for (const std::string& f : c.files)
            ASSERT_TRUE(platform::write_text_file(data / f, "ended-early\nthe test's\nwhen=1800000000\n"));
        ::setenv("LIBGL_DRIVERS_PATH", (c.mesa_installed ? mesa : dir.path() / "none").c_str(), 1);
        if (c.renderer)
            ::setenv("KZO_RENDERER", c.renderer->c_str(), 1);
        else
            ::unsetenv("KZO_RENDERER");
        EXPECT_EQ(crash_window_renderers(data), c.order);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(data))
            left.push_back(entry.path().filename().string());
        std::ranges::sort(left);
        std::vector<std::string> written = c.files;
        std::ranges::sort(written);
        EXPECT_EQ(left, written);
        for (const std::string& f : c.files)
            EXPECT_EQ(platform::read_file(data / f), "ended-early\nthe test's\nwhen=1800000000\n");
    }
    ::unsetenv("KZO_RENDERER");
    ::unsetenv("LIBGL_DRIVERS_PATH");
}

TEST_F(RendererMarkers, RetryRulesAndTheLostCardExcuse) {
    struct Case {
        std::string name;
        std::string record;
        std::optional<std::string> lost;  // "opengl-lost"
        bool passed_over;
        bool file_kept;
    };
    const std::string when = "when=" + std::to_string(kNow) + "\n";
    const auto login_at = [](std::int64_t ago) { return "when=" + std::to_string(kNow - ago) + "\n"; };
    const std::vector<Case> cases = {
        {"recent failure", "other\nno context\n" + when, std::nullopt, true, true},
        {"other just after a loss", "other\nno context\n" + when, std::to_string(kNow - 300), false, false},
        {"a loss long before", "other\nno context\n" + when, std::to_string(kNow - 900), true, true},
        {"a loss after the failure", "other\nno context\n" + when, std::to_string(kNow + 5), true, true},
        {"frozen just after a loss", "froze-in-driver\nstuck\n" + when, std::to_string(kNow - 300), true,
         true},
        {"drew when tried again", "lost-twice\nlost\n" + when + "drew=" + std::to_string(kNow) + "\n",
         std::nullopt, false, true},
        {"drew 30 days ago",
         "lost-twice\nlost\n" + when + "drew=" + std::to_string(kNow - kForgetSeconds) + "\n", std::nullopt,
         false, false},
        {"drivers changed", "other\nno context\n" + when + "drivers=some older driver; kernel 1.0\n",
         std::nullopt, !app::drivers_text(RendererKind::OpenGl).has_value(), true},
        {"a busy login's, 3 minutes on", "no-first-frame\nslow\n" + login_at(180) + "tries=1\nlogin=1\n",
         std::nullopt, false, true},
        {"a busy login's, not yet", "no-first-frame\nslow\n" + login_at(179) + "tries=1\nlogin=1\n",
         std::nullopt, true, true},
        {"a busy login's again", "no-first-frame\nslow\n" + login_at(180) + "tries=2\nlogin=1\n",
         std::nullopt, true, true},
        {"not a login's", "no-first-frame\nslow\n" + login_at(180) + "tries=1\n", std::nullopt, true, true},
    };
    const auto [starting, failed] = app::renderer_marker_files_in(dir.path(), RendererKind::OpenGl);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::write_text_file(failed, c.record));
        std::error_code ec;
        std::filesystem::remove(dir.path() / "opengl-lost", ec);
        if (c.lost) {
            ASSERT_TRUE(platform::write_text_file(dir.path() / "opengl-lost", *c.lost));
        }
        EXPECT_EQ(renderer_passed_over(dir.path(), RendererKind::OpenGl, kNow), c.passed_over);
        EXPECT_EQ(std::filesystem::exists(failed), c.file_kept);
    }
}

// The watch's clock counts only while it runs: the program's own work on a frame, paused around, is not
// the renderer's delay; a second pause or resume changes nothing; time running backwards counts as none.
TEST(FirstFrameClockTest, OnlyTheRunningSpansCount) {
    using namespace std::chrono_literals;
    const auto t0 = FirstFrameClock::Clock::time_point{} + 1h;
    FirstFrameClock clock;
    clock.arm(t0);
    EXPECT_EQ(clock.counted(t0 + 2s), 2s);
    clock.pause(t0 + 2s);
    clock.pause(t0 + 3s);
    EXPECT_EQ(clock.counted(t0 + 30s), 2s) << "paused: the program's own work";
    clock.resume(t0 + 30s);
    clock.resume(t0 + 31s);
    EXPECT_EQ(clock.counted(t0 + 35s), 7s);
    clock.pause(t0 + 29s);
    EXPECT_EQ(clock.counted(t0 + 40s), 2s);
    clock.arm(t0 + 50s);
    EXPECT_EQ(clock.counted(t0 + 51s), 1s) << "a new attempt counts afresh";
}

TEST_F(RendererMarkers, DrawingAgainForgetsTheFailure) {
    const auto gl = app::renderer_marker_files_in(dir.path(), RendererKind::OpenGl);
    const auto mesa = app::renderer_marker_files_in(dir.path(), RendererKind::Llvmpipe);
    EXPECT_EQ(mesa.first.filename(), "llvmpipe-starting");
    EXPECT_EQ(mesa.second.filename(), "llvmpipe-failed.txt");
    ASSERT_TRUE(platform::write_text_file(mesa.first, ""));
    app::update_renderer_markers_in(dir.path(), RendererKind::OpenGl,
                                    app::record_renderer_failure(app::FailureKind::Other, "no context"));
    choose_at(kNow);
    ASSERT_TRUE(platform::write_text_file(gl.first, ""));
    // As the program does: the watch is armed before the window draws.
    arm_first_frame_watch(dir.path(), RendererKind::OpenGl, std::chrono::minutes(1));
    note_first_frame(dir.path(), RendererKind::OpenGl, kNow);
    EXPECT_TRUE(first_frame_done());
    end_first_frame_watch();  // the markers' work runs on a thread of its own
    EXPECT_FALSE(std::filesystem::exists(gl.first));
    EXPECT_FALSE(std::filesystem::exists(mesa.first));
    EXPECT_FALSE(std::filesystem::exists(gl.second));
}

// The markers' files after the first frame are the work of a thread named "renderer files"; the time the
// watch counted is there until the first frame is in.
TEST_F(RendererMarkers, TheFirstFramesFilesAreTidiedOnTheRendererFilesThread) {
    // Which thread says what: the sink runs on the thread that writes.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> said;
    log::set_sink([&](log::Level, std::string_view, std::string_view message) {
        std::lock_guard lock(mutex);
        said.emplace_back(std::string(message), platform::current_thread_name());
    });
    app::update_renderer_markers_in(dir.path(), RendererKind::OpenGl,
                                    app::record_renderer_failure(app::FailureKind::Other, "no context"));
    choose_at(kNow);
    EXPECT_FALSE(painting_time()) << "no watch waits";
    arm_first_frame_watch(dir.path(), RendererKind::OpenGl, std::chrono::minutes(1));
    EXPECT_TRUE(painting_time());
    note_first_frame(dir.path(), RendererKind::OpenGl, kNow);
    EXPECT_FALSE(painting_time()) << "the first frame is in";
    end_first_frame_watch();
    log::set_sink({});
    const auto tidied = std::ranges::find_if(said, [](const auto& line) {
        return line.first.find("drew its first frame again") != std::string::npos;
    });
    ASSERT_NE(tidied, said.end());
    EXPECT_EQ(tidied->second, "renderer files");
}

// The window thread reports its first frame and goes on drawing: the markers and the failure file are the
// business of other threads (a slow disk must not hold the frame), the watch among them under its name.
TEST_F(RendererMarkers, TheFirstFrameLeavesTheFileWorkToOtherThreads) {
    const auto gl = app::renderer_marker_files_in(dir.path(), RendererKind::OpenGl);
    const auto mesa = app::renderer_marker_files_in(dir.path(), RendererKind::Llvmpipe);
    ASSERT_TRUE(platform::write_text_file(gl.first, ""));
    ASSERT_TRUE(platform::write_text_file(mesa.first, ""));
    app::update_renderer_markers_in(dir.path(), RendererKind::OpenGl,
                                    app::record_renderer_failure(app::FailureKind::NoFirstFrame, "x"));
    choose_at(kNow);
    arm_first_frame_watch(dir.path(), RendererKind::OpenGl, std::chrono::minutes(1));
    const auto watch_named = [] {
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec))
            if (platform::read_file(task.path() / "comm").value_or("") == "first frame wat\n") return true;
        return false;
    };
    EXPECT_TRUE(kzo::testing::eventually(watch_named)) << "the watch runs on a thread named for it";

    ASSERT_TRUE(platform::install_disk_watch({true, 0})) << "not on this system";
    platform::mark_window_thread();
    platform::activate_disk_watch();
    const auto before = platform::window_file_calls();
    note_first_frame(dir.path(), RendererKind::OpenGl, kNow);
    const auto counted = platform::window_file_calls() - before;
    platform::install_disk_watch({false, 0});
    EXPECT_EQ(counted, 0u) << "the window thread made file calls at its first frame";

    EXPECT_TRUE(kzo::testing::eventually([&] {
        return !std::filesystem::exists(gl.first) && !std::filesystem::exists(mesa.first) &&
               !std::filesystem::exists(gl.second);
    })) << "the markers go all the same";
    end_first_frame_watch();
}

// A good first frame after a failure: one in the driver (it strikes at random) is kept and marked with the
// time it drew again, once, and forgotten 30 days later; any other is forgotten at once. The log names the
// failure as the start's lines do.
TEST_F(RendererMarkers, AFirstFrameKeepsADriversFailureForThirtyDaysAndForgetsTheOthers) {
    struct Case {
        app::FailureKind kind;
        bool kept;
        std::string_view said;
    };
    using K = app::FailureKind;
    const std::vector<Case> cases = {
        {K::LostTwice, true,
         "OpenGL drew its first frame again: its failure (LostTwice) is forgotten after "
         "30 days without another"},
        {K::FrozeInDriver, true, "its failure (FrozeInDriver) is forgotten after 30 days"},
        {K::CrashedInDriver, true, "its failure (CrashedInDriver) is forgotten after 30 days"},
        {K::NoFirstFrame, false,
         "OpenGL drew its first frame again: its failure (NoFirstFrame) is forgotten"},
        {K::EndedEarly, false, "its failure (EndedEarly) is forgotten"},
        {K::Other, false, "its failure (Other) is forgotten"}};
    const auto failed = app::renderer_marker_files_in(dir.path(), RendererKind::OpenGl).second;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(app::failure_kind_name(c.kind)));
        std::filesystem::remove(failed);
        app::update_renderer_markers_in(dir.path(), RendererKind::OpenGl,
                                        app::record_renderer_failure(c.kind, "x"));
        choose_at(kNow);
        log::Capture said;
        arm_first_frame_watch(dir.path(), RendererKind::OpenGl, std::chrono::minutes(1));
        note_first_frame(dir.path(), RendererKind::OpenGl, kNow);
        end_first_frame_watch();
        EXPECT_NE(said.text().find(c.said), std::string::npos) << said.text();
        if (!c.kept) {
            EXPECT_FALSE(std::filesystem::exists(failed));
            continue;
        }
        auto record = app::read_failure_file(RendererKind::OpenGl, failed);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->kind, c.kind);
        EXPECT_EQ(record->drew, std::optional<std::uint64_t>(kNow));
        // A later good start does not move the mark.
        choose_at(kNow + 86400);
        arm_first_frame_watch(dir.path(), RendererKind::OpenGl, std::chrono::minutes(1));
        note_first_frame(dir.path(), RendererKind::OpenGl, kNow + 86400);
        end_first_frame_watch();
        record = app::read_failure_file(RendererKind::OpenGl, failed);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->drew, std::optional<std::uint64_t>(kNow));
        EXPECT_FALSE(renderer_passed_over(dir.path(), RendererKind::OpenGl, kNow + kForgetSeconds - 1));
        EXPECT_TRUE(std::filesystem::exists(failed)) << "tried again, still remembered";
        EXPECT_FALSE(renderer_passed_over(dir.path(), RendererKind::OpenGl, kNow + kForgetSeconds));
        EXPECT_FALSE(std::filesystem::exists(failed)) << "forgotten after 30 days";
    }
    end_first_frame_watch();
}

// A failure the choice did not find at this start (written later in the run) is news: the first frame
// leaves it and says nothing of it.
TEST_F(RendererMarkers, AFirstFrameLeavesAFailureTheStartDidNotFind) {
    const auto [starting, failed] = app::renderer_marker_files_in(dir.path(), RendererKind::OpenGl);
    choose_at(kNow);
    app::update_renderer_markers_in(dir.path(), RendererKind::OpenGl,
                                    app::record_renderer_failure(app::FailureKind::NoFirstFrame, "x"));
    ASSERT_TRUE(platform::write_text_file(starting, ""));
    log::Capture said;
    arm_first_frame_watch(dir.path(), RendererKind::OpenGl, std::chrono::minutes(1));
    note_first_frame(dir.path(), RendererKind::OpenGl, kNow);
    end_first_frame_watch();
    EXPECT_FALSE(std::filesystem::exists(starting)) << "the start markers go all the same";
    ASSERT_TRUE(std::filesystem::exists(failed));
    EXPECT_EQ(failure_in(failed, RendererKind::OpenGl)->kind, app::FailureKind::NoFirstFrame);
    EXPECT_EQ(said.text().find("drew its first frame again"), std::string::npos) << said.text();
}

// A lost context: the first loss starts again and marks the time, a second within 600 s records
// "lost-twice" for the renderer that ran, and a loss with OpenGL passed over at this start keeps running.
TEST_F(RendererMarkers, LostContextsFollowTheRetryRules) {
    const auto gl = app::renderer_marker_files_in(dir.path(), RendererKind::OpenGl);
    const auto mesa = app::renderer_marker_files_in(dir.path(), RendererKind::Llvmpipe);
    EXPECT_EQ(on_context_lost(dir.path(), RendererKind::OpenGl, kNow, "reset"), LostVerdict::StartAgain);
    EXPECT_EQ(app::read_lost_time(dir.path() / "opengl-lost"), static_cast<std::uint64_t>(kNow));
    EXPECT_FALSE(std::filesystem::exists(gl.second));
    EXPECT_EQ(on_context_lost(dir.path(), RendererKind::Llvmpipe, kNow + 60, "reset"),
              LostVerdict::StartAgain);
    auto record = app::read_failure_file(RendererKind::Llvmpipe, mesa.second);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, app::FailureKind::LostTwice);
    EXPECT_EQ(record->reason, "reset, twice within 10 minutes");
    // OpenGL passed over at this start (its cell holds a failure): a fresh start would not help.
    app::note_renderer_failure(static_cast<std::uint8_t>(RendererKind::OpenGl), app::FailureKind::TooOld, {});
    EXPECT_EQ(on_context_lost(dir.path(), RendererKind::OpenGl, kNow + 120, "reset"),
              LostVerdict::KeepRunning);
    EXPECT_FALSE(std::filesystem::exists(gl.second));
    // Past the ten minutes it is a first loss again.
    EXPECT_EQ(on_context_lost(dir.path(), RendererKind::OpenGl, kNow + 1200, "reset"),
              LostVerdict::StartAgain);
    EXPECT_EQ(app::read_lost_time(dir.path() / "opengl-lost"), static_cast<std::uint64_t>(kNow + 1200));
}

// Paints that keep failing: below the thresholds nothing happens; past them a first loss marks the time
// and starts again, a second within 600 s (a marker 300 s old) records "lost-twice" and starts again, and
// with OpenGL passed over at this start only the error line is left. Once per process.
TEST_F(RendererMarkers, PaintsThatKeepFailingCountAsALostContext) {
    struct Case {
        const char* name;
        RendererKind running;
        PaintFailure failure;
        bool marked;       // "opengl-lost" 300 s old
        bool restart;      // a reason to start again
        const char* said;  // a log line, "" for none
        bool lost_twice;   // the running renderer's record
    };
    const std::string main_text =
        "OpenGL couldn't draw the main window for 2 s (5 paints in a row: no frame)";
    const std::string other_text = "OpenGL couldn't draw a window for 5 s (10 paints in a row: no frame)";
    const std::string twice = main_text + ", twice within 10 minutes";
    const std::string mesa_line =
        "OpenGL (Mesa's llvmpipe) can't draw KZO here: " + twice + "; passed over from the next start";
    const std::string gl_line = "OpenGL can't draw KZO here: " + twice + "; passed over from the next start";
    const std::string kept_line = twice + ": not started again (it would draw with OpenGL again)";
    const PaintFailure main{true, "no frame", 5, 2};
    const Case cases[] = {
        {"main, 4 in 10 s", RendererKind::OpenGl, {true, "no frame", 4, 10}, false, false, "", false},
        {"main, 5 in 1 s", RendererKind::OpenGl, {true, "no frame", 5, 1}, false, false, "", false},
        {"main, 5 in 2 s", RendererKind::OpenGl, main, false, true, "", false},
        {"other, 9 in 60 s", RendererKind::OpenGl, {false, "no frame", 9, 60}, false, false, "", false},
        {"other, 10 in 5 s", RendererKind::OpenGl, {false, "no frame", 10, 5}, false, true, "", false},
        {"twice on Mesa", RendererKind::Llvmpipe, main, true, true, mesa_line.c_str(), true},
        {"twice", RendererKind::OpenGl, main, true, true, gl_line.c_str(), true},
        // The row before passed OpenGL over for this run: a fresh start would draw with it again.
        {"twice, passed over", RendererKind::OpenGl, main, true, false, kept_line.c_str(), false},
    };
    // No OpenGL reason left from the tests before.
    app::note_renderer_failure(static_cast<std::uint8_t>(RendererKind::OpenGl),
                               static_cast<app::FailureKind>(app::kNoFailure), std::nullopt);
    std::vector<std::string> said;
    log::set_sink(
        [&](log::Level, std::string_view, std::string_view message) { said.emplace_back(message); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        said.clear();
        const std::filesystem::path folder = dir.path() / c.name;
        std::filesystem::create_directories(folder);
        const std::filesystem::path lost = folder / "opengl-lost";
        if (c.marked) {
            ASSERT_TRUE(platform::write_text_file(lost, std::to_string(kNow - 300)));
        }
        std::atomic<bool> reported{false};
        const std::optional<std::string> restart =
            on_opengl_paint_failure(folder, c.running, kNow, c.failure, reported);
        EXPECT_EQ(restart.has_value(), c.restart);
        if (restart) {
            EXPECT_EQ(*restart, c.failure.main_window ? main_text : other_text);
        }
        const bool first_loss = c.restart && !c.marked;
        EXPECT_EQ(app::read_lost_time(lost), first_loss ? std::optional<std::uint64_t>(kNow)
                                             : c.marked ? std::optional<std::uint64_t>(kNow - 300)
                                                        : std::nullopt);
        const auto record = failure_in(app::renderer_marker_files_in(folder, c.running).second, c.running);
        EXPECT_EQ(record.has_value(), c.lost_twice);
        if (record) {
            EXPECT_EQ(record->kind, app::FailureKind::LostTwice);
            EXPECT_EQ(record->reason, twice);
        }
        if (*c.said != '\0') {
            EXPECT_NE(std::ranges::find(said, c.said), said.end());
        }
        // Later calls of the same run do nothing.
        if (c.restart || *c.said != '\0') {
            std::filesystem::remove(lost);
            EXPECT_FALSE(on_opengl_paint_failure(folder, c.running, kNow, c.failure, reported));
            EXPECT_FALSE(std::filesystem::exists(lost));
        }
    }
    log::set_sink({});
}

}  // namespace
}  // namespace kzo::window
