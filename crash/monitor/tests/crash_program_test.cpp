// The real monitor behind a program that crashes as told; the dumps read back by eu-stack and gdb.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "crash/client.hpp"
#include "crash/monitor/core_dump.hpp"
#include "crash/monitor/monitor.hpp"
#include "crash/monitor/report_worker.hpp"
#include "crash/monitor/tests/symbol_server.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

// POSIX leaves it to the program to declare this variable; run_program copies the environment from
// it.
extern char** environ;

namespace fs = std::filesystem;
using namespace kzo;
using namespace std::chrono_literals;

namespace {

// A file that can't be opened gives an empty text, so a missing log or report shows up as a failed
// comparison. Binary mode keeps dumps and debug files byte for byte.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Error output is merged into the text, so a tool's complaint appears in the message of a failed
// check. The exit status is dropped and a command that can't be started gives an empty text:
// callers judge by the text alone.
std::string run_output(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
        ::pclose(f);
    }
    return out;
}

struct ProgramRun {
    // As waitpid gives it, to be read with WIFSIGNALED and its relatives; it stays 0 when the
    // program could not be started.
    int status = 0;
    std::vector<fs::path> files;  // crashes/, sorted
    // The text of the .txt file in crashes/; empty when there is none.
    std::string report;
    // The path of the .dmp file; empty when there is none, which the tests check before they read
    // it.
    fs::path dump;
};

// Starts the program with HOME and the runtime folder inside `home`, waits for it and for its monitor.
ProgramRun run_program(const fs::path& program, const fs::path& home, const std::string& what) {
    fs::path data = home / "data";
    fs::path runtime = home / "run";
    fs::create_directories(data);
    fs::create_directories(runtime);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        // The inherited values are left out before the new ones are added: with two entries of one
        // name, it would be uncertain which one the program sees.
        if (!v.starts_with("HOME=") && !v.starts_with("XDG_RUNTIME_DIR=")) env.emplace_back(v);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    // Holds pointers into the strings of env, so it is filled only once env is complete: a vector
    // that grows moves its strings and would leave the pointers dangling. The same holds for args
    // and argv.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program.string(), data.string(), what};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ProgramRun r;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return r;
    ::waitpid(pid, &r.status, 0);
    // The name holds the process id, known only after the start. A case in which no monitor ever
    // made a socket passes the wait below at once.
    fs::path socket = runtime / "kivodownloadmanager" / ("kzo-crash-" + std::to_string(pid) + ".sock");
    // The monitor removes its socket as it ends.
    EXPECT_TRUE(kzo::testing::eventually([&] { return !fs::exists(socket); }, 20s)) << what;
    // A missing crashes/ folder is a normal result here, for the cases that leave no report; the
    // list then stays empty.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "crashes", ec)) r.files.push_back(e.path());
    // Puts a dump before its report, as ".dmp" sorts before ".txt" after the same stem. The tests
    // rely on it: files.front() is the dump and files.back() the report.
    std::sort(r.files.begin(), r.files.end());
    for (const fs::path& f : r.files) {
        if (f.extension() == ".txt") r.report = read_all(f);
        if (f.extension() == ".dmp") r.dump = f;
    }
    return r;
}

// The source line of the test program that carries `marker`.
std::string marked_line(std::string_view marker = "// the line the report names") {
    // Looked up in the source at run time, so the expected numbers follow when lines move.
    // Counting starts at 1 as in debug information: a marker in the 42nd line gives
    // "crash_test_program.cpp:42". The first line that contains the marker wins.
    std::ifstream in(fs::path(KZO_SOURCE_DIR) / "crash/tests/programs/crash_test_program.cpp");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find(marker) != std::string::npos) return "crash_test_program.cpp:" + std::to_string(n);
    return "no marker";
}

std::string fault_line() {
    return marked_line();
}

// The text after `key` up to the end of its line (or up to the first of `stops`); empty when absent.
std::string field_after(const std::string& text, std::string_view key, std::string_view stops = "\n") {
    auto at = text.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    // With no stop character left, find_first_of gives npos, and npos minus the start is still
    // longer than the text, so the rest is taken whole. From "Signature: crash in f" and the key
    // "Signature: " this gives "crash in f".
    return text.substr(at, text.find_first_of(stops, at) - at);
}

std::string signature_of(const std::string& report) {
    return field_after(report, "Signature: ");
}

// The first frame of the crashing thread's section, with its source line when it has one.
std::string top_frame(const std::string& report) {
    auto at = report.find("-- Thread that crashed: ");
    if (at == std::string::npos) return "";
    // Steps over the heading to the line after it, which is frame 0.
    auto line = report.find('\n', at) + 1;
    auto end = report.find('\n', line);
    // A frame with a known source place has a second line that begins with these ten characters;
    // it is then taken along, so callers can look for the function and for its file and line in
    // one text.
    if (report.compare(end + 1, 10, "       at ") == 0) end = report.find('\n', end + 1);
    return report.substr(line, end - line);
}

