// The helper-program commands run as real processes against a release world on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/runtime/process.hpp"
#include "testing/release_world.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// GoogleTest builds a new fixture for each test, so every test starts with its own releases, an
// empty data directory and an empty home. Within one test, successive runs share them, which is
// how a later run sees what an earlier one installed.
class HelperCommandsTest : public ::testing::Test {
  protected:
    // Runs the command-line program against the test's own releases and directories, away from the
    // user's. The variables in `more` are added after the four set here. A program that can't be
    // run marks the test as failed and gives status -1.
    CliRun run(std::vector<std::string> args, const std::vector<kzo::platform::EnvChange>& more = {}) {
        kzo::platform::ProcessSpec spec;
        spec.program = (fs::path(KZO_BIN_DIR) / "kivodownloadmanager-cli").string();
        spec.args = std::move(args);
        spec.environment = {{"KZO_DATA_DIR", data_.path().string()},
                            {"KZO_OFFSCREEN", "1"},
                            {"KZO_TEST_RELEASE_SOURCES", world_.write_sources().string()},
                            {"HOME", home_.path().string()}};
        spec.environment.insert(spec.environment.end(), more.begin(), more.end());
        spec.time_limit = 120s;
        auto result = kzo::platform::run_process(spec);
        if (!result) {
            ADD_FAILURE() << result.error().text;
            return {};
        }
        return {result->exit_code.value_or(-1), result->out, result->err};
    }
    fs::path tools() const { return data_.path() / "tools"; }
    // A program that can't start and one that exits with an error both give `failed`, so comparing
    // the result with the expected output covers both.
    std::string run_program(const fs::path& exe) {
        kzo::platform::ProcessSpec spec;
        spec.program = exe.string();
        auto result = kzo::platform::run_process(spec);
        return result && result->succeeded() ? result->out : std::string("failed");
    }
    // Another process holding a mark, as a download of another instance would.
    std::optional<kzo::platform::Process> hold(const fs::path& mark, bool shared) {
        // flock creates a missing lock file but not the directories above it.
        fs::create_directories(mark.parent_path());
        kzo::platform::ProcessSpec spec;
        spec.program = "flock";
        // A shared lock stands for use of a helper, which several processes may have at once; an
        // exclusive one stands for an installation.
        spec.args = {shared ? "-s" : "-x", mark.string(), "sleep", "60"};
        auto started = kzo::platform::Process::start(spec);
        if (!started) return std::nullopt;
        // flock takes the lock before it starts sleep: wait until sleep runs under it.
        for (int i = 0; i < 200; ++i) {
            std::ifstream cmd("/proc/" + std::to_string(started->pid()) + "/cmdline");
            std::string text((std::istreambuf_iterator<char>(cmd)), {});
            if (text.rfind("sleep", 0) == 0) break;
            std::this_thread::sleep_for(10ms);
        }
        return std::move(*started);
    }

    kzo::testing::ReleaseWorld world_;
    kzo::testing::TempDir data_{"data"};
    kzo::testing::TempDir home_{"home"};
};

