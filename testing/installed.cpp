/*
 * Finds executables and runs them for tests. One path check serves both a name with a slash and
 * the walk through PATH, and run_tool reduces the outcome of a process to an exit code and an
 * error text.
 */
#include "testing/installed.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/runtime/process.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

bool program_installed(const fs::path& program) {
    struct stat st {};
    // stat follows symbolic links, so a link to a program counts. The regular file test is needed
    // because X_OK also succeeds on a folder that may be entered.
    return ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(program.c_str(), X_OK) == 0;
}

std::optional<fs::path> find_program(std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        if (program_installed(name)) return fs::path(name);
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        std::size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        // Moves on before the empty check, so its `continue` can't loop forever: "/a::/b" gives
        // "/a", "", "/b", and then the list is empty.
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // An empty entry would mean the current folder; tests never want a program from there.
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / name;
        if (program_installed(candidate)) return candidate;
    }
    return std::nullopt;
}

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                 std::optional<std::string> input) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.args = args;
    spec.working_folder = cwd;
    spec.stdin_data = std::move(input);
    spec.stdout_mode = platform::OutputMode::Discard;
    spec.time_limit = std::chrono::milliseconds(60000);
    auto r = platform::run_process(spec);
    if (!r) return {-1, r.error().text};
    // A run without an exit code reports -1, as one that returned an error does.
    return {r->exit_code.value_or(-1), r->err};
}

}  // namespace kzo::testing