// The sanitizer build's checks stop the test program's faults before they become signals (a null store is
// a fatal UBSan error there), so the crashing children only run in the other builds.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_IN_SANITIZER_BUILD() \
    GTEST_SKIP() << "the sanitizer build stops the faults before the crash handler"
#else
// An expression that does nothing, so that the macro takes a semicolon as a statement in both
// builds.
#define SKIP_IN_SANITIZER_BUILD() (void)0
#endif

// Each case runs in a home folder of its own, so the files found afterwards can only be from that
// run. How the program ended is checked first, then which files it left, then what the report
// says.
TEST(CrashProgram, EachWayToDieLeavesItsFiles) {
    SKIP_IN_SANITIZER_BUILD();
    struct Case {
        std::string what;
        std::string suffix;  // of the report's stem; empty: no files
        // What the program has to die of; 0 stands for a normal exit with status 0.
        int signal;
        std::string signature;
        // Looked for in the top frame and its source line only, not in the whole stack; empty
        // skips the check.
        std::string in_stack;
    };
    // The signal alone does not tell the kinds apart: "abort" and "panic" both end in SIGABRT, yet
    // one leaves a -crash and the other a -panic report. "closing-runtime-panic" dies of a signal
    // and still must leave nothing.
    const Case cases[] = {
        {"segv", "-crash", SIGSEGV, "crash in kzo::crash_test::write_through_null", fault_line()},
        {"inlined", "-crash", SIGSEGV, "crash in kzo::crash_test::poke_inlined",
         "kzo::crash_test::poke_inlined(int)\n       at crash/tests/programs/" +
             marked_line("// the inlined line the report names")},
        {"abort", "-crash", SIGABRT, "crash in kzo::crash_test::run_case", "pthread_kill"},
        {"throw", "-panic", SIGABRT, "panic in kzo::crash_test::run_case", "kzo::crash::panic"},
        {"panic", "-panic", SIGABRT, "panic in kzo::crash_test::run_case", "kzo::crash::panic"},
        {"overflow", "-crash", SIGSEGV, "crash in kzo::crash_test::recurse_deeply", "recurse_deeply(int)"},
        {"vanish", "-exit", SIGKILL, "exit in unknown", ""},
        {"closing-worker-panic", "-panic", SIGABRT, "panic in kzo::crash_test::run_case",
         "kzo::crash::panic"},
        {"closing-runtime-panic", "", SIGABRT, "", ""},
        {"exit", "", 0, "", ""},
    };
    for (const Case& c : cases) {
        kzo::testing::TempDir home("crash-program");
        // Under the home folder, so that the report's program line shows the masking.
        fs::path program = home.path() / "bin" / "program";
        // The bin folder also keeps the program away from run_program's data folder, which beside
        // it would make it count as a portable copy.
        fs::create_directories(program.parent_path());
        fs::copy_file(KZO_CRASH_TEST_PROGRAM, program);
        ProgramRun r = run_program(program, home.path(), c.what);
        if (c.signal) {
            EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == c.signal) << c.what << " " << r.status;
        } else {
            EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << c.what;
        }
        if (c.suffix.empty()) {
            EXPECT_TRUE(r.files.empty()) << c.what;
            // No files would also be the result if crash reports had never started. The log line
            // shows that they were on and that a normal exit is what left nothing.
            if (c.what == "exit") {
                std::string logged;
                std::error_code ec;
                for (const auto& e : fs::directory_iterator(home.path() / "data" / "logs", ec))
                    logged += platform::read_file(e.path()).value_or("");
                EXPECT_NE(logged.find("crash reports on, connecting to the monitor"), std::string::npos)
                    << logged;
            }
            continue;
        }
        // After SIGKILL there is a report but no dump, so the checks on the dump, its name and the
        // crashing thread's heading are left out for that case.
        bool dump = c.suffix != "-exit";
        // Has to stop the test on failure, since front() and back() below need a list that is not
        // empty.
        ASSERT_EQ(r.files.size(), dump ? 2u : 1u) << c.what;
        EXPECT_TRUE(r.files.back().stem().string().ends_with(c.suffix)) << r.files.back();
        if (dump) {
            // Dump and report belong together by their common stem; rewrite_report_with_symbols
            // later finds the same report that way.
            EXPECT_EQ(r.files.front().stem(), r.files.back().stem());
        }
        EXPECT_EQ(signature_of(r.report), c.signature) << c.what << "\n" << r.report;
        if (!c.in_stack.empty()) {
            EXPECT_NE(top_frame(r.report).find(c.in_stack), std::string::npos) << r.report;
        }
        if (dump) {
            EXPECT_NE(r.report.find("-- Thread that crashed: crash worker ("), std::string::npos) << r.report;
        }
        // The home folder never shows: the program's path sits under it.
        EXPECT_EQ(r.report.find(home.path().string()), std::string::npos) << c.what;
        // The other half of the masking check: the path must still be there, with "~" in place of
        // the home folder.
        EXPECT_NE(r.report.find("Program: ~/"), std::string::npos) << r.report;
        // The program logs this line before it dies, so finding it shows that the last log lines
        // reached the report.
        EXPECT_NE(r.report.find("the test program starts, then " + c.what), std::string::npos) << r.report;
    }
}

