/*
 * Runs real programs through the call that collects a whole result, through the streaming Process,
 * and through the forms that let a child go. A program that cannot start has to give an error,
 * while an exit code, a signal, a time limit and a cancel are told apart within a result. Several
 * scripts start a background sleep and report its id, so a test can check what became of a
 * grandchild. Sleeps of 300 s stand for programs that do not end by themselves in the time of a
 * test.
 */
#include "platform/runtime/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/runtime/thread.hpp"
#include "testing/eventually.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kzo::platform::CancelToken;
using kzo::platform::IoErrorKind;
using kzo::platform::OutputMode;
using kzo::platform::Process;
using kzo::platform::ProcessLines;
using kzo::platform::ProcessSpec;
using kzo::platform::run_process;

namespace {

class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the path
        // is taken only afterwards.
        std::string pattern = (fs::temp_directory_path() / "kzo-process-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The form with an error code is used because a destructor must not throw.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

ProcessSpec sh(std::string script, std::vector<std::string> args = {}) {
    ProcessSpec spec;
    spec.program = "/bin/sh";
    // After -c and the script, the next word becomes $0. The "sh" fills that place, so the
    // caller's arguments start at $1.
    spec.args = {"-c", std::move(script), "sh"};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    return spec;
}

// A process is gone once it has no /proc entry or is a zombie waiting for its new parent.
bool is_dead(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself contain spaces or a closing one, so
    // the last one is searched for. In "7 (sleep) Z 1" it is at index 8 and the state letter at
    // index 10.
    auto close = line.rfind(')');
    // A line that is empty or too short means the process went away between opening and reading,
    // which counts as dead.
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

// Polls, because a signal takes effect a little after it is sent, and waitpid cannot be used on a
// process that is not our own child.
bool becomes_dead(int pid, std::chrono::seconds limit = 10s) {
    return kzo::testing::eventually([&] { return is_dead(pid); }, limit);
}

bool appears(const fs::path& p, std::chrono::seconds limit = 10s) {
    return kzo::testing::eventually([&] { return fs::exists(p); }, limit, 2ms);
}

std::size_t count_of(const std::string& s, std::string_view what) {
    std::size_t n = 0;
    // The search goes on behind each match, so matches do not overlap: "aa" is found once in
    // "aaa".
    for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + what.size())) ++n;
    return n;
}

}  // namespace

TEST(RunProcess, ReportsExitCodesAndSignals) {
    struct Case {
        std::string script;
        std::optional<int> exit_code;
        std::optional<int> term_signal;
    };
    // $$ is the shell's own id, so the last two scripts end by a signal. Exactly one of the exit
    // code and the signal is set in each case, and 255 is the largest code a child can report.
    for (const Case& c : {Case{"exit 0", 0, {}}, Case{"exit 3", 3, {}}, Case{"exit 255", 255, {}},
                          Case{"kill -KILL $$", {}, SIGKILL}, Case{"kill -USR1 $$", {}, SIGUSR1}}) {
        auto r = run_process(sh(c.script));
        ASSERT_TRUE(r.has_value()) << c.script << ": " << r.error().text;
        EXPECT_EQ(r->exit_code, c.exit_code) << c.script;
        EXPECT_EQ(r->term_signal, c.term_signal) << c.script;
        EXPECT_EQ(r->succeeded(), c.exit_code == 0) << c.script;
        EXPECT_FALSE(r->timed_out);
        EXPECT_FALSE(r->cancelled);
    }
}

TEST(RunProcess, ArgumentsArriveUnchangedWithoutAnyShell) {
    TempDir dir;
    ProcessSpec spec;
    spec.program = "printf";  // found on PATH
    spec.working_folder = dir.path();
    // A shell would split, expand or run most of these, and a command that did run would leave a
    // file named "pwned" in the working folder. The empty argument has to arrive too.
    std::vector<std::string> tricky = {
        "a b", "it's", "\"quoted\"", "x; touch pwned", "$(touch pwned)", "`touch pwned`",
        "*",   "",     "$HOME",      "a\nb",           "tab\there",      "-n"};
    // printf uses its format again for the remaining arguments, so twelve arguments give twelve
    // bracketed texts and the empty one shows as []. The format comes first, so "-n" is not read
    // as an option.
    spec.args = {"[%s]"};
    spec.args.insert(spec.args.end(), tricky.begin(), tricky.end());
    auto r = run_process(spec);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    std::string expected;
    for (const auto& a : tricky) expected += "[" + a + "]";
    EXPECT_EQ(r->out, expected);
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
    EXPECT_EQ(r->exit_code, 0);
}

