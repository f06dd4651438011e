// The crash test hook's switch, mode texts and pending stalls; its failures run in the headless tests.
#include "crash/crash_test.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/diagnostics/freeze_watch.hpp"

using namespace kzo::crash;

namespace {

// A count after the colon is used only when the whole rest is a number that fits: "+7" gives 7 and
// "0" stays 0. A missing, negative, non-numeric, trailing or overflowing count falls back to 12,
// and the mode name is kept.
TEST(CrashTestHook, ModeTexts) {
    const std::pair<const char*, CrashTestMode> cases[] = {
        {"spin", {"spin", 12}},
        {"hidden-stall:5", {"hidden-stall", 5}},
        {"minimized-spin:+7", {"minimized-spin", 7}},
        {"hidden-spin:0", {"hidden-spin", 0}},
        {"hidden-spin:", {"hidden-spin", 12}},
        {"hidden-spin:+", {"hidden-spin", 12}},
        {"hidden-spin:-3", {"hidden-spin", 12}},
        {"hidden-spin:ten", {"hidden-spin", 12}},
        {"hidden-spin:5:6", {"hidden-spin", 12}},
        {"hidden-spin:99999999999999999999999", {"hidden-spin", 12}},
        {"", {"", 12}},
    };
    for (const auto& [text, mode] : cases) EXPECT_EQ(read_crash_test_mode(text), mode) << text;
}

// The switch is the environment variable holding exactly "1"; even "1 " leaves the hook off. It is
// looked up at each call, so the test can flip it within one process.
TEST(CrashTestHook, OnlyTheSwitchMakesItActAndAStallWaitsItsTurn) {
    for (const char* off : {"", "0", "1 ", "true"}) {
        ::setenv("KZO_CRASH_TEST", off, 1);
        EXPECT_FALSE(crash_test_enabled()) << off;
        EXPECT_FALSE(take_crash_test_request("crash-test:hidden-spin:0")) << off;
        EXPECT_FALSE(pending_stall()) << off;
    }
    ::unsetenv("KZO_CRASH_TEST");
    run_crash_test("hidden-spin:0");
    EXPECT_FALSE(pending_stall());

    ::setenv("KZO_CRASH_TEST", "1", 1);
    EXPECT_FALSE(take_crash_test_request("crash-test:"));
    EXPECT_FALSE(take_crash_test_request("options"));
    // The prefix with some text after it is enough to claim a request, so an unknown mode is taken
    // but leaves no stall pending.
    EXPECT_TRUE(take_crash_test_request("crash-test:no-such-mode"));
    EXPECT_FALSE(pending_stall());

    // Clock readings before and after the request bracket the unknown moment at which it computed
    // the start time.
    std::uint64_t before = kzo::platform::uptime_ms();
    EXPECT_TRUE(take_crash_test_request("crash-test:hidden-spin:0"));
    std::optional<PendingStall> stall = pending_stall();
    ASSERT_TRUE(stall);
    EXPECT_GE(stall->start_ms, before + kStallDelayMs);
    EXPECT_LE(stall->start_ms, kzo::platform::uptime_ms() + kStallDelayMs);
    EXPECT_EQ(stall->seconds, 0u);
    EXPECT_TRUE(stall->spin);
    EXPECT_FALSE(run_due_stall(stall->start_ms - 2));
    EXPECT_TRUE(pending_stall());
    // One millisecond early counts as due; the stall runs once.
    EXPECT_TRUE(run_due_stall(stall->start_ms - 1));
    EXPECT_FALSE(pending_stall());
    EXPECT_FALSE(run_due_stall(stall->start_ms + 10));

    run_crash_test("minimized-stall:0");
    ASSERT_TRUE(pending_stall());
    EXPECT_FALSE(pending_stall()->spin);
    // A stall of 0 seconds has to return almost at once, though it was run as due.
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(run_due_stall(pending_stall()->start_ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ::unsetenv("KZO_CRASH_TEST");
}

}  // namespace
