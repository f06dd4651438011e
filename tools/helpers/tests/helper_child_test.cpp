#include "tools/helpers/helper_child.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/file_lock.hpp"
#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/scratch.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A helper stand-in: a shell script with the given body, made executable in `folder`.
fs::path fake_helper(const fs::path& folder, std::string_view name, std::string_view body) {
    fs::create_directories(folder);
    fs::path path = folder / std::string(name);
    // The temporary stream is closed when this statement ends; Linux refuses to run a file that is
    // still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Tells whether a process has ended, counting a zombie as ended: it no longer runs, but its id
// stays in use until its parent collects it.
bool process_gone(int pid) {
    // Signal 0 delivers nothing and only asks whether the process can be signalled.
    if (::kill(pid, 0) != 0) return true;
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself contain one, so the search goes from
    // the end. In "42 (sh) Z 1" the last parenthesis is at index 6 and the state letter at index
    // 8. Text without a parenthesis counts as gone, as the process may end between the two checks.
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// Reads until next_line gives nothing, so it blocks for as long as the helper's output stays open
// and the launcher keeps reading.
std::vector<HelperLine> all_lines(HelperChild& child) {
    std::vector<HelperLine> lines;
    while (auto line = child.next_line()) lines.push_back(*line);
    return lines;
}

HelperCommand command_for(const fs::path& program) {
    HelperCommand command = helper_command(program);
    return command;
}

TEST(CleanSearchPath, KeepsOnlyAbsoluteFoldersThatExistInTheirOrder) {
    testing::TempDir dir("path");
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "real");
    fs::create_symlink(dir.path() / "real", dir.path() / "link");
    std::ofstream(dir.path() / "file") << "x";
    const std::string a = (dir.path() / "a").string(), link = (dir.path() / "link").string();
    const std::string missing = (dir.path() / "missing").string(), file = (dir.path() / "file").string();
    struct Case {
        std::string path;
        std::vector<std::string> kept;
    };
    // A link to a folder is kept under its own name and not resolved. The missing folder, the
    // plain file, the relative entries and the empty entry all drop out, and the rest is not
    // sorted.
    const Case cases[] = {
        {a + ":" + missing + ":" + file + ":" + link, {a, link}},
        {"relative:" + a + "::.", {a}},
        {"", {}},
        {link + ":" + a, {link, a}},
    };
    for (const Case& c : cases) EXPECT_EQ(clean_search_path(c.path), c.kept) << c.path;
}

TEST(CheckArgument, RefusesLineBreaksAndNulButNotTabs) {
    EXPECT_EQ(check_argument("a\tb").value(), "a\tb");
    // The NUL case passes its length of 3; without it the string would end at "a" and be a valid
    // argument.
    for (std::string bad : {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
        auto r = check_argument(bad);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(fmt_proc_error(r.error()), "an argument contains a line break or NUL");
    }
}

TEST(SpawnHelper, GivesTheHelperItsEnvironmentAndAPrivateTemporaryFolder) {
    testing::TempDir dir("env");
    fs::path record = dir.path() / "env.txt";
    // The script writes its environment to the file named by its argument and prints nothing,
    // which is why no lines are expected below.
    fs::path program = fake_helper(dir.path(), "yt-dlp", "env > \"$1\"; pwd >> \"$1\"");
    HelperCommand command = command_for(program);
    command.args = {record.string()};
    std::string missing = (dir.path() / "missing").string();
    // Two of the four entries must disappear before the helper sees them, leaving "/usr/bin:/bin".
    command.set_env("PATH", "/usr/bin:" + missing + ":relative:/bin");
    auto child = spawn_helper(command, "yt-dlp");
    ASSERT_TRUE(child.has_value()) << fmt_proc_error(child.error());
    EXPECT_TRUE(all_lines(*child).empty());
    ASSERT_TRUE(child->wait().has_value());
    std::string env = read_file(record);
    EXPECT_NE(env.find("PYTHONIOENCODING=utf-8\n"), std::string::npos);
    // The leading line break ties the match to the start of a line, so a variable whose name
    // merely ends in PATH cannot satisfy it.
    EXPECT_NE(env.find("\nPATH=/usr/bin:/bin\n"), std::string::npos) << env;
    std::optional<fs::path> scratch = scratch_dir();
    ASSERT_TRUE(scratch.has_value());
    for (const char* v : {"TMPDIR", "TEMP", "TMP"})
        EXPECT_NE(env.find(std::string("\n") + v + "=" + scratch->string() + "\n"), std::string::npos) << v;
    struct stat st {};
    ASSERT_EQ(::stat(scratch->c_str(), &st), 0);
    // Other users must not be able to read or enter the temporary folder, so both its mode and its
    // owner are checked.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(SpawnHelper, ReadsLinesThenEndsWithoutGivingUp) {
    testing::TempDir dir("lines");
    // The last text has no line break; it must still arrive as a line when the output ends.
    fs::path program = fake_helper(dir.path(), "yt-dlp", "echo one; echo two; printf three");
    auto child = spawn_helper(command_for(program), "yt-dlp");
    ASSERT_TRUE(child.has_value());
    auto lines = all_lines(*child);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "one");
    EXPECT_EQ(lines[2].text, "three");
    EXPECT_FALSE(lines[0].cut);
    EXPECT_FALSE(child->gave_up());
}

TEST(SpawnHelper, LongLinesArriveInPiecesOfTheLimit) {
    testing::TempDir dir("long");
    fs::path program =
        fake_helper(dir.path(), "yt-dlp", "head -c 200000 /dev/zero | tr '\\0' x; echo; echo end");
    HelperOptions options;
    // The 200000 characters make three full pieces of 65536 and a rest of 3392. With the line
    // "end" that gives five entries.
    options.line_limit = 65536;
    auto child = spawn_helper(command_for(program), "yt-dlp", options);
    ASSERT_TRUE(child.has_value());
    auto lines = all_lines(*child);
    ASSERT_EQ(lines.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].text.size(), 65536u);
        // The flag means that the same line goes on in the next entry; the piece that finishes the
        // line does not carry it.
        EXPECT_TRUE(lines[i].cut);
    }
    EXPECT_EQ(lines[3].text.size(), 200000u - 3 * 65536u);
    EXPECT_FALSE(lines[3].cut);
    EXPECT_EQ(lines[4].text, "end");
}