TEST(RunProcess, ReadsLargeOutputOnBothPipesAtOnce) {
    // stderr is filled first: reading stdout to its end before stderr would deadlock.
    constexpr std::size_t kSize = 4 * 1024 * 1024;
    auto r =
        run_process(sh("yes e | head -c 4194304 >&2; yes o | head -c 4194304; yes e | head -c 4194304 >&2"));
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->exit_code, 0);
    ASSERT_EQ(r->out.size(), kSize);
    ASSERT_EQ(r->err.size(), 2 * kSize);
    // The lines are two bytes long: 4 MiB of output holds kSize / 2 of them, and the two 4 MiB
    // runs on the error pipe together hold kSize.
    EXPECT_EQ(count_of(r->out, "o\n"), kSize / 2);
    EXPECT_EQ(count_of(r->err, "e\n"), kSize);
    EXPECT_FALSE(r->out_truncated);
}

TEST(RunProcess, FeedsStdinAndSurvivesAChildThatStopsReading) {
    std::string input;
    for (int i = 0; i < 200000; ++i) input += std::to_string(i) + "\n";  // well beyond a pipe's buffer
    ProcessSpec cat;
    cat.program = "/bin/cat";
    // cat writes while it reads, so the input of about 1.3 MB has to be fed while the output is
    // being drained. Writing it completely first would leave both sides blocked on full pipes.
    cat.stdin_data = input;
    auto r = run_process(cat);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->out, input);

    // head leaves after 10 bytes: the rest cannot be written, which must not kill us (SIGPIPE).
    ProcessSpec head;
    head.program = "head";
    head.args = {"-c", "10"};
    head.stdin_data = input;
    auto h = run_process(head);
    ASSERT_TRUE(h.has_value()) << h.error().text;
    // The first ten bytes are the digits 0 to 4 with their line ends. The broken pipe on our side
    // does not turn the child's success into an error.
    EXPECT_EQ(h->out, input.substr(0, 10));
    EXPECT_EQ(h->exit_code, 0);

    // No stdin data: the child reads /dev/null, not our stdin.
    ProcessSpec empty;
    empty.program = "/bin/cat";
    auto e = run_process(empty);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->out, "");
}

TEST(RunProcess, StartFailuresAreErrorsNotExitCodes) {
    TempDir dir;
    fs::path plain = dir.path() / "not-executable";
    std::ofstream(plain) << "#!/bin/sh\necho hi\n";
    fs::path script = dir.path() / "script";
    // The temporary stream closes at the end of its statement. That matters because Linux refuses
    // to execute a file that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\necho hi\n";
    // Executable, so that in the case with the missing working folder only the folder can be the
    // reason for the failure.
    fs::permissions(script, fs::perms::owner_all);
    struct Case {
        std::string name;
        std::string program;
        std::optional<fs::path> folder;
        IoErrorKind kind;
    };
    const std::vector<Case> cases = {
        {"bare name not on PATH", "kzo-no-such-program-here", {}, IoErrorKind::NotFound},
        {"missing absolute path", (dir.path() / "missing").string(), {}, IoErrorKind::NotFound},
        {"file without execute bit", plain.string(), {}, IoErrorKind::PermissionDenied},
        {"missing working folder", script.string(), dir.path() / "nowhere", IoErrorKind::NotFound},
        {"empty program", "", {}, IoErrorKind::InvalidInput},
    };
    // Both ways of starting a program have to report the same kind of error for the same cause.
    for (const auto& c : cases) {
        ProcessSpec spec;
        spec.program = c.program;
        spec.working_folder = c.folder;
        auto r = run_process(spec);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().text;
        EXPECT_FALSE(r.error().text.empty());
        // The same through the streaming form.
        auto p = Process::start(spec);
        ASSERT_FALSE(p.has_value()) << c.name;
        EXPECT_EQ(p.error().kind, c.kind) << c.name;
    }
    // The script itself starts fine.
    ProcessSpec ok;
    ok.program = script.string();
    auto r = run_process(ok);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->out, "hi\n");
    // No child was left unreaped by the failures above.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD says that no child is left at all: an unreaped one would have given its id, and a
    // running one 0. This relies on the test process having no other children at this point.
    EXPECT_EQ(errno, ECHILD);
}

