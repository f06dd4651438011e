// The window thread's watchers: which variables ask for the disk watch, and in the real program the freeze
// watchdog's thread beside the window and the disk watch installed when asked.

#include "app/window/main/start/window_watch.hpp"

#include <sys/wait.h>

#include <algorithm>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(WindowWatch, TheDiskWatchRunsOnlyWhenAsked) {
    using Text = std::optional<std::string>;
    struct Case {
        Text watch, slow;
        bool asked;
        bool logs;
        std::uint64_t slow_ms;
    } cases[] = {
        {std::nullopt, std::nullopt, false, false, 0},
        {"0", std::nullopt, false, false, 0},
        {"yes", std::nullopt, false, false, 0},
        {"1", std::nullopt, true, true, 0},
        {std::nullopt, "250", true, true, 250},
        {"1", "250", true, true, 250},
        {"0", "250", true, true, 250},
        {std::nullopt, "0", false, false, 0},
        {std::nullopt, "-5", false, false, 0},
        {std::nullopt, "12ms", false, false, 0},
        {std::nullopt, "99999999999", true, true, 86'400'000},
        {std::nullopt, "+250", true, true, 250},
        {std::nullopt, " +7 ", true, true, 7},
        {std::nullopt, "+", false, false, 0},
        {std::nullopt, "-", false, false, 0},
        {std::nullopt, "++5", false, false, 0},
        {std::nullopt, "+-5", false, false, 0},
        {std::nullopt, "18446744073709551616", false, false, 0},
    };
    for (const Case& c : cases) {
        const auto asked = disk_watch_asked(c.watch, c.slow);
        const std::string label = c.watch.value_or("-") + " / " + c.slow.value_or("-");
        ASSERT_EQ(asked.has_value(), c.asked) << label;
        if (!asked) continue;
        EXPECT_EQ(asked->log_window_calls, c.logs) << label;
        EXPECT_EQ(asked->slow_disk_ms, c.slow_ms) << label;
    }
}

// The names of the program's threads, from /proc.
std::vector<std::string> thread_names(pid_t pid) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        auto comm = platform::read_file(task.path() / "comm");
        if (comm) names.push_back(comm->substr(0, comm->find('\n')));
    }
    return names;
}

// The log line that holds `text`, empty when none does.
std::string line_with(const std::string& log, const std::string& text) {
    const std::size_t at = log.find(text);
    if (at == std::string::npos) return {};
    const std::size_t begin = log.rfind('\n', at);
    return log.substr(begin == std::string::npos ? 0 : begin + 1, log.find('\n', at) - begin - 1);
}

using WindowWatchProgram = WindowProgram;