// More lines than the queue holds, taken slowly: all arrive in order, and standard error is read meanwhile.
TEST(SpawnHelper, AFullQueueHoldsOutputBackWithoutLosingLines) {
    testing::TempDir dir("queue");
    fs::path program = fake_helper(dir.path(), "yt-dlp", "seq 1 5000; echo 'ERROR: late' >&2; exit 2");
    auto child = spawn_helper(command_for(program), "yt-dlp");
    ASSERT_TRUE(child.has_value());
    // The pause lets the script write ahead of the reader, so the queue can fill before the first
    // line is taken.
    std::this_thread::sleep_for(200ms);
    std::size_t n = 0;
    while (auto line = child->next_line()) {
        ++n;
        // The text of line n is the number n, so a lost, doubled or swapped line stops the test at
        // the first wrong one.
        ASSERT_EQ(line->text, std::to_string(n));
        if (n % 1000 == 0) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(n, 5000u);
    auto ended = child->wait();
    ASSERT_TRUE(ended.has_value());
    // An exit code other than 0 is still a value from wait; turning it into a failure is left to
    // the caller, here through error_line_text.
    EXPECT_EQ(ended->exit_code, 2);
    EXPECT_EQ(fmt_proc_error(error_line_text(*child)), "yt-dlp failed: late");
}

// A run dropped with a full queue and a grandchild still writing: the release ends both without waiting.
TEST(SpawnHelper, ReleasingWithUnreadLinesEndsTheGroupAtOnce) {
    testing::TempDir dir("unread");
    fs::path pid_file = dir.path() / "grandchild";
    fs::path program =
        fake_helper(dir.path(), "yt-dlp", "(while :; do echo more; done) & echo $! > \"$1\"; wait");
    HelperCommand command = command_for(program);
    command.args = {pid_file.string()};
    int grandchild = 0;
    auto started = std::chrono::steady_clock::now();
    {
        // The child lives in this inner block so that its destructor, which ends the group, has
        // run before the time is checked.
        auto child = spawn_helper(command, "yt-dlp");
        ASSERT_TRUE(child.has_value());
        ASSERT_TRUE(child->next_line().has_value());
        // The grandchild keeps writing while nobody reads, which lets the output pile up, and the
        // shell gets time to store the grandchild's id.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        grandchild = std::atoi(read_file(pid_file).c_str());
        ASSERT_GT(grandchild, 0);
    }
    // The 200 ms pause is part of this time. A release that waited for the endless output would
    // never get here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(testing::eventually([&] { return process_gone(grandchild); }));
}

TEST(SpawnHelper, GivesUpTwoSecondsAfterTheExitWhenAGrandchildHoldsTheOutput) {
    testing::TempDir dir("grace");
    fs::path pid_file = dir.path() / "grandchild";
    // The sleeping grandchild inherits the output, so the end of the output does not come when the
    // shell exits after "bye".
    fs::path program = fake_helper(dir.path(), "yt-dlp", "sleep 60 & echo $! > \"$1\"; echo bye");
    HelperCommand command = command_for(program);
    command.args = {pid_file.string()};
    std::vector<std::string> logged;
    log::set_sink([&](log::Level, std::string_view target, std::string_view message) {
        // Other parts of the program may log meanwhile; only messages of this target are counted.
        if (target == "kzo_tools::proc") logged.emplace_back(message);
    });
    auto started = std::chrono::steady_clock::now();
    auto child = spawn_helper(command, "yt-dlp");
    ASSERT_TRUE(child.has_value());
    auto lines = all_lines(*child);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(child->gave_up());
    // The lower bound sits a little under the two seconds to allow for timing, and the upper one
    // stays far below the grandchild's 60 seconds, so waiting for its end would fail.
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 6s);
    int grandchild = std::atoi(read_file(pid_file).c_str());
    ASSERT_GT(grandchild, 0);
    log_helper_line(child->tool());
    // The sink refers to the local list, so it has to be removed before the test returns.
    log::set_sink({});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(
        logged[0],
        "yt-dlp ended, but something it started kept its output open; its output was read for 2 s more");
    // Releasing the helper ends its group, the grandchild too.
    { HelperChild released = std::move(*child); }
    EXPECT_TRUE(testing::eventually([&] { return process_gone(grandchild); }));
}