TEST(RunProcess, TimeLimitEndsTheWholeGroup) {
    // The shell and its background child ignore SIGTERM, so only the SIGKILL to the group ends them.
    auto spec = sh("trap '' TERM; sleep 300 & echo $!; wait");
    spec.time_limit = 300ms;
    // SIGTERM is sent at about 300 ms and SIGKILL about 200 ms later, since the group ignores the
    // first.
    spec.kill_grace = 200ms;
    auto r = run_process(spec);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->cancelled);
    EXPECT_EQ(r->term_signal, SIGKILL);
    EXPECT_FALSE(r->succeeded());
    // The script prints the id of its background sleep first, and atoi stops at the line end.
    // Without a number it gives 0, which the next check refuses.
    int grandchild = std::atoi(r->out.c_str());
    ASSERT_GT(grandchild, 0) << r->out;
    EXPECT_TRUE(becomes_dead(grandchild));

    // A well-behaved child ends on the SIGTERM.
    ProcessSpec sleeper;
    sleeper.program = "sleep";
    sleeper.args = {"300"};
    sleeper.time_limit = 100ms;
    auto s = run_process(sleeper);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->timed_out);
    // sleep does not catch SIGTERM, so it ends on that signal and the harder one is not needed.
    EXPECT_EQ(s->term_signal, SIGTERM);
}

TEST(RunProcess, CancelTokenEndsTheGroup) {
    TempDir dir;
    CancelToken token;
    // The id is written to a temporary name and then renamed, so the file "started" appears only
    // once its content is complete.
    auto spec = sh("sleep 300 & echo $! > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; wait",
                   {(dir.path() / "started").string()});
    spec.cancel = token;
    // run_process blocks this thread, so another one has to cancel. It waits for the file first,
    // so that the background sleep exists when the group is ended.
    std::thread canceller([&] {
        if (appears(dir.path() / "started")) token.cancel();
    });
    auto r = run_process(spec);
    canceller.join();
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_TRUE(r->cancelled);
    EXPECT_FALSE(r->timed_out);
    EXPECT_EQ(r->term_signal, SIGTERM);
    std::ifstream in(dir.path() / "started");
    int grandchild = 0;
    in >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(becomes_dead(grandchild));

    // Already cancelled: nothing is started.
    auto again = run_process(spec);
    // The spec still carries the cancelled token. The outcome is a result marked as cancelled, not
    // an error, and it has neither an exit code nor a signal because no program ran.
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->cancelled);
    EXPECT_FALSE(again->exit_code.has_value());
    EXPECT_FALSE(again->term_signal.has_value());
}

TEST(RunProcess, ReturnsWhenTheChildExitsThoughSomethingItLeftHoldsThePipe) {
    // The shell exits at once, but the sleep has inherited its output pipe, so the end of the
    // stream would not come for 300 s. Reading therefore stops after the grace time and the result
    // is marked as cut off.
    auto spec = sh("sleep 300 & echo $!");
    spec.kill_grace = 200ms;
    auto r = run_process(spec);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->exit_code, 0);
    int background = std::atoi(r->out.c_str());
    // The check has to come before the kill: with id 0 the signal would go to our own process
    // group.
    ASSERT_GT(background, 0);
    ::kill(background, SIGKILL);
    EXPECT_TRUE(r->output_cut_off);
    auto plain = run_process(sh("echo done"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->output_cut_off);
}