// What a panic leaves besides the report: its log line names the thread, and crash.log is written also
// before crash reports start.
TEST(CrashProgram, APanicIsLoggedAndWrittenToCrashLogWhateverCameBefore) {
    SKIP_IN_SANITIZER_BUILD();
    struct Case {
        std::string what;
        std::vector<std::string> logged;
        // How many files crashes/ holds: 2 for a dump with its report, 0 for a panic that came
        // before crash reports were on.
        std::size_t files;
        std::string after_place;  // crash.log's lines after "panicked at <place>", up to the backtrace
    };
    // The third case has no message. The log then shows a placeholder, while crash.log goes from
    // the place straight to the empty line, hence the lone line break as its expected text.
    const Case cases[] = {
        {"main-panic", {"panic: the list lost an item at ", "(main)\n"}, 2, "the list lost an item\n\n"},
        {"early-panic",
         {"panic: a panic before crash reports at ", "(main)\n"},
         0,
         "a panic before crash reports\n\n"},
        {"early-silent-panic", {"panic: (a panic without a message) at ", "(main)\n"}, 0, "\n"},
    };
    for (const Case& c : cases) {
        kzo::testing::TempDir home("crash-panic");
        ProgramRun r = run_program(KZO_CRASH_TEST_PROGRAM, home.path(), c.what);
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGABRT) << c.what << " " << r.status;
        // Read on its own, because a panic before crash reports leaves no report that could carry
        // the log lines.
        const std::string log = read_all(home.path() / "data" / "logs" / "kzo.log");
        for (const std::string& line : c.logged)
            EXPECT_NE(log.find(line), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(r.files.size(), c.files) << c.what;
        // The report calls the main thread what the log calls it.
        if (c.files != 0) {
            EXPECT_NE(r.report.find("-- Thread that crashed: main ("), std::string::npos) << r.report;
        }
        const std::string crash_log = read_all(home.path() / "data" / "crash.log");
        EXPECT_TRUE(crash_log.starts_with("panicked at ")) << c.what << ": " << crash_log;
        // The place alone on the first line when the panic had no text; else "<place>:", the text, then an
        // empty line before the backtrace.
        const std::size_t first_end = crash_log.find('\n');
        ASSERT_NE(first_end, std::string::npos) << crash_log;
        const std::string first = crash_log.substr(0, first_end);
        // The place as the repository names it, not the compiler's way there from the build folder.
        EXPECT_TRUE(std::regex_match(
            first, std::regex(R"(panicked at (?!\.\.?/).*crash_test_program\.cpp:[0-9]+:[0-9]+:?)")))
            << first;
        if (c.files != 0) {
            // The same rule for the report: no place in it may start from the build folder.
            EXPECT_EQ(r.report.find("  at ../"), std::string::npos) << r.report;
        }
        // The colon at the end of the first line and a message after it come together or not at
        // all.
        const bool with_text = c.after_place != "\n";
        EXPECT_EQ(first.ends_with(':'), with_text) << first;
        // Compares just as many characters as are expected, so the backtrace behind them, which
        // differs from build to build, does not matter.
        EXPECT_EQ(crash_log.substr(first_end + 1, c.after_place.size()), c.after_place)
            << c.what << ": " << crash_log;
        // The placeholder belongs to the log line only.
        EXPECT_EQ(crash_log.find("(a panic without a message)"), std::string::npos) << crash_log;
    }
}

// The watchdog's report reaches the monitor: a freeze report naming the stall and the window thread, with
// a dump taken while that thread still waits; the program itself goes on and ends normally.
TEST(CrashProgram, AFreezeTheWatchdogReportsBecomesAFreezeReport) {
    SKIP_IN_SANITIZER_BUILD();
    kzo::testing::TempDir home("crash-freeze");
    ProgramRun r = run_program(KZO_CRASH_TEST_PROGRAM, home.path(), "freeze");
    // A normal end is part of what is tested: taking the dump must not kill the program or leave
    // it stopped.
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    ASSERT_EQ(r.files.size(), 2u) << r.report;
    EXPECT_TRUE(r.files.back().stem().string().ends_with("-freeze")) << r.files.back();
    // A freeze leaves the same pair as a crash, dump and report under one stem.
    EXPECT_EQ(r.files.front().stem(), r.files.back().stem());
    EXPECT_NE(r.report.find("The window did not answer for 8 s: one frame never finished. Its thread was "
                            "waiting"),
              std::string::npos)
        << r.report;
    EXPECT_NE(r.report.find("-- Window thread (frozen): window ("), std::string::npos) << r.report;
    // The log's last lines went with the record: the watchdog's own error line among them.
    EXPECT_NE(r.report.find("the window stopped responding (8 s into a frame, in its logic, at the "
                            "downloads' progress)"),
              std::string::npos)
        << r.report;
    const std::string busy = field_after(r.report, "the window thread ran 0 of 7500 ms meanwhile (");
    // The counts change from run to run, so only their form is checked: "3 page faults, 0
    // page-ins)" matches. The 0 of 7500 ms stands in the key itself, so a thread that had run
    // would give an empty text here and fail.
    EXPECT_TRUE(std::regex_match(busy, std::regex(R"([0-9]+ page faults, [0-9]+ page-ins\))"))) << busy;
    // Nothing crashed, so the section must carry the freeze heading and not the other one.
    EXPECT_EQ(r.report.find("-- Thread that crashed"), std::string::npos) << r.report;
}