TEST(SpawnHelper, StopEndsTheHelperAndEverythingItStarted) {
    testing::TempDir dir("stop");
    fs::path pid_file = dir.path() / "pids";
    // The stand-in for yt-dlp with its ffmpeg: a child of its own, both waiting.
    fs::path program = fake_helper(dir.path(), "yt-dlp",
                                   "sleep 300 & echo $! > \"$1\"; echo $$ >> \"$1\"; echo ready; wait");
    HelperCommand command = command_for(program);
    command.args = {pid_file.string()};
    auto child = spawn_helper(command, "yt-dlp");
    ASSERT_TRUE(child.has_value());
    // The script prints "ready" after it has written both ids, so once this line has arrived the
    // file can be read without waiting.
    auto first = child->next_line();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->text, "ready");
    std::istringstream pids(read_file(pid_file));
    int grandchild = 0, helper = 0;
    // The order follows the script: first the id of the background sleep, then the shell's own,
    // which must be the id the child reports.
    pids >> grandchild >> helper;
    ASSERT_GT(grandchild, 0);
    ASSERT_EQ(helper, child->pid());
    child->stop();
    // After a stop the reading ends by itself, although the script would have waited for 300
    // seconds.
    EXPECT_FALSE(child->next_line().has_value());
    auto ended = child->wait();
    ASSERT_TRUE(ended.has_value());
    // A stop is reported as a normal end with the cancelled flag set, not as an error.
    EXPECT_TRUE(ended->cancelled);
    EXPECT_TRUE(testing::eventually([&] { return process_gone(grandchild); }));
}

// A look-up that prints nothing blocks its thread in the reading: a stop through the thread's watch ends
// it at once, and a helper that thread starts after the stop ends at once too.
TEST(SpawnHelper, AWatchsStopEndsTheBlockingHelperAndEveryLaterOne) {
    testing::TempDir dir("watch");
    const fs::path started = dir.path() / "started";
    HelperCommand quiet =
        command_for(fake_helper(dir.path(), "yt-dlp", "echo x >> \"" + started.string() + "\"; sleep 300"));
    HelperWatch watch;
    std::vector<std::chrono::steady_clock::duration> took;
    std::thread lookups([&] {
        // The watch applies to the thread that creates this object, so it is made inside the
        // thread that runs the helpers.
        const WatchedHelpers watched(watch);
        // The first round is interrupted while its script sleeps; the second begins after the stop
        // and must fail as well instead of sleeping.
        for (int i = 0; i < 2; ++i) {
            const auto begun = std::chrono::steady_clock::now();
            auto ran = run_helper_to_end(quiet, "yt-dlp");
            EXPECT_FALSE(ran.has_value());
            took.push_back(std::chrono::steady_clock::now() - begun);
        }
    });
    // Waiting for the file makes sure that the stop reaches a running helper and does not come
    // before the first start.
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(started); }));
    stop_watched_helpers(watch);
    // The join must come before the times are read, because the other thread is the one that fills
    // the list.
    lookups.join();
    ASSERT_EQ(took.size(), 2u);
    for (const auto& t : took) EXPECT_LT(t, 20s);
}