TEST(RunProcess, EnvironmentChangesAndCleanEnvironment) {
    ::setenv("KZO_TEST_INHERITED", "from-parent", 1);
    ::setenv("KZO_TEST_REMOVED", "gone", 1);
    ProcessSpec spec;
    spec.program = "env";
    // A value sets or replaces a variable, and nullopt removes an inherited one. The value "a=b c"
    // shows that only the first equals sign separates the name from the value.
    spec.environment = {
        {"KZO_TEST_SET", "a=b c"}, {"KZO_TEST_REMOVED", std::nullopt}, {"KZO_TEST_INHERITED", "replaced"}};
    auto r = run_process(spec);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_NE(r->out.find("KZO_TEST_SET=a=b c\n"), std::string::npos);
    EXPECT_NE(r->out.find("KZO_TEST_INHERITED=replaced\n"), std::string::npos);
    EXPECT_EQ(r->out.find("KZO_TEST_REMOVED"), std::string::npos);
    // The inherited entry has to be replaced, not joined by a second one with the same name.
    EXPECT_EQ(count_of(r->out, "KZO_TEST_INHERITED="), 1u);
    EXPECT_NE(r->out.find("PATH="), std::string::npos);

    // The child now starts with no inherited variables, so the one given is its whole environment.
    // The program "env" is still found, although no PATH is passed on to it.
    spec.clean_environment = true;
    spec.environment = {{"ONLY", "this"}};
    auto clean = run_process(spec);
    ASSERT_TRUE(clean.has_value()) << clean.error().text;
    EXPECT_EQ(clean->out, "ONLY=this\n");

    // A name cannot contain an equals sign, because the first one in an entry ends the name. Such
    // a name is refused as invalid input.
    spec.environment = {{"BAD=NAME", "x"}};
    auto bad = run_process(spec);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, IoErrorKind::InvalidInput);
}

TEST(RunProcess, OutputLimitKeepsTheStartAndLetsTheChildFinish) {
    // Only the first 1000 of 3,000,000 bytes are kept, but the rest still has to be read, or head
    // would block on the full pipe and the script would never reach its "done".
    auto spec = sh("head -c 3000000 /dev/zero; echo done >&2");
    spec.output_limit = 1000;
    auto r = run_process(spec);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_EQ(r->out, std::string(1000, '\0'));
    EXPECT_TRUE(r->out_truncated);
    EXPECT_EQ(r->err, "done\n");
    // The limit counts for the two streams separately: five bytes of error output are not
    // truncated although the other stream was.
    EXPECT_FALSE(r->err_truncated);
}

TEST(RunProcess, ChildGetsOnlyStandardDescriptorsItsOwnGroupAndFolder) {
    TempDir dir;
    int leaked = ::open("/dev/null", O_RDONLY);  // without O_CLOEXEC on purpose
    ASSERT_GE(leaked, 3);
    // The script tests the numbers 3 to 63, so a descriptor outside that range would go unnoticed.
    ASSERT_LT(leaked, 64);
    // The shell itself tests each number: listing the folder would open descriptors of its own.
    auto spec =
        sh("i=3; while [ $i -lt 64 ]; do [ -e /proc/$$/fd/$i ] && printf '%s ' $i; i=$((i+1)); done; echo;"
           "cut -d' ' -f5 /proc/$$/stat; echo $$; pwd");
    spec.working_folder = dir.path();
    spec.stderr_mode = OutputMode::Discard;
    auto r = run_process(spec);
    ::close(leaked);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    std::istringstream lines(r->out);
    std::string fds, group, pid, folder;
    // The script prints four lines in a fixed order: open descriptors, process group, own id, and
    // folder.
    std::getline(lines, fds);
    std::getline(lines, group);
    std::getline(lines, pid);
    std::getline(lines, folder);
    EXPECT_EQ(fds, "");
    // Field 5 of the stat line is the process group. When it equals the shell's own id, the shell
    // leads a group of its own.
    EXPECT_EQ(group, pid);
    // Both sides are resolved first, because the temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(fs::canonical(folder), fs::canonical(dir.path()));
    EXPECT_TRUE(r->err.empty());
}