TEST(CrashProgram, AnInlinedFunctionIsAFrameAboveItsCaller) {
    SKIP_IN_SANITIZER_BUILD();
    kzo::testing::TempDir home("crash-inlined");
    ProgramRun r = run_program(KZO_CRASH_TEST_PROGRAM, home.path(), "inlined");
    // One unbroken text over three frames, so that no other frame can slip in between. Frame 0
    // names the line inside the inlined function, frame 1 the line of the call in its caller. It
    // ends before run_case's parameters, which are left open.
    std::string expected = "  0: kzo::crash_test::poke_inlined(int)\n       at crash/tests/programs/" +
                           marked_line("// the inlined line the report names") +
                           "\n  1: kzo::crash_test::call_inlined()\n       at crash/tests/programs/" +
                           marked_line("// the call the report names") + "\n  2: kzo::crash_test::run_case";
    EXPECT_NE(r.report.find(expected), std::string::npos) << r.report;
}

// The report tells how the program came to be here; a "data" folder beside it makes it a portable copy,
// whatever else its place says.
TEST(CrashProgram, TheReportSaysHowTheProgramWasInstalled) {
    SKIP_IN_SANITIZER_BUILD();
    struct Case {
        const char* where;  // the program's place under the test's folder; empty: where it was built
        // The whole text expected after "Installed with: ".
        const char* kind;
    } cases[] = {
        {"", "Built from source"},
        {"copy/kzo_crash_test_program", "A copied folder"},
        {"kzo_crash_test_program", "The portable zip"},  // beside run_program's "data"
    };
    // The data folder lies directly in the test's folder. A program in copy/ therefore has none
    // beside it, while one placed next to it does; the program is the same in all cases and only
    // its place differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        kzo::testing::TempDir home("crash-install");
        fs::path program = KZO_CRASH_TEST_PROGRAM;
        if (*c.where) {
            program = home.path() / c.where;
            fs::create_directories(program.parent_path());
            std::error_code linked;
            // A hard link is quick but can't cross file systems; where it fails the program is
            // copied.
            fs::create_hard_link(KZO_CRASH_TEST_PROGRAM, program, linked);
            if (linked) fs::copy_file(KZO_CRASH_TEST_PROGRAM, program);
        }
        ProgramRun r = run_program(program, home.path(), "segv");
        EXPECT_EQ(field_after(r.report, "Installed with: "), c.kind) << r.report;
    }
}

TEST(CrashProgram, OtherReadersAgreeOnTheTopFrames) {
    SKIP_IN_SANITIZER_BUILD();
    auto eu_stack = kzo::testing::find_program("eu-stack");
    auto gdb = kzo::testing::find_program("gdb");
    if (!eu_stack || !gdb) KZO_SKIP_MISSING() << "eu-stack (elfutils) and gdb are needed";
    kzo::testing::TempDir home("crash-readers");
    ProgramRun r = run_program(KZO_CRASH_TEST_PROGRAM, home.path(), "segv");
    // Both commands below need the dump's path, so the test stops here without one.
    ASSERT_FALSE(r.dump.empty());
    std::string program = KZO_CRASH_TEST_PROGRAM;
    // Both readers get the program as well as the dump, since the function names and lines come
    // from the program's own symbols.
    std::string eu = run_output(eu_stack->string() + " --core " + r.dump.string() + " -e " + program);
    std::string g = run_output(gdb->string() + " -batch -ex bt " + program + " -c " + r.dump.string());
    EXPECT_NE(eu.find("#0  0x"), std::string::npos) << eu;
    std::string top = field_after(eu, "#0  0x");
    // The line goes on with the address's digits, a space and the name: "00401136 f()" becomes
    // "f()". The comparison is exact, so nothing may follow the name.
    EXPECT_EQ(top.substr(top.find(' ') + 1), "kzo::crash_test::write_through_null()") << eu;
    EXPECT_NE(eu.find("#1  0x"), std::string::npos);
    EXPECT_NE(eu.find("kzo::crash_test::run_case"), std::string::npos) << eu;
    EXPECT_NE(g.find("#0  0x"), std::string::npos) << g;
    // gdb puts a space before the parentheses, so the name is spelled differently here than for
    // eu-stack.
    EXPECT_NE(g.find("in kzo::crash_test::write_through_null () at"), std::string::npos) << g;
    EXPECT_NE(g.find(fault_line()), std::string::npos) << g;
    EXPECT_NE(g.find("#1  0x"), std::string::npos) << g;
    EXPECT_NE(g.find("kzo::crash_test::run_case"), std::string::npos) << g;
    EXPECT_NE(g.find("signal SIGSEGV"), std::string::npos) << g;
}