TEST(SpawnHelper, ACrashIsAFailureWithItsLastWords) {
    testing::TempDir dir("crash");
    // The shell kills itself with a signal, so there is no ordinary exit code; the last line on
    // standard error becomes the reason.
    fs::path program = fake_helper(dir.path(), "gallery-dl", "echo 'something odd' >&2; kill -SEGV $$");
    auto ran = run_helper_to_end(command_for(program), "gallery-dl");
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(fmt_proc_error(ran.error()), "gallery-dl failed: something odd");

    fs::path silent = fake_helper(dir.path(), "quiet", "exit 1");
    // The message uses the name given here, not the name of the script file, which is "quiet".
    auto quiet = run_helper_to_end(command_for(silent), "yt-dlp");
    ASSERT_FALSE(quiet.has_value());
    EXPECT_EQ(fmt_proc_error(quiet.error()), "yt-dlp failed: it stopped without saying why");
}

TEST(SpawnHelper, TimeLimitAndMissingProgramHaveTheirTexts) {
    testing::TempDir dir("limit");
    HelperCommand slow = command_for(fake_helper(dir.path(), "yt-dlp", "sleep 30"));
    // The limit is far shorter than the script's 30 seconds, so the run can end in time only by
    // being stopped.
    slow.time_limit = 200ms;
    auto ran = run_helper_to_end(slow, "yt-dlp");
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(fmt_proc_error(ran.error()), "yt-dlp took too long and was stopped");

    auto missing = spawn_helper(command_for(dir.path() / "nothing-here"), "yt-dlp");
    ASSERT_FALSE(missing.has_value());
    // A program that cannot be started fails in spawn_helper itself, and its kind differs from
    // that of a helper that ran and failed.
    EXPECT_EQ(missing.error().kind, ProcErrorKind::Start);
    EXPECT_TRUE(fmt_proc_error(missing.error()).starts_with("could not start yt-dlp: "))
        << fmt_proc_error(missing.error());
}

TEST(SpawnHelper, KeepsTheLastTwentyErrorLinesAndTheFirstFiftyWarnings) {
    testing::TempDir dir("tail");
    fs::path program = fake_helper(dir.path(), "yt-dlp",
                                   "for i in $(seq 1 60); do echo \"WARNING:  w$i \" >&2; done;"
                                   "for i in $(seq 1 30); do echo \"line $i\" >&2; done;"
                                   "printf 'bad \\377 line\\n' >&2");
    auto child = spawn_helper(command_for(program), "yt-dlp");
    ASSERT_TRUE(child.has_value());
    all_lines(*child);
    // With the output read and the helper ended, nothing more can be written to standard error
    // when the tail is examined.
    ASSERT_TRUE(child->wait().has_value());
    auto tail = child->tail();
    ASSERT_EQ(tail.size(), 20u);
    EXPECT_EQ(tail.front(), "line 11");
    EXPECT_EQ(tail.back(), "line 30");  // the line that is not text is never kept
    auto warnings = child->warnings();
    // The script prints 60 warnings and the first 50 stay. Their prefix and the blanks around the
    // text are removed, so "WARNING:  w1 " is kept as "w1".
    ASSERT_EQ(warnings.size(), 50u);
    EXPECT_EQ(warnings.front(), "w1");
    EXPECT_EQ(warnings.back(), "w50");
}