TEST(RunProcess, ChildDiesWithTheThreadThatStartedIt) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The middle process plays the parent that dies, since the test itself has to live on to look.
    // Memory is not shared after the fork, so the id of the sleep comes back through the pipe.
    pid_t middle = ::fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        ::close(report[0]);
        ProcessSpec spec;
        spec.program = "sleep";
        spec.args = {"300"};
        auto p = Process::start(spec);
        int pid = p ? p->pid() : -1;
        [[maybe_unused]] auto n = ::write(report[1], &pid, sizeof pid);
        ::_exit(0);  // no destructors: the reader thread dies with us
    }
    ::close(report[1]);
    // Our copy of the write end is closed by now, so if the middle process dies without writing,
    // the read reports the end instead of hanging. A failed start arrives as -1 and is caught by
    // the check below.
    int grandchild = -1;
    ASSERT_EQ(::read(report[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ::close(report[0]);
    ::waitpid(middle, nullptr, 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(becomes_dead(grandchild));
}

TEST(Process, StreamsLinesFromBothPipesWithPartialLastLine) {
    std::mutex mutex;
    std::vector<std::string> out, err;
    std::string callback_thread;
    ProcessLines lines;
    // The callbacks run on the reader thread, hence the mutex. The text is copied into a string
    // because a view does not own it.
    lines.on_stdout_line = [&](std::string_view line) {
        std::lock_guard lock(mutex);
        out.emplace_back(line);
        callback_thread = kzo::platform::current_thread_name();
    };
    lines.on_stderr_line = [&](std::string_view line) {
        std::lock_guard lock(mutex);
        err.emplace_back(line);
    };
    auto spec =
        sh("printf 'first\\n\\nthird'; printf ' line\\n'; printf 'warn\\n' >&2; printf 'tail'; printf 'no "
           "newline' >&2");
    spec.stdout_mode = OutputMode::Discard;  // a callback pipes the stream anyway
    auto p = Process::start(spec, lines);
    ASSERT_TRUE(p.has_value()) << p.error().text;
    EXPECT_GT(p->pid(), 0);
    auto r = p->wait();
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->exit_code, 0);
    // Lines given to a callback are not collected in the result as well.
    EXPECT_TRUE(r->out.empty());
    std::lock_guard lock(mutex);
    // Text written in two parts, "third" and " line", is joined into one line, an empty line is
    // kept, and a last line without a line end is still delivered when the stream ends.
    EXPECT_EQ(out, (std::vector<std::string>{"first", "", "third line", "tail"}));
    EXPECT_EQ(err, (std::vector<std::string>{"warn", "no newline"}));
    EXPECT_EQ(callback_thread, "kzo-proc-io");
}

TEST(Process, LongLinesArriveInPiecesOfTheLimit) {
    std::vector<std::string> out;
    ProcessLines lines;
    lines.on_stdout_line = [&](std::string_view line) { out.emplace_back(line); };
    auto spec =
        sh("head -c 25 /dev/zero | tr '\\0' x; echo; echo short; head -c 10 /dev/zero | tr '\\0' y; echo");
    // With line callbacks the limit is the longest piece, not a cap on the whole output: 25
    // characters arrive as 10, 10 and 5. A line of exactly 10 gives one piece, with no empty one
    // after it.
    spec.output_limit = 10;
    auto p = Process::start(spec, lines);
    ASSERT_TRUE(p.has_value());
    ASSERT_TRUE(p->wait().has_value());
    EXPECT_EQ(out, (std::vector<std::string>{"xxxxxxxxxx", "xxxxxxxxxx", "xxxxx", "short", "yyyyyyyyyy"}));
}

TEST(Process, PiecesTellWhetherTheyEndTheirLine) {
    std::vector<std::pair<std::string, bool>> out;
    ProcessLines lines;
    // The flag lets a consumer put long lines together again: 25 characters come as two pieces
    // with false and a last one with true. The end of the stream also ends a line, so "last" has
    // true without a line end.
    lines.on_stdout_piece = [&](std::string_view piece, bool end) { out.emplace_back(piece, end); };
    auto spec = sh("head -c 25 /dev/zero | tr '\\0' x; echo; printf 'last'");
    spec.output_limit = 10;
    auto p = Process::start(spec, lines);
    ASSERT_TRUE(p.has_value());
    ASSERT_TRUE(p->wait().has_value());
    using Piece = std::pair<std::string, bool>;
    EXPECT_EQ(out, (std::vector<Piece>{
                       {"xxxxxxxxxx", false}, {"xxxxxxxxxx", false}, {"xxxxx", true}, {"last", true}}));
}

// A consumer that holds standard output back still gets standard error, and loses nothing once it lets go,
// also when it lets go well after the program ended.
TEST(Process, PausedStandardOutputHoldsTheProgramButNotItsErrors) {
    std::mutex m;
    std::vector<std::string> out, err;
    std::atomic<bool> paused{true};
    ProcessLines lines;
    lines.on_stdout_line = [&](std::string_view l) {
        std::lock_guard lock(m);
        out.emplace_back(l);
    };
    lines.on_stderr_line = [&](std::string_view l) {
        std::lock_guard lock(m);
        err.emplace_back(l);
    };
    // Asked from the reading side while the test thread changes the answer, so the flag is atomic.
    lines.stdout_paused = [&] { return paused.load(); };
    // 200000 lines overflow any pipe: the program blocks on its output until we read.
    auto spec = sh("echo start >&2; seq 1 200000; echo end >&2");
    spec.kill_grace = 100ms;
    auto p = Process::start(spec, lines);
    ASSERT_TRUE(p.has_value());
    // The "start" line has to come through while standard output is held back, so the two pipes
    // cannot share one pause.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        std::lock_guard lock(m);
        return err.size() == 1;
    }));
    // Gives output that slipped past the pause time to show up before the check that there is
    // none.
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(err, std::vector<std::string>{"start"});
    }
    // The program is still running: it is blocked writing its numbers and has not reached the
    // "end" line.
    EXPECT_FALSE(p->wait_for(0ms));
    // The flag is cleared before resume_output, so the reader finds the pause over when it asks
    // again.
    paused = false;
    p->resume_output();
    auto r = p->wait();
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->output_cut_off);
    // Read without the lock, as wait has returned and no more lines are delivered.
    ASSERT_EQ(out.size(), 200000u);
    EXPECT_EQ(out.back(), "200000");
    EXPECT_EQ(err, (std::vector<std::string>{"start", "end"}));

    // Paused past the exit for longer than the grace: the rest is still read after the pause.
    out.clear();
    paused = true;
    auto late = Process::start(sh("seq 1 20000"), lines);
    ASSERT_TRUE(late.has_value());
    std::this_thread::sleep_for(400ms);
    paused = false;
    late->resume_output();
    ASSERT_TRUE(late->wait().has_value());
    EXPECT_EQ(out.size(), 20000u);
}

