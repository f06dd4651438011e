/*
 * Drives `run_supervised` with real `/bin/sh` scripts and checks what it hands back: the exit
 * code, the error output it kept, the chunks passed to the handler, or the kind of error. Each
 * call passes a command, optional input text, an output handler, a pointer to a cancel flag and a
 * watcher whose error ends the call. Timing matters in several tests, where a script outlives the
 * cancel or watcher signal, or waits for a file the handler creates. The last two tests start no
 * program and check the line-picking helpers and the file lookups.
 */
#include "extract/supervised.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "extract/tests/fixtures.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

// The whole script is one argument after `-c`, so quotes, pipes and redirections are left to the
// shell.
SupervisedCommand shell(const std::string& script) {
    return {"/bin/sh", {"-c", script}, std::nullopt, {}};
}

TEST(RunSupervised, ErrorOutputKeepsExactlyItsFirstFourMebibytes) {
    // The script writes 10 MiB, well over the limit, and reaches `exit 4` only after `tr` has
    // ended. A reader that stopped at 4 MiB but held the pipe open would block `tr` and hang here.
    auto out = run_supervised(shell("head -c 10485760 /dev/zero | tr '\\0' e >&2; exit 4"), std::nullopt, {},
                              nullptr, {});
    ASSERT_TRUE(out) << out.error().display();
    EXPECT_EQ(out->exit_code, 4);
    EXPECT_EQ(out->error_output.size(), 4194304u);
    EXPECT_EQ(out->error_output.find_first_not_of('e'), std::string::npos);
}

TEST(RunSupervised, InputArrivesAsOneLineAndOutputReachesTheHandler) {
    std::string seen;
    auto out = run_supervised(shell("read line; echo \"got $line\"; echo err >&2"), std::string("pass word"),
                              [&](std::string_view chunk) { seen += chunk; }, nullptr, {});
    ASSERT_TRUE(out);
    EXPECT_EQ(seen, "got pass word\n");
    EXPECT_EQ(out->error_output, "err\n");
    // A program that never reads its input does not fail the call.
    auto ignored = run_supervised(shell("exit 0"), std::string(1 << 20, 'x'), {}, nullptr, {});
    // 1 MiB is more than a pipe usually buffers, so the shell can be gone before all of it is
    // written; that broken write must not become an error.
    ASSERT_TRUE(ignored);
}

// 7-Zip redraws its percentage with backspaces and ends no line: the handler must see it while it runs.
// The program waits (10 s at most) for the handler's sign that the unfinished line arrived.
TEST(RunSupervised, OutputWithoutALineFeedReachesTheHandlerWhileTheProgramRuns) {
    kzo::testing::TempDir dir;
    const std::string seen_mark = (dir.path() / "seen").string();
    std::string seen;
    // The script polls 100 times, 0.1 s apart, and its last test sets the exit code: 0 if the mark
    // exists, 1 if the handler saw the text too late.
    auto out = run_supervised(
        shell("printf ' 45%%\\b\\b\\b\\b'; i=0; while [ ! -e '" + seen_mark +
              "' ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; [ -e '" + seen_mark + "' ]"),
        std::nullopt,
        [&](std::string_view chunk) {
            seen += chunk;
            // The search runs over all text so far because a chunk may end inside "45%". The
            // braces matter: `std::ofstream(seen_mark);` would declare a variable of that name and
            // create no file.
            if (seen.find("45%") != std::string::npos) std::ofstream{seen_mark};
        },
        nullptr, {});
    ASSERT_TRUE(out) << out.error().display();
    EXPECT_EQ(out->exit_code, 0);
    EXPECT_EQ(seen, " 45%\b\b\b\b");
}

// Output arrives in chunks of at most 4096 bytes, all of it, in order.
TEST(RunSupervised, OutputChunksHoldAtMost4096Bytes) {
    std::string seen;
    std::size_t largest = 0;
    // 100000 bytes can't fit in fewer than 25 chunks of 4096, so the order of the chunks is tested
    // as well as their size.
    auto out = run_supervised(shell("head -c 100000 /dev/zero | tr '\\0' a"), std::nullopt,
                              [&](std::string_view chunk) {
                                  largest = std::max(largest, chunk.size());
                                  seen += chunk;
                              },
                              nullptr, {});
    ASSERT_TRUE(out);
    EXPECT_EQ(seen, std::string(100000, 'a'));
    EXPECT_LE(largest, 4096u);
}

