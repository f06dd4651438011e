/*
 * Checks how a renderer's failure is written to a marker file, read back and counted, and how a
 * lost graphics context leads to a restart. The record tests go from the text format up to the
 * marker files, where a new record takes its try count from the one already saved. The lost
 * context tests keep one time in a folder, and a second loss soon after it becomes such a record.
 * Files go into temporary folders, while the failure cells and the exit hooks are state of the
 * process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/core/view/desktop/lost_device.hpp"
#include "app/core/view/desktop/renderer_failures.hpp"
#include "platform/runtime/process.hpp"
#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

using kzo::testing::read_file;
using kzo::testing::write_file;

namespace fs = std::filesystem;
using kzo::testing::TempDir;

TEST(RendererRecords, FileTextInItsOrder) {
    RendererFailure r;
    r.kind = FailureKind::LostTwice;
    // The format has one line per field, so a line break in the reason would start a new field.
    // Carriage return and line feed each become a space, which gives the two spaces expected
    // below.
    r.reason = "lost\r\nagain";
    r.when = 1700000000;
    r.tries = 3;
    r.login = true;
    r.adapter = "llvmpipe (LLVM 15.0.6, 256 bits)";
    r.drivers = "i915 (0x8086:0x9a49); kernel 6.1.0";
    r.drew = 1700000100;
    EXPECT_EQ(
        failure_file_text(r),
        "lost-twice\nlost  again\nwhen=1700000000\ntries=3\nlogin=1\nadapter=llvmpipe (LLVM 15.0.6, 256 "
        "bits)\ndrivers=i915 (0x8086:0x9a49); kernel 6.1.0\ndrew=1700000100");
    // The 5 is the time to use when the text has none; here "when=" is present, so it must not
    // show up in the result.
    RendererFailure back = read_failure_text(RendererKind::OpenGl, failure_file_text(r), 5);
    // The line break is lost for good in writing, so the round trip is compared with the flattened
    // reason.
    r.reason = "lost  again";
    EXPECT_EQ(back, r);
}

TEST(RendererRecords, ReaderTakesOldAndOddFiles) {
    struct Case {
        RendererKind renderer;
        std::string text;
        FailureKind kind;
        std::string reason;
        std::uint64_t when;
        std::uint32_t tries;
        std::optional<std::uint64_t> drew;
        std::optional<std::string> adapter;
    };
    // A first line that names no known kind is itself the reason; its kind is TooOld for OpenGl
    // but Other for Llvmpipe. Numbers may have a plus sign, so "+12" gives 12, while "12a", "-4"
    // and 99999999999, too large for 32 bits, fall back to the default. Zero tries count as 1.
    // Lines with an unknown key or none join the reason with a space, an empty adapter counts as
    // none, and of two adapters the last one stays.
    const Case cases[] = {
        {RendererKind::OpenGl,
         "the driver gave 2.1",
         FailureKind::TooOld,
         "the driver gave 2.1",
         77,
         1,
         {},
         {}},
        {RendererKind::Llvmpipe,
         "the driver gave 2.1",
         FailureKind::Other,
         "the driver gave 2.1",
         77,
         1,
         {},
         {}},
        {RendererKind::OpenGl,
         "  no-first-frame \nwhy\nwhen=+12\ntries=0",
         FailureKind::NoFirstFrame,
         "why",
         12,
         1,
         {},
         {}},
        {RendererKind::OpenGl,
         "other\nx\ntries=-4\nwhen=12a\ndrew=zz",
         FailureKind::Other,
         "x",
         77,
         1,
         {},
         {}},
        {RendererKind::OpenGl, "other\ntries=+9\ndrew=+5\nadapter=", FailureKind::Other, "", 77, 9, 5, {}},
        {RendererKind::OpenGl,
         "other\ncolour=blue\nplain\ntries=99999999999",
         FailureKind::Other,
         "colour=blue plain",
         77,
         1,
         {},
         {}},
        {RendererKind::OpenGl,
         "crashed-in-driver\na\nadapter= Mesa \nadapter=second",
         FailureKind::CrashedInDriver,
         "a",
         77,
         1,
         {},
         "second"},
    };
    for (const Case& c : cases) {
        // 77 stands for the file's time, so a case that expects 77 is one whose text gives no
        // usable "when".
        RendererFailure r = read_failure_text(c.renderer, c.text, 77);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_EQ(r.reason, c.reason) << c.text;
        EXPECT_EQ(r.when, c.when) << c.text;
        EXPECT_EQ(r.tries, c.tries) << c.text;
        EXPECT_EQ(r.drew, c.drew) << c.text;
        EXPECT_EQ(r.adapter, c.adapter) << c.text;
    }
}

TEST(RendererRecords, FileTimeStandsInForAMissingWhen) {
    TempDir dir{"renderer"};
    const fs::path file = dir.path() / "opengl-unfit.txt";
    write_file(file, "old reason only");
    // The second value is the modification time; a fixed one in the past can't be confused with
    // the time of the test run.
    utimbuf times{1600000000, 1600000000};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    auto r = read_failure_file(RendererKind::OpenGl, file);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->when, 1600000000u);
    EXPECT_FALSE(read_failure_file(RendererKind::OpenGl, dir.path() / "missing"));
}

TEST(RendererRecords, TriesCountFailuresInARowWithTheSameDrivers) {
    TempDir dir{"renderer"};
    const fs::path file = renderer_marker_files_in(dir.path(), RendererKind::OpenGl).second;
    // Saves one more failure with the given drivers and returns the count read back from the file,
    // so each call builds on the marker the call before it left.
    auto save = [&](std::optional<std::string> drivers) {
        RendererFailure r = record_renderer_failure(FailureKind::NoFirstFrame, "no frame");
        r.drivers = std::move(drivers);
        update_renderer_markers_in(dir.path(), RendererKind::OpenGl, r);
        return read_failure_file(RendererKind::OpenGl, file)->tries;
    };
    EXPECT_EQ(save("i915"), 1u);
    EXPECT_EQ(save("i915"), 2u);
    // Other drivers start the count again, as earlier failures say nothing about them.
    EXPECT_EQ(save("amdgpu"), 1u);
    // This is the largest 32-bit count: one more failure must leave it there, not wrap it to 0.
    write_file(file, "no-first-frame\nx\ntries=4294967295\ndrivers=amdgpu");
    EXPECT_EQ(save("amdgpu"), 4294967295u);
    // Neither call takes a folder: the update also leaves the last failure in the process itself.
    EXPECT_EQ(failure_cell(RendererKind::OpenGl), static_cast<std::uint8_t>(FailureKind::NoFirstFrame));
    EXPECT_EQ(last_failure(RendererKind::OpenGl)->reason, "no frame");
    // Without a data folder only the cells change.
    RendererFailure r = record_renderer_failure(FailureKind::TooOld, "2.1");
    update_renderer_markers_in(std::nullopt, RendererKind::Llvmpipe, r);
    EXPECT_EQ(failure_cell(RendererKind::Llvmpipe), static_cast<std::uint8_t>(FailureKind::TooOld));
    EXPECT_FALSE(fs::exists(renderer_marker_files_in(dir.path(), RendererKind::Llvmpipe).second));
}

// The crash monitor's finding: the renderer named is passed over from the next start, any other name is no
// renderer of ours.
TEST(RendererRecords, AFreezeInsideTheDriverIsKeptAsThatRenderersFailure) {
    TempDir dir{"renderer"};
    record_driver_stall_in(dir.path(), "OpenGL (Mesa's llvmpipe)", "the window froze for 9 s inside x");
    const auto mesa = read_failure_file(RendererKind::Llvmpipe,
                                        renderer_marker_files_in(dir.path(), RendererKind::Llvmpipe).second);
    ASSERT_TRUE(mesa);
    EXPECT_EQ(mesa->kind, FailureKind::FrozeInDriver);
    EXPECT_EQ(mesa->reason, "the window froze for 9 s inside x");
    // The longer name also begins with "OpenGL", so this makes sure that it wasn't taken for the
    // plain renderer.
    EXPECT_FALSE(fs::exists(renderer_marker_files_in(dir.path(), RendererKind::OpenGl).second));
    record_driver_stall_in(dir.path(), "OpenGL", "froze");
    EXPECT_EQ(read_failure_file(RendererKind::OpenGl,
                                renderer_marker_files_in(dir.path(), RendererKind::OpenGl).second)
                  ->kind,
              FailureKind::FrozeInDriver);
    record_driver_stall_in(dir.path(), "Direct3D 12", "froze");
    // One marker for each of the two renderers named above; the third name must have added no
    // file.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u);
}

TEST(RendererRecords, DriversFromSysfsAndMesaVersion) {
    TempDir dir{"drm"};
    const fs::path drm = dir.path();
    // Two cards with the same driver and ids must appear once in the text, not twice.
    for (const char* card : {"card0", "card1"}) {
        write_file(drm / card / "device" / "vendor", "0x8086\n");
        write_file(drm / card / "device" / "device", "0x9a49\n");
        fs::create_directories(drm / "drivers" / "i915");
        // The driver's name comes from the link: its target's last part is "i915".
        fs::create_symlink(drm / "drivers" / "i915", drm / card / "device" / "driver");
    }
    // A connector's entry also starts with "card" but has no device folder, so it must add nothing
    // to the text.
    write_file(drm / "card0-HDMI-A-1" / "status", "connected");
    EXPECT_EQ(gpu_drivers_text(drm, "6.1.0-28-amd64"), "i915 (0x8086:0x9a49); kernel 6.1.0-28-amd64");
    EXPECT_FALSE(gpu_drivers_text(drm / "none", "6.1"));
    EXPECT_EQ(mesa_version_text("4.5 (Core Profile) Mesa 22.3.6"), "Mesa 22.3.6");
    // A version string without Mesa in it gives no text, not the whole string.
    EXPECT_FALSE(mesa_version_text("4.6.0 NVIDIA 535.104"));
}

TEST(LostDevice, SecondLossWithinTheWindowMarksTheRenderer) {
    TempDir dir{"lost"};
    const fs::path failed = renderer_marker_files_in(dir.path(), RendererKind::OpenGl).second;
    // A first loss only stores its time and returns false; true means that the renderer has now
    // been marked as failed.
    EXPECT_FALSE(note_context_lost(dir.path(), RendererKind::OpenGl, 1000, "reset"));
    EXPECT_EQ(read_file(dir.path() / "opengl-lost"), "1000");
    EXPECT_FALSE(fs::exists(failed));
    // 600 s later it is a first loss again.
    EXPECT_FALSE(note_context_lost(dir.path(), RendererKind::OpenGl, 1600, "reset"));
    EXPECT_EQ(read_file(dir.path() / "opengl-lost"), "1600");
    // 2199 is 599 s after the stored 1600, the last second that still counts as a second loss,
    // while the 600 s from 1000 to 1600 were too long. The stored time stays at 1600, since this
    // loss goes into the failure record instead.
    EXPECT_TRUE(note_context_lost(dir.path(), RendererKind::OpenGl, 2199, "reset"));
    EXPECT_EQ(read_file(dir.path() / "opengl-lost"), "1600");
    auto record = read_failure_file(RendererKind::OpenGl, failed);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, FailureKind::LostTwice);
    EXPECT_EQ(record->reason, "reset, twice within 10 minutes");
    // A time in the future counts as now; junk as no earlier loss.
    write_file(dir.path() / "opengl-lost", "5000");
    // 5000 lies after 10, so the gap counts as zero and this is a second loss. The renderer
    // differs from the earlier ones, yet the same "opengl-lost" file is read: both share one time.
    EXPECT_TRUE(note_context_lost(dir.path(), RendererKind::Llvmpipe, 10, "reset"));
    EXPECT_TRUE(fs::exists(renderer_marker_files_in(dir.path(), RendererKind::Llvmpipe).second));
    write_file(dir.path() / "opengl-lost", "-5");
    EXPECT_FALSE(note_context_lost(dir.path(), RendererKind::OpenGl, 10, "reset"));
    // Without a folder there is no earlier time to compare with, so no loss can count as the
    // second.
    EXPECT_FALSE(note_context_lost(std::nullopt, RendererKind::OpenGl, 10, "reset"));
}

TEST(LostDevice, LostTimeReader) {
    TempDir dir{"lost"};
    const fs::path f = dir.path() / "t";
    // Blanks around the number and a plus sign are accepted. The last two cases sit on the 64-bit
    // limit: the largest value is read, and one more gives nothing instead of wrapping to 0.
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {" +42\n", 42},
        {"42x", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"18446744073709551615", 18446744073709551615u}};
    for (const auto& [text, value] : cases) {
        write_file(f, text);
        EXPECT_EQ(read_lost_time(f), value) << text;
    }
    EXPECT_FALSE(read_lost_time(dir.path() / "missing"));
}

TEST(LostDevice, PrepareExitRunsOnce) {
    int told = 0, flushed = 0;
    set_exit_hooks([&] { ++told; }, [&] { ++flushed; });
    // Two threads race for the first call and a third call comes later; the hooks must run once in
    // total. The counters are plain ints, read only after the join.
    std::thread other([] { prepare_exit(); });
    prepare_exit();
    other.join();
    prepare_exit();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(flushed, 1);
    // The hooks hold references to this test's locals, so they must be gone before it returns.
    set_exit_hooks({}, {});
}

TEST(LostDevice, RelaunchStartsTheProgramAgainWithoutTheRendererChoice) {
    TempDir dir{"relaunch"};
    const fs::path probe = dir.path() / "kivodownloadmanager";
    fs::copy_file(fs::path(KZO_TEST_BIN_DIR) / "kzo_update_probe", probe);
    const fs::path out = dir.path() / "out.txt";
    platform::ProcessSpec spec;
    spec.program = probe.string();
    // This run loses its context on purpose; the relaunched copy is told apart by its own
    // argument, "/updated".
    spec.args = {"--lose-context"};
    spec.environment = {{"KZO_RENDERER", "opengl"},
                        {"KZO_DATA_DIR", (dir.path() / "data").string()},
                        {"KZO_PROBE_OUT", out.string()}};
    fs::create_directories(dir.path() / "data");
    auto run = platform::run_process(spec);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit_code, 1);
    // run_process returns with the first process, and the copy it started writes its file later,
    // so this polls for up to 200 times 25 ms, or 5 s.
    for (int i = 0; i < 200 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // The first run had KZO_RENDERER set to "opengl"; the copy must find it unset, or it would be
    // held to the renderer that just failed.
    EXPECT_EQ(read_file(out), "args=/updated\nversion=renderer=(unset)\n");
    EXPECT_TRUE(read_lost_time(dir.path() / "data" / "opengl-lost"));
    const platform::ProcessSpec again = relaunch_command(probe);
    EXPECT_EQ(again.args, std::vector<std::string>{"/updated"});
    ASSERT_EQ(again.environment.size(), 2u);
    EXPECT_EQ(again.environment[0].name, "KZO_RENDERER");
    // An entry without a value removes the variable from the new process instead of passing on the
    // inherited one.
    EXPECT_FALSE(again.environment[0].value);
    EXPECT_EQ(again.environment[1].name, "KZO_RESTARTED_FOR");
    EXPECT_FALSE(again.environment[1].value) << "a plain start again is no switch of renderer";
    EXPECT_EQ(again.stderr_mode, platform::OutputMode::Inherit) << "its last words reach the user";
    // A switch names the renderer the new copy is to draw with.
    const platform::ProcessSpec switched = relaunch_command(probe, RendererKind::Llvmpipe);
    ASSERT_EQ(switched.environment.size(), 2u);
    EXPECT_EQ(switched.environment[1].value, std::optional<std::string>("llvmpipe"));
}

}  // namespace
}  // namespace kzo::app