TEST(Process, TerminateAndKillEndTheGroupAndReportCancelled) {
    struct Case {
        bool hard;
        int signal;
    };
    // terminate sends SIGTERM and kill sends SIGKILL. Both count as a cancel, although no token
    // was used.
    for (const Case& c : {Case{false, SIGTERM}, Case{true, SIGKILL}}) {
        ProcessSpec spec;
        spec.program = "sleep";
        spec.args = {"300"};
        auto p = Process::start(spec);
        ASSERT_TRUE(p.has_value());
        // A wait of zero only asks: false means the program is still running.
        EXPECT_FALSE(p->wait_for(0ms));
        if (c.hard)
            p->kill();
        else
            p->terminate();
        ASSERT_TRUE(p->wait_for(10s));
        // wait_for tells only that the program ended; the result is still there for wait to hand
        // out.
        auto r = p->wait();
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->cancelled);
        EXPECT_EQ(r->term_signal, c.signal);
    }
}

TEST(Process, DestructorKillsARunningChild) {
    // Kept outside the block, because the id is needed after the Process object is gone.
    int pid = -1;
    {
        ProcessSpec spec;
        spec.program = "sleep";
        spec.args = {"300"};
        auto p = Process::start(spec);
        ASSERT_TRUE(p.has_value());
        pid = p->pid();
        // Moving hands the running child to the new object, which ends it when the block closes.
        // The object it was moved from is destroyed too and must not act on the child again.
        Process moved = std::move(*p);
        EXPECT_EQ(moved.pid(), pid);
    }
    // Reaped by the destructor: the id no longer names our child.
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(ProcessWatch, SeesAnyProcessEnd) {
    ProcessSpec spec;
    spec.program = "sleep";
    spec.args = {"300"};
    auto p = Process::start(spec);
    ASSERT_TRUE(p.has_value());
    auto watch = kzo::platform::watch_process_exit(p->pid());
    ASSERT_TRUE(watch.has_value()) << watch.error().text;
    EXPECT_GE(watch->fd(), 0);
    // A watch that times out can be asked again, and the later exit is still seen.
    EXPECT_FALSE(watch->wait_for(0ms));
    EXPECT_FALSE(watch->wait_for(20ms));
    p->kill();
    EXPECT_TRUE(watch->wait_for(10s));

    // The test process is not its own child, which shows that a watch does not depend on having
    // started the process.
    auto self = kzo::platform::watch_process_exit(::getpid());
    ASSERT_TRUE(self.has_value());
    EXPECT_FALSE(self->wait_for(0ms));

    // INT_MAX lies above the highest process id Linux hands out, so no such process can exist.
    // Zero is not the id of a process at all and is refused as invalid input instead.
    auto none = kzo::platform::watch_process_exit(INT_MAX);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, IoErrorKind::NotFound);
    auto bad = kzo::platform::watch_process_exit(0);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, IoErrorKind::InvalidInput);
}