TEST(RunSupervised, CancelStopsARunningProgram) {
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    auto out = run_supervised(shell("sleep 30"), std::nullopt, {}, &cancel, {});
    // Joined before the asserts: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the whole process.
    stopper.join();
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, ExtractErrorKind::Cancelled);
}

TEST(RunSupervised, AlreadyCancelledStartsNothing) {
    kzo::testing::TempDir dir;
    std::atomic<bool> cancel{true};
    auto out =
        run_supervised(shell("touch " + (dir.path() / "started").string()), std::nullopt, {}, &cancel, {});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, ExtractErrorKind::Cancelled);
    // The script's one effect is this file, so its absence shows that the shell never ran.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "started"));
}

TEST(RunSupervised, WatcherErrorsStopTheProgramOrOverrideItsEnd) {
    int calls = 0;
    // The first call lets the program go on and the second refuses, so the watcher has to be asked
    // repeatedly while `sleep` runs.
    auto stopped = run_supervised(shell("sleep 30"), std::nullopt, {}, nullptr, [&]() -> ExtractResult<> {
        if (++calls == 2) return std::unexpected(ExtractError::too_many_entries());
        return {};
    });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, ExtractErrorKind::TooManyEntries);

    // The program itself ends well with 0, yet the watcher's error is the result.
    auto after_end = run_supervised(shell("exit 0"), std::nullopt, {}, nullptr, []() -> ExtractResult<> {
        return std::unexpected(ExtractError::too_large(9, 1));
    });
    ASSERT_FALSE(after_end);
    EXPECT_EQ(after_end.error().kind, ExtractErrorKind::TooLarge);
}

TEST(RunSupervised, AProgramThatCannotStartIsAnIoError) {
    auto out = run_supervised({"/nonexistent/hatchzip", {}, std::nullopt, {}}, std::nullopt, {}, nullptr, {});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, ExtractErrorKind::Io);
}

TEST(OutputLines, FirstTextAndErrorLines) {
    // Blank lines are passed over and "error:" prefixes that follow each other directly are all
    // removed; a space between them stops that, so "error: error: disk full" loses one. The first
    // line with text wins even if a later one starts with "error:", and a line with nothing behind
    // its prefix counts as blank.
    const std::pair<std::string, std::optional<std::string>> error_lines[] = {
        {"\n  error:error: bad header\n", "bad header"},
        {"error: error: disk full", "error: disk full"},
        {"warning: x\nerror: y", "warning: x"},
        {"error:\n  \nlast", "last"},
        {"", std::nullopt},
    };
    for (const auto& [text, line] : error_lines) EXPECT_EQ(first_error_line(text), line) << text;
    // The line comes back with its spaces, unlike the one from `first_error_line`.
    EXPECT_EQ(first_text_line("\n \n  two \nthree"), "  two ");
    EXPECT_EQ(first_text_line(" \n\t"), std::nullopt);
}

TEST(ProgressFile, LooksBesideTheArchive) {
    kzo::testing::TempDir dir;
    EXPECT_FALSE(has_hatchzip_progress_file(dir.path() / "b.zip"));
    // An empty file is enough, and b.zip itself is never created: the lookup goes by the name with
    // ".hatchzip" added.
    testing::write_bytes(dir.path() / "b.zip.hatchzip", "");
    EXPECT_TRUE(has_hatchzip_progress_file(dir.path() / "b.zip"));
    auto facts = path_exists(dir.path() / "b.zip.hatchzip");
    EXPECT_TRUE(facts.exists);
    EXPECT_EQ(facts.size, 0u);
    EXPECT_FALSE(path_exists(dir.path() / "nothing").exists);
}

}  // namespace
}  // namespace kzo::extract