// The crash test program copied to `program` and stripped, its debug information kept in `debug`.
bool strip_a_copy(const fs::path& objcopy, const fs::path& program, const fs::path& debug) {
    fs::copy_file(KZO_CRASH_TEST_PROGRAM, program);
    const std::string keep =
        objcopy.string() + " --only-keep-debug " + program.string() + " " + debug.string();
    return std::system(keep.c_str()) == 0 &&
           std::system((objcopy.string() + " --strip-all " + program.string()).c_str()) == 0;
}

// The build-id readelf shows for a program: 40 hex digits, or what readelf printed instead.
std::string build_id_of(const fs::path& program) {
    // Empty when readelf is missing or shows no build-id. The tests check for 40 characters before
    // they cut the id into folder and file names.
    return field_after(run_output("readelf -n " + program.string()), "Build ID: ", "\n ");
}

// The same stripped program crashes twice, without and then with its debug file in the symbol
// folder; the first run shows that the names of the second can only come from that file.
TEST(CrashProgram, AStrippedProgramIsNamedByItsDebugFileInTheSymbolFolder) {
    SKIP_IN_SANITIZER_BUILD();
    auto objcopy = kzo::testing::find_program("objcopy");
    if (!objcopy) KZO_SKIP_MISSING() << "objcopy (binutils) is needed";
    kzo::testing::TempDir home("crash-stripped");
    fs::path program = home.path() / "stripped_program";
    // Away from the program: a debug file beside it would be found without the symbol folder.
    fs::path debug = home.path() / "kept" / "program.debug";
    fs::create_directories(debug.parent_path());
    ASSERT_TRUE(strip_a_copy(*objcopy, program, debug));

    ProgramRun bare = run_program(program, home.path(), "segv");
    // The list is sorted: the C++ library's unnamed frames may come first.
    EXPECT_NE(field_after(bare.report, "No symbols for: ").find("stripped_program"), std::string::npos)
        << bare.report;
    // The function's name must be absent here, or its presence in the second run would prove
    // nothing.
    EXPECT_EQ(bare.report.find("write_through_null"), std::string::npos);

    std::string id = run_output("readelf -n " + program.string());
    std::string build_id = field_after(id, "Build ID: ", "\n ");
    ASSERT_EQ(build_id.size(), 40u) << id;
    // The usual build-id layout: the first two digits name a folder, the rest the file. An id that
    // starts with "ab12" lies in .build-id/ab/ as "12" and the remaining digits, with ".debug" at
    // the end.
    fs::path place = home.path() / "data" / "symbols" / "1.0.1" / ".build-id" / build_id.substr(0, 2) /
                     (build_id.substr(2) + ".debug");
    fs::create_directories(place.parent_path());
    fs::copy_file(debug, place);
    // run_program collects whatever lies in crashes/, so the first run's files have to go or the
    // two reports would be mixed up.
    fs::remove_all(home.path() / "data" / "crashes");
    ProgramRun named = run_program(program, home.path(), "segv");
    EXPECT_EQ(signature_of(named.report), "crash in kzo::crash_test::write_through_null") << named.report;
    EXPECT_NE(top_frame(named.report).find(fault_line()), std::string::npos) << named.report;
    EXPECT_TRUE(kzo::crash::has_symbol_files(home.path() / "data" / "symbols" / "1.0.1", 3));
    // The counter-check: a folder that exists and holds files, but only a dump and a report, does
    // not count as having symbols.
    EXPECT_FALSE(kzo::crash::has_symbol_files(home.path() / "data" / "crashes", 3));
}

// A debug file under a folder named after the build-id, whatever the folder around it is called.
TEST(CrashProgram, AStrippedProgramIsNamedByADebugFileUnderAnyFolderNamedAfterItsBuildId) {
    SKIP_IN_SANITIZER_BUILD();
    auto objcopy = kzo::testing::find_program("objcopy");
    if (!objcopy) KZO_SKIP_MISSING() << "objcopy (binutils) is needed";
    kzo::testing::TempDir home("crash-any-folder");
    fs::path program = home.path() / "stripped_program";
    fs::path debug = home.path() / "kept" / "program.debug";
    fs::create_directories(debug.parent_path());
    ASSERT_TRUE(strip_a_copy(*objcopy, program, debug));
    std::string build_id = build_id_of(program);
    ASSERT_EQ(build_id.size(), 40u);
    // readelf prints small letters, so a folder in capitals shows that the letter case does not
    // matter to the lookup.
    std::string upper = build_id;
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Neither the outer folder nor the file has a telling name; the build-id folder between them
    // is all that the index goes by.
    fs::path place = home.path() / "data" / "symbols" / "from the old laptop" / upper / "whatever.debug";
    fs::create_directories(place.parent_path());
    fs::copy_file(debug, place);
    ProgramRun named = run_program(program, home.path(), "segv");
    EXPECT_EQ(signature_of(named.report), "crash in kzo::crash_test::write_through_null") << named.report;
    EXPECT_NE(top_frame(named.report).find(fault_line()), std::string::npos) << named.report;
}