TEST_F(HelperCommandsTest, InstallsPrintTheirLineAndThePlacedProgramRuns) {
    world_.publish_ytdlp("2025.10.22");
    world_.publish_gallery("1.30.2");
    auto ytdlp = run({"install-ytdlp"});
    ASSERT_EQ(ytdlp.status, 0) << ytdlp.err;
    const fs::path exe = tools() / "yt-dlp" / "2025.10.22" / "yt-dlp_linux";
    EXPECT_EQ(ytdlp.out, "yt-dlp 2025.10.22 verified and installed: " + exe.string() + "\n");
    EXPECT_EQ(run_program(exe), "ran\n");
    EXPECT_TRUE(fs::exists(world_.marker("yt-dlp")));
    // Installing the version that is already there succeeds again and reports the same path.
    auto again = run({"--json", "install-ytdlp"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out,
              "{\"path\":\"" + exe.string() + "\",\"tool\":\"yt-dlp\",\"version\":\"2025.10.22\"}\n");
    auto gallery = run({"--json", "install-gallery-dl"});
    ASSERT_EQ(gallery.status, 0) << gallery.err;
    EXPECT_NE(gallery.out.find("\"tool\":\"gallery-dl\",\"version\":\"1.30.2\""), std::string::npos)
        << gallery.out;
}

TEST_F(HelperCommandsTest, FfmpegComesOnlyFromTheMakersSignedList) {
    // Has to run before publish_ffmpeg below: with no list to check against, the command fails and
    // leaves no current.json behind.
    auto unlisted = run({"install-ffmpeg"});
    EXPECT_EQ(unlisted.status, 1);
    EXPECT_NE(unlisted.err.find("KZO's list of checked ffmpeg builds: it couldn't be downloaded"),
              std::string::npos)
        << unlisted.err;
    EXPECT_FALSE(fs::exists(tools() / "ffmpeg" / "current.json"));
    world_.publish_ffmpeg("7.1.1", 5, kzo::testing::ReleaseFaults(), "linux x86_64", false);
    auto listed = run({"install-ffmpeg"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const fs::path exe = tools() / "ffmpeg" / "7.1.1" / "ffmpeg";
    EXPECT_EQ(listed.out, "ffmpeg 7.1.1 verified and installed: " + exe.string() + "\n");
}

TEST_F(HelperCommandsTest, JsRuntimeNamesTheRuntimeYtDlpFindsFirst) {
    world_.publish_node({"26.11.0"});
    const fs::path bin = home_.path() / "bin";
    fs::create_directories(bin);
    {
        // The unnamed stream is closed at the end of this statement. Linux refuses to execute a
        // file that is still open for writing, so the script must be closed before the command
        // tries it.
        std::ofstream(bin / "deno")
            << "#!/bin/sh\necho 'deno 2.3.1 (stable, release, x86_64-unknown-linux-gnu)'\n";
    }
    // A newly written file has no execute permission, and without it the script could not be run
    // as deno.
    fs::permissions(bin / "deno", fs::perms::owner_all);
    // The script's directory comes first in PATH, so this deno is found ahead of any installed
    // one, while the system directories stay reachable.
    auto got = run({"install-js-runtime"}, {{"PATH", bin.string() + ":/usr/bin:/bin"}});
    ASSERT_EQ(got.status, 0) << got.err;
    const fs::path node = tools() / "node" / "26.11.0" / "node";
    // Two facts are reported: Node.js was installed, and yt-dlp will still use the Deno found
    // first. The 2.3.1 is read from the script's own output.
    EXPECT_EQ(got.out, "Node.js 26.11.0 verified and installed: " + node.string() +
                           "\nyt-dlp uses Deno 2.3.1, found first: " + (bin / "deno").string() + "\n");
    EXPECT_EQ(run_program(node), "ran\n");
}

TEST_F(HelperCommandsTest, UpdateHelpersReportsEachHelper) {
    world_.publish_ytdlp("2025.10.22");
    world_.publish_gallery("1.30.2");
    world_.publish_node({"26.11.0"});
    // Nothing of ours yet.
    auto none = run({"update-helpers"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out,
              "yt-dlp: not KZO's own copy (yours or the system's to update, or not installed)\n"
              "ffmpeg: not KZO's own copy (yours or the system's to update, or not installed)\n"
              "gallery-dl: not KZO's own copy (yours or the system's to update, or not installed)\n"
              "node: not KZO's own copy (yours or the system's to update, or not installed)\n");
    // ffmpeg is left out, so it stays `not-ours` in the mixed report below.
    ASSERT_EQ(run({"install-ytdlp"}).status, 0);
    ASSERT_EQ(run({"install-gallery-dl"}).status, 0);
    ASSERT_EQ(run({"install-js-runtime"}).status, 0);
    world_.publish_ytdlp("2025.11.01");
    world_.publish_gallery("1.31.0");
    // The two marks lead to different results. gallery-dl in use can still be fetched, but 1.31.0
    // waits as `ready`; node being installed by someone else is left alone and reported `busy`.
    // yt-dlp has no mark and is updated at once.
    std::optional<kzo::platform::Process> running = hold(tools() / ".locks" / "gallery-dl.in-use", true);
    std::optional<kzo::platform::Process> installing = hold(tools() / ".locks" / "node.installing", false);
    auto mixed = run({"--json", "update-helpers"});
    EXPECT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_EQ(mixed.out,
              "{\"status\":\"updated\",\"tool\":\"yt-dlp\",\"version\":\"2025.11.01\"}\n"
              "{\"status\":\"not-ours\",\"tool\":\"ffmpeg\",\"version\":null}\n"
              "{\"status\":\"ready\",\"tool\":\"gallery-dl\",\"version\":\"1.31.0\"}\n"
              "{\"status\":\"busy\",\"tool\":\"node\",\"version\":null}\n");
    // The end of the run that used gallery-dl switches it.
    running->kill();
    installing->kill();
    (void)running->wait();
    (void)installing->wait();
    // With both holders ended, node changes from busy to up to date and gallery-dl moves from
    // 1.30.2 to 1.31.0. yt-dlp was switched by the previous run, so it has nothing left to do.
    auto after = run({"update-helpers"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("yt-dlp 2025.11.01: up to date\n"), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("node 26.11.0: up to date\n"), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("gallery-dl 1.30.2 -> 1.31.0: verified and installed\n"), std::string::npos)
        << after.out;
    // A check that fails is counted and the command fails after its four lines.
    world_.server().route("/api/v1/repos/mikf/gallery-dl/releases/latest",
                          kzo::testing::reply_with(500, {}, ""));
    auto failed = run({"update-helpers"});
    // One failed check is enough for status 1. The helper's own line goes to standard output with
    // the others, and the count goes to standard error.
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("gallery-dl: couldn't check: network: "), std::string::npos) << failed.out;
    EXPECT_NE(failed.err.find("1 helper check(s) failed"), std::string::npos) << failed.err;
    // The count line is in the interface language.
    auto german = run({"update-helpers"}, {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}});
    EXPECT_EQ(german.status, 1);
    EXPECT_NE(german.err.find("1 Pr\u00fcfung(en) von Hilfsprogrammen fehlgeschlagen"), std::string::npos)
        << german.err;
}

// A check the user asks for does not leave out the version they went back from (only the automatic ones
// do), so "skipped" never comes from update-helpers: it installs that version and forgets the choice.
TEST_F(HelperCommandsTest, UpdateHelpersInstallsEvenTheVersionYouWentBackFrom) {
    // The older version must be installed before the newer one is published, otherwise the install
    // would already take 2025.11.01.
    world_.publish_ytdlp("2025.10.22");
    ASSERT_EQ(run({"install-ytdlp"}).status, 0);
    world_.publish_ytdlp("2025.11.01");
    // Writes the skipped version straight into the state under the tools directory the command
    // uses, so no real step back is needed.
    kzo::tools::change_tool_state(tools(), "yt-dlp", [](kzo::tools::ToolState& t) { t.skip = "2025.11.01"; });
    auto asked = run({"update-helpers"});
    EXPECT_EQ(asked.status, 0) << asked.err;
    EXPECT_NE(asked.out.find("yt-dlp 2025.10.22 -> 2025.11.01: verified and installed\n"), std::string::npos)
        << asked.out;
    EXPECT_EQ(run_program(tools() / "yt-dlp" / "2025.11.01" / "yt-dlp_linux"), "ran\n");
    // The choice has to be gone after the install, or the automatic checks would go on leaving out
    // a version that is now in use.
    EXPECT_FALSE(
        kzo::tools::tool_state(kzo::tools::read_update_state(tools()), kzo::tools::ToolKind::YtDlp).skip);
}

}  // namespace