// A program let go is told apart from one that could not be started, as a detached one is.
TEST(StartLetGo, AProgramThatCannotStartIsAnError) {
    TempDir dir;
    ProcessSpec missing;
    missing.program = (dir.path() / "no such program").string();
    EXPECT_FALSE(kzo::platform::start_let_go(missing).has_value());
    // This file exists but has no execute bit, so the failure comes from running it, not from
    // finding it.
    const fs::path plain = dir.path() / "plain.txt";
    std::ofstream(plain) << "not a program\n";
    ProcessSpec refused;
    refused.program = plain.string();
    EXPECT_FALSE(kzo::platform::start_let_go(refused).has_value());
}

// A detached child says nothing where we do, unless its error output is asked to be ours.
TEST(StartDetached, OnlyAnInheritedErrorOutputReachesOurs) {
    struct Case {
        OutputMode asked;
        std::string want;
    };
    for (const Case& c : {Case{OutputMode::Inherit, "to stderr\n"}, Case{OutputMode::Capture, ""},
                          Case{OutputMode::Discard, ""}}) {
        TempDir dir;
        const fs::path caught = dir.path() / "stderr.txt";
        // Close-on-exec keeps this descriptor itself out of the child. The copy that dup2 places
        // at number 2 does not carry the flag, so the file can be reached only as error output.
        const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        // Keeps the real error output, so that it can be put back once the child has been started.
        // The child holds its own copy by then and is not affected.
        const int ours = ::dup(2);
        ::dup2(file, 2);
        ProcessSpec spec = sh("echo to stdout; echo to stderr >&2");
        spec.stderr_mode = c.asked;
        auto child = kzo::platform::start_detached(spec);
        ::dup2(ours, 2);
        ::close(ours);
        ::close(file);
        // Checked only after number 2 is restored, so a failure message goes to the real error
        // output and not into the file.
        ASSERT_TRUE(child.has_value());
        // The file may be read only after the child has ended, or its line might not be there yet.
        ASSERT_TRUE(child->watch.wait_for(std::chrono::milliseconds(20000)));
        EXPECT_TRUE(child->ended());
        std::ifstream in(caught);
        std::stringstream got;
        got << in.rdbuf();
        // Capture gives the same empty file as Discard here, and the line for standard output is
        // absent in all three cases.
        EXPECT_EQ(got.str(), c.want) << static_cast<int>(c.asked);
    }
}