// The first report of a crash of a copied release, as the crash window holds it.
kzo::crash::CrashReport first_report_of(const ProgramRun& bare, const fs::path& data) {
    kzo::crash::CrashReport first;
    first.dump = bare.dump;
    first.kind = kzo::crash::ReportKind::Crash;
    first.snapshot.session = kzo::crash::session_for_this_process("", false);
    // The session is the test process's own. A build from source would be refused by
    // symbols_worth_fetching, so the kind of install is replaced.
    first.snapshot.session->install = "A copied folder";
    first.analysis =
        *kzo::crash::analyse_dump(bare.dump, kzo::crash::report_symbol_dirs(data, first.snapshot));
    return first;
}

// Brings the server fixture into these tests under a suite name of their own.
class StrippedProgramSymbols : public kzo::crash::test::SymbolServer {};

TEST_F(StrippedProgramSymbols, TheReleasesFetchedDebugFilesNameTheReportWrittenAgain) {
    SKIP_IN_SANITIZER_BUILD();
    auto objcopy = kzo::testing::find_program("objcopy");
    if (!objcopy) KZO_SKIP_MISSING() << "objcopy (binutils) is needed";
    kzo::testing::TempDir home("crash-fetched");
    fs::path program = home.path() / "stripped_program";
    fs::path debug = home.path() / "program.debug";
    ASSERT_TRUE(strip_a_copy(*objcopy, program, debug));
    std::string build_id = build_id_of(program);
    ASSERT_EQ(build_id.size(), 40u);
    ProgramRun bare = run_program(program, home.path(), "segv");
    ASSERT_FALSE(bare.dump.empty());
    // Makes sure the first report lacks the name, so that finding it later is the work of the
    // fetched file.
    ASSERT_EQ(bare.report.find("write_through_null"), std::string::npos);

    // What the crash window holds of the report it shows.
    fs::path data = home.path() / "data";
    kzo::crash::CrashReport first = first_report_of(bare, data);
    ASSERT_TRUE(kzo::crash::symbols_worth_fetching(first, data));

    std::string version = first.snapshot.session->version;
    // The archive holds the build-id layout without a version folder around it; fetch_symbols
    // unpacks it into symbols/<version>, which adds that level.
    publish(version, kzo::extract::testing::make_zip(
                         {{".build-id/" + build_id.substr(0, 2) + "/" + build_id.substr(2) + ".debug",
                           read_all(debug), std::nullopt, std::nullopt, true}}));
    auto fetched = kzo::crash::fetch_symbols_now(options(), data, version, place());
    ASSERT_FALSE(fetched) << *fetched;
    // The same report as before, yet no longer worth a fetch, because the version's folder now
    // holds debug files.
    EXPECT_FALSE(kzo::crash::symbols_worth_fetching(first, data));
    kzo::crash::CrashReport again = kzo::crash::rewrite_report_with_symbols(first, data);
    // The second report takes the dump's stem and so replaces the first instead of standing beside
    // it.
    EXPECT_EQ(again.path, fs::path(bare.dump).replace_extension("txt"));
    EXPECT_EQ(again.signature, "crash in kzo::crash_test::write_through_null");
    std::string text = read_all(again.path);
    EXPECT_NE(top_frame(text).find(fault_line()), std::string::npos) << text;
    // The other modules may still be listed as unnamed; only the program must have left the list.
    // A report without such a line passes too.
    EXPECT_EQ(field_after(text, "No symbols for: ").find("stripped_program"), std::string::npos) << text;
}

// Nobody clicks: the worker fetches the symbols right after the first report and writes it again with names.
TEST_F(StrippedProgramSymbols, TheWorkerFetchesTheSymbolsByItselfAfterTheFirstReport) {
    SKIP_IN_SANITIZER_BUILD();
    auto objcopy = kzo::testing::find_program("objcopy");
    if (!objcopy) KZO_SKIP_MISSING() << "objcopy (binutils) is needed";
    kzo::testing::TempDir home("crash-worker-fetch");
    fs::path program = home.path() / "stripped_program";
    fs::path debug = home.path() / "program.debug";
    ASSERT_TRUE(strip_a_copy(*objcopy, program, debug));
    std::string build_id = build_id_of(program);
    ASSERT_EQ(build_id.size(), 40u);
    ProgramRun bare = run_program(program, home.path(), "segv");
    ASSERT_FALSE(bare.dump.empty());
    fs::path data = home.path() / "data";
    kzo::crash::CrashReport first = first_report_of(bare, data);
    const std::string version = first.snapshot.session->version;
    publish(version, kzo::extract::testing::make_zip(
                         {{".build-id/" + build_id.substr(0, 2) + "/" + build_id.substr(2) + ".debug",
                           read_all(debug), std::nullopt, std::nullopt, true}}));

    // Shared with the worker's thread, which holds its own reference to it.
    auto work = std::make_shared<kzo::crash::ReportWork>();
    kzo::crash::ReportWorkerInput in{first, data, place(), {}, options()};
    std::thread worker(kzo::crash::crash_report_worker, in, work, [] {});
    auto progress = [&] {
        // The worker writes the progress while the test reads it, so a whole copy is taken under
        // the lock and looked at afterwards.
        std::lock_guard lock(work->progress.lock);
        return work->progress.value;
    };
    // Kept in a variable and asserted only after the join: a failing ASSERT would return from the
    // test with the thread still joinable, and destroying such a thread ends the whole test
    // program.
    const bool fetched =
        kzo::testing::eventually([&] { return progress().fetched; }, std::chrono::seconds(60));
    kzo::crash::stop_report_work(*work);
    worker.join();
    ASSERT_TRUE(fetched);
    const kzo::crash::ReportProgress seen = progress();
    // "fetched" is set after a failed fetch as well, as the next test shows, so success has to be
    // read from the missing error.
    EXPECT_FALSE(seen.symbols_error) << *seen.symbols_error;
    ASSERT_TRUE(seen.report);
    EXPECT_EQ(seen.report->signature, "crash in kzo::crash_test::write_through_null");
    std::string text = read_all(fs::path(bare.dump).replace_extension("txt"));
    EXPECT_NE(top_frame(text).find(fault_line()), std::string::npos) << text;
    // The worker's fetch leaves the unpacked files but not the archive they came from.
    EXPECT_FALSE(fs::exists(data / "symbols" / kzo::crash::symbol_archive_name(version)));
}

