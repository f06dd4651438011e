#pragma once
// Optional outside programs (servers, tools) that some tests need: such a test skips, with the reason, when
// the program is missing; it never passes without having run.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::testing {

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

// Use in a test body or SetUp: skips the test with "<what> is not installed" unless `program` can be run.
// The empty branch keeps an `else` written after the macro from pairing with the wrong `if`.
#define KZO_SKIP_IF_MISSING(program, what)            \
    if (::kzo::testing::program_installed(program)) { \
    } else                                            \
        GTEST_SKIP() << what << " is not installed (" << std::filesystem::path(program).string() << ")"