TEST(ErrorLineText, ChoosesTheLineAndAddsACookieHint) {
    struct Case {
        std::vector<std::string> tail;
        std::vector<std::string> warnings;
        std::string message;
    };
    // A line beginning with ERROR wins over later lines, and without one the newest line is taken,
    // trimmed. A warning about cookies or the keyring is added in parentheses, while an unrelated
    // one such as "other" is not. The prefix is removed even when it is doubled.
    const Case cases[] = {
        {{"[info] x", "ERROR: no such video", "[debug] after"}, {}, "no such video"},
        {{"first", "  newest  "}, {}, "newest"},
        {{}, {}, "it stopped without saying why"},
        {{}, {"keyring is locked"}, "it stopped without saying why (keyring is locked)"},
        {{"ERROR:ERROR: twice"}, {}, "twice"},
        {{"ERROR: HTTP Error 403"},
         {"failed to decrypt with DPAPI", "other"},
         "HTTP Error 403 (failed to decrypt with DPAPI)"},
        // A hint already part of the message is not repeated; the tail's own cookie line can be the hint.
        {{"ERROR: Failed to load cookies from the jar"},
         {"Failed to load cookies"},
         "Failed to load cookies from the jar"},
        {{"WARNING: keyring is locked", "ERROR: Sign in"}, {}, "Sign in (keyring is locked)"},
        // yt-dlp's request to report the failure upstream is no part of what went wrong.
        {{"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found (caused by "
          "<HTTPError 404: 'File not found'>); please report this issue on  "
          "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. Confirm "
          "you are on the latest version using  yt-dlp -U"},
         {},
         "[generic] None: Unable to download webpage: HTTP Error 404: File not found (caused by "
         "<HTTPError 404: 'File not found'>)"},
    };
    for (const Case& c : cases) {
        ProcError e = error_line_text_of("yt-dlp", c.tail, c.warnings);
        EXPECT_EQ(e.kind, ProcErrorKind::Failed);
        EXPECT_EQ(fmt_proc_error(e), "yt-dlp failed: " + c.message);
    }
    // The phrase is found regardless of upper and lower case.
    EXPECT_TRUE(is_cookie_error("Could not find the COOKIE DATABASE"));
    EXPECT_TRUE(is_cookie_error("failed to load cookies"));
    EXPECT_FALSE(is_cookie_error("HTTP Error 404: Not Found"));
}

TEST(SpawnHelper, ARunMarksItsToolFolderUntilItIsReleased) {
    testing::TempDir dir("marks");
    fs::path tool = dir.path() / "tools" / "yt-dlp";
    fs::create_directories(tool);
    std::ofstream(tool / "current.json") << "{}";
    fs::path program = fake_helper(tool / "2024.1.1", "yt-dlp", "echo go; sleep 30");
    // The mark lies in a .locks folder beside the tool's folder, not inside it, and is named after
    // the tool.
    fs::path mark = dir.path() / "tools" / ".locks" / "yt-dlp.in-use";
    EXPECT_EQ(tool_folder_of(program), tool);
    // A relative path belongs to no tool folder, even with a tool's name in it.
    EXPECT_EQ(tool_folder_of("relative/yt-dlp/x"), std::nullopt);
    {
        HelperCommand command = command_for(program);
        // A second path in the same folder makes no second mark; one outside makes none.
        command.args = {(tool / "other").string(), "/usr/bin/env"};
        auto child = spawn_helper(command, "yt-dlp");
        ASSERT_TRUE(child.has_value());
        // The line "go" shows that the helper is running when the lock is tried.
        ASSERT_TRUE(child->next_line().has_value());
        // The run holds the lock on the mark, so an exclusive attempt fails. Whoever wants to
        // remove the tool's folder can find out this way that it is in use.
        auto exclusive = platform::FileLock::try_lock(mark);
        EXPECT_FALSE(exclusive.has_value());
    }
    // The end of the block released the child long before its 30 seconds were over, and the lock
    // became free with it.
    EXPECT_TRUE(platform::FileLock::try_lock(mark).has_value());
}

// The closing flag never goes back, so it is set in a child process of the test.
TEST(SpawnHelperDeathTest, NothingStartsOnceTheProgramIsClosing) {
    // This style starts the test program anew for the child process, so threads left from earlier
    // tests are not carried into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the verdict out of the child process: 0 if the start was refused with
    // the right kind and text, 1 otherwise. /bin/true would start without trouble, so the refusal
    // must come from the flag.
    EXPECT_EXIT(
        {
            set_helpers_closing();
            auto child = spawn_helper(helper_command("/bin/true"), "yt-dlp");
            bool right = !child && child.error().kind == ProcErrorKind::Start &&
                         fmt_proc_error(child.error()).ends_with("Kivo Download Manager is closing");
            std::_Exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kzo::tools