// The release has no symbol archive: the warning is the crash window's, and the window keeps the reason.
TEST_F(StrippedProgramSymbols, SymbolsTheReleaseLacksAreWarnedOfUnderTheCrashWindow) {
    SKIP_IN_SANITIZER_BUILD();
    auto objcopy = kzo::testing::find_program("objcopy");
    if (!objcopy) KZO_SKIP_MISSING() << "objcopy (binutils) is needed";
    kzo::testing::TempDir home("crash-worker-unfetched");
    fs::path program = home.path() / "stripped_program";
    ASSERT_TRUE(strip_a_copy(*objcopy, program, home.path() / "program.debug"));
    ProgramRun bare = run_program(program, home.path(), "segv");
    ASSERT_FALSE(bare.dump.empty());
    fs::path data = home.path() / "data";
    kzo::crash::CrashReport first = first_report_of(bare, data);

    // Set up before the worker starts, so that no early record is missed.
    kzo::log::Capture log;
    auto work = std::make_shared<kzo::crash::ReportWork>();
    kzo::crash::ReportWorkerInput in{first, data, place(), {}, options()};
    std::thread worker(kzo::crash::crash_report_worker, in, work, [] {});
    auto progress = [&] {
        std::lock_guard lock(work->progress.lock);
        return work->progress.value;
    };
    const bool fetched =
        kzo::testing::eventually([&] { return progress().fetched; }, std::chrono::seconds(60));
    // Stopped and joined before anything is asserted, for the same reason as in the test above.
    kzo::crash::stop_report_work(*work);
    worker.join();
    ASSERT_TRUE(fetched);
    // Nothing was published for this version, so the fetch has to fail; its text is needed for the
    // exact comparison below.
    const std::optional<std::string> error = progress().symbols_error;
    ASSERT_TRUE(error);
    std::vector<std::string> warned;
    for (const auto& r : log.records())
        if (r.level == kzo::log::Level::Warn && r.message.starts_with("crash report: symbols"))
            warned.push_back(r.target + " " + r.message);
    // Compared as a whole list: the warning must come exactly once, under this target and with the
    // same reason that the progress holds.
    EXPECT_EQ(warned,
              std::vector<std::string>{"kzo_app::crashui crash report: symbols not fetched: " + *error});
}

TEST(CrashProgram, ATruncatedOrBitFlippedDumpGivesAnErrorNotACrash) {
    SKIP_IN_SANITIZER_BUILD();
    kzo::testing::TempDir home("crash-damaged");
    ProgramRun r = run_program(KZO_CRASH_TEST_PROGRAM, home.path(), "segv");
    ASSERT_FALSE(r.dump.empty());
    std::string bytes = read_all(r.dump);
    fs::path damaged = home.path() / "damaged.dmp";
    // Cut inside the file header, which takes 64 bytes in a 64-bit ELF file, then further in, then
    // halfway, and last an empty file.
    std::vector<std::string> variants{bytes.substr(0, 40), bytes.substr(0, 5000),
                                      bytes.substr(0, bytes.size() / 2), std::string()};
    // A fixed seed, so that a run that fails can be repeated with the same damage.
    std::srand(36);
    for (int i = 0; i < 40; ++i) {
        std::string flipped = bytes;
        // Eight flips within the first 4096 bytes, where the headers lie. The xor changes each
        // byte it hits; only a second hit on the same place would restore it.
        for (int k = 0; k < 8; ++k) flipped[static_cast<std::size_t>(std::rand()) % 4096] ^= 0x5a;
        variants.push_back(flipped);
    }
    for (const std::string& v : variants) {
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << v;
        auto a = kzo::crash::analyse_dump(damaged, {});
        // Either result is accepted, as a flip may hit a byte that does not matter. What counts is
        // that the reader returns at all and that an error has a text; a crash would end the test
        // program.
        if (!a) {
            EXPECT_FALSE(a.error().empty());
        }
    }
    EXPECT_FALSE(kzo::crash::analyse_dump(home.path() / "none.dmp", {}));
    // These two lengths are too short for a file header, so here an error is required and not
    // merely allowed.
    for (std::size_t keep : {std::size_t{0}, std::size_t{40}}) {
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes.substr(0, keep);
        auto a = kzo::crash::analyse_dump(damaged, {});
        ASSERT_FALSE(a) << keep;
        EXPECT_FALSE(a.error().empty());
    }
}

}  // namespace

