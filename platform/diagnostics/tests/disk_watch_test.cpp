// The disk watch in this very process: the window thread's file calls counted and logged once per call
// text, other threads' left alone, the slow-disk delay, and the frames the log keeps.

#include "platform/diagnostics/disk_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/files/tests/temp_folder.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// log_filter is checked on made-up traces, so no hook needs to be installed here.
TEST(DiskWatch, KeepsTheProgramsOwnFrames) {
    // Neither frame names anything in kzo::, so a fixed sentence stands in for the empty list.
    EXPECT_EQ(log_filter("0: ?\n1: std::thread::run\n"), "  (no frames of KZO's: a debug build names them)");
    // Frame 0 goes although it is in kzo::, since it belongs to the watch's own hooks, and frame 2
    // goes as foreign. An "at" line stays with the frame above it. Kept frames keep their numbers,
    // here 1 and 3, and lose trailing blanks.
    EXPECT_EQ(
        log_filter("  0: kzo::platform::disk_watch_hooks::hook_stat(char const*, stat*)\n"
                   "1: kzo::ui::draw_list(kzo::ui::Ui&)\n"
                   "at app/window/main/list.cpp:12\n"
                   "2: main\n"
                   "3: kzo::app::tick()  \n"),
        "  1: kzo::ui::draw_list(kzo::ui::Ui&)\n      at app/window/main/list.cpp:12\n  3: kzo::app::tick()");
    std::string many;
    for (int i = 0; i < 60; ++i) many += std::to_string(i) + ": kzo::f" + std::to_string(i) + "()\n";
    const auto kept = log_filter(many);
    // 48 kept lines joined without a final line break hold 47 breaks.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 47) << "48 frames at most";
}

TEST(DiskWatch, CountsAndLogsTheWindowThreadsFileCalls) {
    test_helpers::TempFolder dir("kzo-disk-watch");
    std::mutex mutex;
    std::vector<std::string> lines;
    // The sink holds references to the two locals above, so it has to be taken out again before
    // they go. The mutex covers messages logged from other threads.
    log::set_sink([&](log::Level, std::string_view, std::string_view message) {
        std::lock_guard lock(mutex);
        if (message.starts_with("disk watch: the window thread")) lines.emplace_back(message);
    });
    ASSERT_TRUE(install_disk_watch({true, 0})) << "not on this system";
    mark_window_thread();
    activate_disk_watch();
    // The counter runs on for the whole process, so only the difference belongs to this test.
    const auto before = window_file_calls();
    const auto file = dir.path() / "seen.txt";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file));
    std::ofstream(dir.path() / "made.txt") << "x";
    fs::rename(dir.path() / "made.txt", dir.path() / "moved.txt");
    // Joined before the counter is read, so this call is over by then and would show up if it were
    // counted.
    std::thread([&] { (void)fs::exists(dir.path() / "other thread"); }).join();
    const auto counted = window_file_calls() - before;
    // Watch and sink are undone before the checks, because a failing ASSERT leaves the test at
    // once.
    install_disk_watch({false, 0});
    log::set_sink({});
    // Two looks, one open and one rename make four; the library may add calls of its own.
    EXPECT_GE(counted, 4u);
    std::lock_guard lock(mutex);
    const auto has = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const auto& l) { return l.find(text) != std::string::npos; });
    };
    // Both looks at seen.txt count towards the four, yet they share one log line.
    EXPECT_EQ(has("(look at " + file.string() + ")"), 1) << "a repeated call is logged once";
    EXPECT_EQ(has("(rename " + (dir.path() / "made.txt").string() + " -> " +
                  (dir.path() / "moved.txt").string() + ")"),
              1);
    EXPECT_EQ(has("(open " + (dir.path() / "made.txt").string() + ")"), 1);
    EXPECT_EQ(has("other thread"), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("), from:\n  "), std::string::npos) << lines[0];
}

TEST(DiskWatch, TheSlowDiskDelaysEveryThread) {
    test_helpers::TempFolder dir("kzo-disk-watch");
    ASSERT_TRUE(install_disk_watch({false, 200}));
    activate_disk_watch();
    std::chrono::steady_clock::duration took{};
    // This thread is never marked as the window thread, and logging is off: the delay alone is at
    // work.
    std::thread([&] {
        const auto t0 = std::chrono::steady_clock::now();
        (void)fs::exists(dir.path() / "x");
        took = std::chrono::steady_clock::now() - t0;
    }).join();
    install_disk_watch({false, 0});
    // Only a lower bound holds, as a loaded machine can take longer.
    EXPECT_GE(took, 200ms);
}

}  // namespace
}  // namespace kzo::platform
