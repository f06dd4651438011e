// The gate of the test variables: which runs count as test runs, and that this test program is one.
#include "platform/files/test_hooks.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kzo::platform {
namespace {

TEST(TestHooks, OnlyTheOffscreenModeOrATestProgramOpensTheGateAndOnlyTheOffscreenModeTheCrashHooks) {
    using V = std::optional<std::string>;
    struct Case {
        V offscreen, program;
        bool counts, crash;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false},  // a user's run
        {V("0"), V("0"), false, false},
        {V(""), V(""), false, false},
        {V("1 "), V("yes"), false, false},  // exactly "1" only
        {V("true"), V("true"), false, false},
        {V("1"), std::nullopt, true, true},
        {std::nullopt, V("1"), true, false},  // a test program's own server
        {V("1"), V("1"), true, true},
    };
    for (const Case& c : cases) {
        const TestModeFacts facts{c.offscreen, c.program};
        EXPECT_EQ(test_variables_count(facts), c.counts)
            << c.offscreen.value_or("-") << c.program.value_or("-");
        EXPECT_EQ(crash_hooks_count(facts), c.crash) << c.offscreen.value_or("-") << c.program.value_or("-");
    }
}

TEST(TestHooks, ThisTestProgramIsMarkedSoItsHooksCount) {
    ASSERT_EQ(std::getenv("KZO_TEST_PROGRAM"), std::string_view("1"));
    EXPECT_TRUE(test_variables_count());
    ::setenv("KZO_TEST_HOOK_PROBE", "on", 1);
    EXPECT_EQ(test_hook("KZO_TEST_HOOK_PROBE"), "on");
    EXPECT_TRUE(test_hook_is("KZO_TEST_HOOK_PROBE", "on"));
    EXPECT_FALSE(test_hook_is("KZO_TEST_HOOK_PROBE", "o"));
    ::unsetenv("KZO_TEST_HOOK_PROBE");
    EXPECT_FALSE(test_hook_set("KZO_TEST_HOOK_PROBE"));
    // The crash hooks follow the off-screen mode alone.
    ::setenv("KZO_TEST_HOOK_PROBE", "segv", 1);
    EXPECT_EQ(crash_hook("KZO_TEST_HOOK_PROBE").has_value(), offscreen_test_mode());
    ::unsetenv("KZO_TEST_HOOK_PROBE");
}

}  // namespace
}  // namespace kzo::platform