namespace {

// Runs in the sanitizer build too: no fault is needed for a dump of a live process.
TEST(CoreDump, ADumpCarriesThreadNamesAndSystemFactsAndDamageNeverCrashesTheReader) {
    kzo::testing::TempDir dir("crash-core-notes");
    // The child is a copy of the test program that does nothing but wait, which gives a live
    // process with a known state to dump.
    pid_t child = ::fork();
    if (child == 0) {
        // pause returns after a handled signal, hence the loop; the child never gets back into the
        // test code.
        for (;;) ::pause();
    }
    fs::path path = dir.path() / "core.dmp";
    // The first thread of a Linux process has the process's own id, so one number serves for both.
    auto tid = static_cast<std::uint32_t>(child);
    auto written = kzo::crash::write_core_dump({tid, tid, 11, 0}, path);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Asserted only after the child is killed and reaped: a failing ASSERT returns at once and
    // would leave it waiting for good.
    ASSERT_TRUE(written) << written.error();
    auto a = kzo::crash::analyse_dump(path, {});
    ASSERT_TRUE(a) << a.error();
    ASSERT_EQ(a->threads.size(), 1u);
    // The child's only thread is its main one, which nobody named.
    EXPECT_EQ(a->threads[0].name, "main");
    EXPECT_GT(a->cpu_count, 0u);
    EXPECT_TRUE(a->os_version.starts_with("Linux ")) << a->os_version;
    ASSERT_FALSE(a->modules.empty());
    // A forked child runs the same program file, so the first module is the test program itself.
    EXPECT_EQ(a->modules.front().name, "kzo_crash_tests");
    // The build-id again, as 40 hex digits.
    EXPECT_EQ(a->modules.front().debug_id.size(), 40u);

    std::string bytes = read_all(path);
    std::srand(3611);
    fs::path damaged = dir.path() / "damaged.dmp";
    for (int i = 0; i < 120; ++i) {
        std::string v = bytes;
        // Headers, notes (registers, names, facts, files) and the start of the memory.
        std::size_t span = std::min<std::size_t>(v.size(), 65536);
        for (int k = 0; k < 6; ++k) v[static_cast<std::size_t>(std::rand()) % span] ^= 0x5a;
        // Every tenth variant, 12 of the 120, is also cut to a random length below the span, which
        // may be 0.
        if (i % 10 == 0) v.resize(static_cast<std::size_t>(std::rand()) % span);
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << v;
        auto r = kzo::crash::analyse_dump(damaged, {});
        // As with the crash dumps above, damage may go unnoticed; only a crash of the reader or an
        // error without a text is wrong.
        if (!r) {
            EXPECT_FALSE(r.error().empty());
        }
    }
}

TEST(CoreDump, ABadThreadOrContextFallsBackToPtraceRegistersAndAGonePidFails) {
    kzo::testing::TempDir dir("crash-core");
    pid_t child = ::fork();
    if (child == 0) {
        for (;;) ::pause();
    }
    struct Case {
        std::uint32_t tid;
        std::uint64_t address;
    };
    // A thread id that is not the child's, an address far too low to be mapped, and one just below
    // the top of the address range, where adding 5 already wraps around to 0. None of them may
    // keep the dump from being written.
    const Case cases[] = {{static_cast<std::uint32_t>(child) + 100000, 0},
                          {static_cast<std::uint32_t>(child), 8},
                          {static_cast<std::uint32_t>(child), ~0ull - 4}};
    for (const Case& c : cases) {
        fs::path path = dir.path() / "core.dmp";
        auto written =
            kzo::crash::write_core_dump({static_cast<std::uint32_t>(child), c.tid, 11, c.address}, path);
        ASSERT_TRUE(written) << written.error();
        auto a = kzo::crash::analyse_dump(path, {});
        ASSERT_TRUE(a) << a.error();
        ASSERT_EQ(a->threads.size(), 1u);
        // The child's own thread is found whatever thread id was asked for.
        EXPECT_EQ(a->threads[0].id, child);
        // Frames can only come from registers, so a stack that is not empty shows that they were
        // read in spite of the bad thread or address.
        EXPECT_FALSE(a->threads[0].frames.empty());
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been killed and reaped by now, so its id belongs to no process; this has to
    // end in an error with a text, not in an empty dump.
    auto gone = kzo::crash::write_core_dump(
        {static_cast<std::uint32_t>(child), static_cast<std::uint32_t>(child), 11, 0},
        dir.path() / "gone.dmp");
    ASSERT_FALSE(gone);
    EXPECT_FALSE(gone.error().empty());
}

}  // namespace
