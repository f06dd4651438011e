#pragma once
// Optional outside programs (servers, tools) that some tests need: such a test skips, with the reason, when
// the program is missing, and fails instead where every one must be present; it never passes without having
// run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::testing {

// True where every server and tool the tests use must be present (KZO_REQUIRE_SERVERS=1, set under CI).
inline bool servers_required() {
    const char* value = std::getenv("KZO_REQUIRE_SERVERS");
    return value != nullptr && std::string_view(value) == "1";
}
inline ::testing::TestPartResult::Type missing_result() {
    return servers_required() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}
inline const char* missing_heading() {
    return servers_required() ? "Missing, and KZO_REQUIRE_SERVERS=1 requires it" : "";
}

// True when the file exists and may be executed.
bool program_installed(const std::filesystem::path& program);

// The first executable `name` in the folders of $PATH; none when there is no such program.
std::optional<std::filesystem::path> find_program(std::string_view name);

struct ToolRun {
    int exit_code = -1;
    std::string err;
};
// Runs a tool with an argument vector in the folder; `input` goes to its standard input.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd, std::optional<std::string> input = std::nullopt);

}  // namespace kzo::testing

// Ends a test (or its SetUp) that cannot run because a server or tool it needs is missing, with the reason
// streamed after it: `KZO_SKIP_MISSING() << "7-Zip is not installed";`. The test skips, or fails where every
// server is required. Skips for other reasons (root, a kernel feature) stay GTEST_SKIP.
#define KZO_SKIP_MISSING()                                                          \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::kzo::testing::missing_heading(), \
                             ::kzo::testing::missing_result())

// Use in a test body or SetUp: skips the test with "<what> is not installed" unless `program` can be run.
// The empty branch keeps an `else` written after the macro from pairing with the wrong `if`.
#define KZO_SKIP_IF_MISSING(program, what)            \
    if (::kzo::testing::program_installed(program)) { \
    } else                                            \
        KZO_SKIP_MISSING() << what << " is not installed (" << std::filesystem::path(program).string() << ")"