TEST_F(WindowWatchProgram, TheFreezeWatchdogRunsAndTheDiskWatchIsInstalledWhenAsked) {
    auto program = start({}, {"KZO_DISK_WATCH=1"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    EXPECT_TRUE(kzo::testing::eventually(
        [&] { return std::ranges::count(thread_names(program->pid()), "freeze watch") == 1; }, 10s))
        << "one watchdog beside the window";
    // The test mode's access dump is written by the window thread every frame: the watch names that call
    // once, however many frames wrote it.
    const std::string passes =
        "disk watch: the window thread made a file call (open " + (dump / "passes.txt").string() + "), from:";
    ASSERT_TRUE(wait_for_log(passes, 20s)) << log_text();
    const std::string log = log_text();
    EXPECT_EQ(log.find(passes), log.rfind(passes)) << log;
    EXPECT_EQ(log.find("disk watch: not on this system"), std::string::npos) << log;
    // The start says the watch is on and how much it watches, each line saying "disk watch" once.
    EXPECT_NE(line_with(log, "disk watch: the window thread's file calls are logged").find(" INFO "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" entries of the offset tables watched"), std::string::npos) << log;
    EXPECT_EQ(log.find("disk watch: disk watch"), std::string::npos) << log;
    // A window that keeps answering is never reported.
    EXPECT_EQ(log.find("the window stopped responding"), std::string::npos) << log;
    exit_program(*program);
    const auto status = program->wait_status();
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << program->log();
    EXPECT_FALSE(fs::exists(data / "crashes")) << "no freeze report";
}

// The test delay slows every file call and logs the window thread's calls it slowed; the log says both
// before anything else is slowed.
TEST_F(WindowWatchProgram, TheSlowDiskTestSaysSoInTheLogAndLogsTheWindowsCalls) {
    auto program = start({}, {"KZO_TEST_SLOW_DISK=2"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    const std::string passes =
        "disk watch: the window thread made a file call (open " + (dump / "passes.txt").string() + "), from:";
    ASSERT_TRUE(wait_for_log(passes, 20s)) << log_text();
    const std::string log = log_text();
    const auto said = log.find("disk test: every file call waits 2 ms from the first frame on");
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_LT(said, log.find("first frame drawn")) << log;
    const auto logged = log.find("disk watch: the window thread's file calls are logged");
    EXPECT_NE(logged, std::string::npos) << log;
    EXPECT_LT(logged, log.find("first frame drawn")) << log;
    exit_program(*program);
}

// A delay written with its sign slows the run as well; what it switches on is said as information, the
// slowing itself as a warning.
TEST_F(WindowWatchProgram, ASignedSlowDiskDelayIsTaken) {
    auto program = start({}, {"KZO_TEST_SLOW_DISK=+3"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    const std::string log = log_text();
    EXPECT_NE(line_with(log, "disk test: every file call waits 3 ms from the first frame on").find(" WARN "),
              std::string::npos)
        << log;
    EXPECT_NE(line_with(log, "disk watch: the window thread's file calls are logged").find(" INFO "),
              std::string::npos)
        << log;
    exit_program(*program);
}

// A window that stops answering inside a step of its frame is reported at that step: here the request
// that came in runs the stall.
TEST_F(WindowWatchProgram, AFreezeIsReportedAtTheStepThatStalled) {
    auto program = start({}, {"KZO_CRASH_TEST=1"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    send_show(data / "ipc.json", "crash-test:spin");
    ASSERT_TRUE(wait_for_log("the window stopped responding (", 60s)) << log_text();
    EXPECT_NE(
        log_text().find("the window stopped responding (8 s into a frame, in its UI, at the commands that "
                        "came in)"),
        std::string::npos)
        << log_text();
    EXPECT_TRUE(wait_for_log("the window answers again", 60s)) << log_text();
    exit_program(*program);
}

// Minimized or hidden to the tray and only waiting, the window may be paged out: its stall is warned about
// at 8 s with the time it has, and not reported when it ends before that.
class OutOfSightProgram : public WindowProgram {
  protected:
    void stall_out_of_sight(std::string_view how) {
        auto program = start({}, {"KZO_CRASH_TEST=1"});
        ASSERT_TRUE(program) << program.error();
        ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
        send_show(data / "ipc.json", "crash-test:" + std::string(how) + "-stall:11");
        ASSERT_TRUE(wait_for_log("crash test: the window thread waits 11 s, running nothing", 30s))
            << log_text();
        ASSERT_TRUE(wait_for_log("the window answers again", 60s)) << log_text();
        const std::string log = log_text();
        EXPECT_NE(
            log.find("the window hasn't answered for 8 s, with every window of KZO's hidden or minimized "
                     "and its thread waiting (in its UI, at the start of the frame): reported if it "
                     "still doesn't 68 s after the stall's start"),
            std::string::npos)
            << log;
        EXPECT_NE(log.find("the window answers again (every window was hidden or minimized, and the computer "
                           "kept its thread waiting)"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("the window stopped responding"), std::string::npos) << log;
        exit_program(*program);
        EXPECT_FALSE(fs::exists(data / "crashes")) << "no freeze report";
    }
};

TEST_F(OutOfSightProgram, AMinimizedWindowsWaitIsWarnedAboutAndNotReported) {
    stall_out_of_sight("minimized");
}

TEST_F(OutOfSightProgram, AHiddenWindowsWaitIsWarnedAboutAndNotReported) {
    stall_out_of_sight("hidden");
}

TEST_F(WindowWatchProgram, WithoutAskingNoDiskWatchIsInstalled) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    EXPECT_EQ(std::ranges::count(thread_names(program->pid()), "freeze watch"), 1);
    EXPECT_EQ(log_text().find("disk watch:"), std::string::npos) << log_text();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
