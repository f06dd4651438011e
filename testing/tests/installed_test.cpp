// A missing server or tool skips a test, and fails it where every server is required.

#include "testing/installed.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/environment.hpp"

namespace kzo::testing {
namespace {

// Both helpers exist so that the skip or failure the macro raises happens inside a call, which the
// test can wrap in a reporter and inspect.
void needs_a_missing_tool() {
    KZO_SKIP_MISSING() << "the tool is not installed";
}

void needs_a_missing_program() {
    KZO_SKIP_IF_MISSING("/nonexistent/kzo-tool", "kzo-tool");
}

struct Case {
    std::optional<std::string> require;
    bool fails;
};

TEST(SkipMissing, SkipsOrFailsAsKzoRequireServersSays) {
    // Only "1" turns a missing tool into a failure; unset, "0" and the empty string all skip. Each
    // setting is tried with both helpers.
    const Case cases[] = {{std::nullopt, false}, {"0", false}, {"", false}, {"1", true}};
    for (const auto& c : cases) {
        for (auto* body : {&needs_a_missing_tool, &needs_a_missing_program}) {
            SCOPED_TRACE(c.require.value_or("(unset)"));
            ScopedVariable require("KZO_REQUIRE_SERVERS", c.require);
            ::testing::TestPartResultArray results;
            {
                ::testing::ScopedFakeTestPartResultReporter reporter(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
                // While the reporter lives, results raised on this thread go to `results` and not
                // to the running test, so an expected failure does not fail it. The inner scope
                // ends that before the checks below, which must count.
                body();
            }
            ASSERT_EQ(results.size(), 1);
            const auto& result = results.GetTestPartResult(0);
            EXPECT_EQ(result.fatally_failed(), c.fails);
            EXPECT_EQ(result.skipped(), !c.fails);
            EXPECT_NE(std::string(result.message()).find("not installed"), std::string::npos)
                << result.message();
        }
    }
}

TEST(SkipMissing, AnInstalledProgramLetsTheTestRun) {
    // With "1" a program wrongly taken for missing would give a failure; no result at all shows
    // that the macro neither failed nor skipped.
    ScopedVariable require("KZO_REQUIRE_SERVERS", "1");
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        [] { KZO_SKIP_IF_MISSING("/bin/sh", "sh"); }();
    }
    EXPECT_EQ(results.size(), 0);
}

}  // namespace
}  // namespace kzo::testing
