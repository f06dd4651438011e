/*
 * Runs the log service against real files in a temporary folder, from the shape of one line up to
 * a whole process whose log cannot be opened. Captured text goes two ways: into a ring of recent
 * lines, and through a bounded queue to a writer thread that appends to the file and rotates it.
 * Tests therefore flush or poll before they read the file, while the ring can be read straight
 * after a write. The tests of dropped lines and of the flush deadline hold the writer in a gate,
 * which makes a slow disk repeatable.
 */
#include "crash/logging.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "i18n/message_format.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kzo;
using namespace kzo::crash;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only text closed by a line feed counts as a line, so "a\nb" gives just "a". A half-written last
// line is thus never counted while the writer is still busy.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        out.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return out;
}

// Holds the writer thread until released, like a disk that does not answer.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    // Never set back to false: after the release, later calls of the hook pass straight through.
    bool open = false;
    bool entered = false;
    // Runs on the writer thread. It reports its arrival before it sleeps, so that a test can tell
    // the writer is really held.
    void wait() {
        std::unique_lock l(m);
        entered = true;
        cv.notify_all();
        cv.wait(l, [&] { return open; });
    }
    void wait_entered() {
        std::unique_lock l(m);
        cv.wait(l, [&] { return entered; });
    }
    // The flag changes under the mutex, so a waiter cannot miss it between testing its condition
    // and going to sleep.
    void release() {
        {
            std::lock_guard l(m);
            open = true;
        }
        cv.notify_all();
    }
};

TEST(LogLine, HasTheFixedShape) {
    kzo::testing::TempDir dir;
    auto log = LogService::start(dir.path(), "kzo");
    ASSERT_TRUE(log);
    // 1738310709 seconds after the epoch is 08:05:09 on 2025-01-31, and the added 123 microseconds
    // must show as the six-digit fraction .000123.
    auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1738310709)) + 123us;
    EXPECT_EQ(log->format_event(log::Level::Info, "main", "kzo_app::renderer", "started", when),
              "2025-01-31T08:05:09.000123Z  INFO main kzo_app::renderer: started\n");
    // Thread names are right-aligned to the longest one printed so far.
    EXPECT_EQ(log->format_event(log::Level::Error, "list saver", "kzo_app", "x", when),
              "2025-01-31T08:05:09.000123Z ERROR list saver kzo_app: x\n");
    // "list saver" has widened the name column to 10, so the 4 characters of "main" now get 6
    // spaces in front. The order of these calls matters, as the service remembers the width.
    EXPECT_EQ(log->format_event(log::Level::Warn, "main", "kzo_ipc", "y", when),
              "2025-01-31T08:05:09.000123Z  WARN       main kzo_ipc: y\n");
    // The timestamp takes characters 0 to 26. The 7 after it are a space, the level in a field of
    // 5 and another space, which leaves the padded thread name out of the comparison.
    EXPECT_EQ(log->format_event(log::Level::Trace, "main", "t", "z", when).substr(27, 7), " TRACE ");
}

TEST(LogLine, KeepsARightToLeftValueWithoutIsolates) {
    kzo::testing::TempDir dir;
    auto log = LogService::start(dir.path(), "kzo");
    ASSERT_TRUE(log);
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1738310709));
    // An English wording filled with a Hebrew file name, as a failure's log text is made.
    const std::string worded =
        kzo::i18n::format_named("cannot open {file}", {{"file", "\u05e7\u05d5\u05d1\u05e5.zip"}});
    // Without this check the next one would prove nothing, since a fill that added no isolates
    // would pass it too.
    ASSERT_NE(worded, "cannot open \u05e7\u05d5\u05d1\u05e5.zip");  // the fill isolates it
    EXPECT_EQ(log->format_event(log::Level::Warn, "main", "kzo_app", worded, when),
              "2025-01-31T08:05:09.000000Z  WARN main kzo_app: cannot open \u05e7\u05d5\u05d1\u05e5.zip\n");
    // Other marks a name holds are its own and stay.
    EXPECT_EQ(log->format_event(log::Level::Warn, "main", "kzo_app", "name \u202eabc", when),
              "2025-01-31T08:05:09.000000Z  WARN main kzo_app: name \u202eabc\n");
}

// The file receives the bytes exactly as given, carriage return and unfinished line included. The
// ring holds finished lines only, without their line ending, and keeps "partial" back until "
// done\n" completes it.
TEST(LogFile, LinesReachTheFileAndTheRing) {
    kzo::testing::TempDir dir;
    auto log = LogService::start(dir.path(), "kzo");
    ASSERT_TRUE(log);
    ASSERT_TRUE(log->capture_log_write("one\n"));
    ASSERT_TRUE(log->capture_log_write("two\r\n"));
    ASSERT_TRUE(log->capture_log_write("partial"));
    // The writer thread does the file work, so the file may still be short before this returns.
    log->flush_logs(2s);
    EXPECT_EQ(read_all(dir.path() / "logs" / "kzo.log"), "one\ntwo\r\npartial");
    EXPECT_EQ(log->recent_log_lines(), (std::vector<std::string>{"one", "two"}));
    ASSERT_TRUE(log->capture_log_write(" done\n"));
    EXPECT_EQ(log->recent_log_lines().back(), "partial done");
    EXPECT_TRUE(log->capture_log_write(""));
}

TEST(LogFile, RingKeepsTheLast150Lines) {
    kzo::testing::TempDir dir;
    auto log = LogService::start(dir.path(), "kzo");
    for (int i = 1; i <= 151; ++i) ASSERT_TRUE(log->capture_log_write("line " + std::to_string(i) + "\n"));
    auto recent = log->recent_log_lines();
    ASSERT_EQ(recent.size(), 150u);
    EXPECT_EQ(recent.front(), "line 2");
    EXPECT_EQ(recent.back(), "line 151");
}

TEST(LogRotation, AtTheLimitAndBeyond) {
    kzo::testing::TempDir dir;
    fs::create_directories(dir.path() / "logs");
    // The last argument is the size the file is taken to have already; writes add to it, and it
    // decides when to rotate.
    RotatingLogFile file(dir.path() / "logs", "kzo", -1, 0);
    // With its line feed this write is exactly as long as the limit, and a file may be filled up
    // to the limit without rotating.
    std::string big(kLogRotationLimit - 1, 'a');
    ASSERT_TRUE(file.write_log_line(big + "\n"));
    EXPECT_EQ(file.size(), kLogRotationLimit);
    ASSERT_TRUE(file.write_log_line(""));
    EXPECT_FALSE(fs::exists(file.rotated_log_path(1))) << "an empty write at the limit does not rotate";
    // The file is full, so this line first moves it to number 1 and then starts the new file; a
    // line is not split over the two.
    ASSERT_TRUE(file.write_log_line("next\n"));
    EXPECT_EQ(read_all(file.log_file_path()), "next\n");
    EXPECT_EQ(fs::file_size(file.rotated_log_path(1)), kLogRotationLimit);
    EXPECT_FALSE(fs::exists(file.rotated_log_path(2)));
}

TEST(LogRotation, OlderFilesShiftAndTheOldestIsOverwritten) {
    kzo::testing::TempDir dir;
    fs::path logs = dir.path() / "logs";
    fs::create_directories(logs);
    for (auto [name, text] : {std::pair{"kzo.1.log", "one"}, {"kzo.2.log", "two"}, {"kzo.3.log", "three"}})
        std::ofstream(logs / name) << text;
    // No kzo.log exists here. The size passed in is enough to make the first write rotate, which
    // moves 2 to 3 and 1 to 2, and the old "three" is lost.
    RotatingLogFile file(logs, "kzo", -1, kLogRotationLimit);
    ASSERT_TRUE(file.write_log_line("x\n"));
    EXPECT_EQ(read_all(logs / "kzo.3.log"), "two");
    EXPECT_EQ(read_all(logs / "kzo.2.log"), "one");
    EXPECT_EQ(read_all(logs / "kzo.log"), "x\n");
}

TEST(LogRotation, AnOversizedFileAtStartIsRotatedByTheFirstLine) {
    kzo::testing::TempDir dir;
    fs::create_directories(dir.path() / "logs");
    // Left over from an earlier run, 10 bytes past the limit. Starting the service only notes the
    // size; the rotation waits for the first line and moves the file whole.
    std::ofstream(dir.path() / "logs" / "kzo.log") << std::string(kLogRotationLimit + 10, 'o');
    auto log = LogService::start(dir.path(), "kzo");
    ASSERT_TRUE(log);
    EXPECT_FALSE(fs::exists(dir.path() / "logs" / "kzo.1.log")) << "not at start";
    ASSERT_TRUE(log->capture_log_write("first\n"));
    log->flush_logs(2s);
    EXPECT_EQ(read_all(dir.path() / "logs" / "kzo.log"), "first\n");
    EXPECT_EQ(fs::file_size(dir.path() / "logs" / "kzo.1.log"), kLogRotationLimit + 10);
}

// Fills the queue while the writer is held, so that `extra` writes are dropped.
void fill_and_drop(LogService& log, Gate& gate, std::size_t extra) {
    // A dropped line still returns true, so these assertions hold for the extra writes as well.
    ASSERT_TRUE(log.capture_log_write("held\n"));  // taken by the writer, which then waits
    // Without this wait "held" could still take up a place in the queue, and one line more than
    // `extra` would be dropped.
    gate.wait_entered();
    for (std::size_t i = 0; i < kLogQueueCapacity + extra; ++i) ASSERT_TRUE(log.capture_log_write("q\n"));
}

TEST(LogDrops, TheNoteStandsBeforeTheNextQueuedLine) {
    // Two counts, because the note words one line and several lines differently.
    for (std::size_t dropped : {std::size_t{3}, std::size_t{1}}) {
        kzo::testing::TempDir dir;
        Gate gate;
        auto log = LogService::start(dir.path(), "kzo", {[&] { gate.wait(); }});
        fill_and_drop(*log, gate, dropped);
        gate.release();
        // Wait until the writer has emptied the queue, then queue one more line.
        fs::path file = dir.path() / "logs" / "kzo.log";
        // Expects "held" plus a full queue, for at most about 5 seconds. Polling stands in for a
        // flush here, as a flush would queue the note by itself and the test is about the next
        // line bringing it.
        for (int i = 0; i < 500 && lines_of(read_all(file)).size() < kLogQueueCapacity + 1; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(log->capture_log_write("after\n"));
        log->flush_logs(5s);
        auto lines = lines_of(read_all(file));
        // "held", the full queue, the note and "after".
        ASSERT_EQ(lines.size(), kLogQueueCapacity + 3);
        EXPECT_EQ(lines.back(), "after");
        std::string expect = dropped == 1 ? "1 log line was dropped" : "3 log lines were dropped";
        const std::string& note = lines[lines.size() - 2];
        // Keeps the index and the substring below within the note.
        ASSERT_GT(note.size(), 27u) << note;
        EXPECT_EQ(note[26], 'Z') << note;  // the timestamp is 27 characters, ending in Z
        EXPECT_EQ(note.substr(27),
                  "  WARN kzo log kzo_crash::logs: " + expect + " while the disk didn't answer");
    }
}

// No further line is written after the drops, so the note can only come from the flush. The file
// then holds "held", the full queue and the note.
TEST(LogDrops, FlushQueuesTheNoteByItself) {
    kzo::testing::TempDir dir;
    Gate gate;
    auto log = LogService::start(dir.path(), "kzo", {[&] { gate.wait(); }});
    fill_and_drop(*log, gate, 2);
    gate.release();
    log->flush_logs(5s);
    auto lines = lines_of(read_all(dir.path() / "logs" / "kzo.log"));
    ASSERT_EQ(lines.size(), kLogQueueCapacity + 2);
    EXPECT_NE(lines.back().find("2 log lines were dropped while the disk didn't answer"), std::string::npos);
}

TEST(LogFlush, ReturnsAtTheDeadlineWhenTheWriterNeverCatchesUp) {
    kzo::testing::TempDir dir;
    Gate gate;
    {
        auto log = LogService::start(dir.path(), "kzo", {[&] { gate.wait(); }});
        ASSERT_TRUE(log->capture_log_write("stuck\n"));
        auto begun = std::chrono::steady_clock::now();
        log->flush_logs(1s);
        auto took = std::chrono::steady_clock::now() - begun;
        // The lower bound shows that the flush really waited for the stuck writer, with some slack
        // for timing; the upper one allows for a slow machine.
        EXPECT_GE(took, 900ms);
        EXPECT_LT(took, 5s);
        // Comes before the log goes out of scope, so that the writer is no longer stuck when the
        // service is torn down.
        gate.release();
    }
}

// A target is matched by prefix and the longest match wins: under "warn,kzo=debug,kzo_app=error",
// kzo_ipc gets debug while kzo_app gets error. A bare level covers the targets no directive names;
// without one they are off, so "kzo_engine=trace" silences even errors of kzo_app.
TEST(LogFilterRules, DirectivesAndTheDefault) {
    struct Case {
        const char* value;  // nullptr: the default
        log::Level level;
        const char* target;
        bool passes;
    };
    const Case cases[] = {
        {nullptr, log::Level::Info, "kzo_engine::task", true},
        {nullptr, log::Level::Debug, "kzo_engine::task", false},
        {nullptr, log::Level::Info, "kivodownloadmanager", true},
        {nullptr, log::Level::Info, "plimb_i18n", false},
        {nullptr, log::Level::Warn, "plimb_i18n", true},
        {nullptr, log::Level::Warn, "kzo_crash::dump", false},
        {nullptr, log::Level::Error, "kzo_crash::dump", true},
        {"debug", log::Level::Debug, "kzo_crash::dump", true},
        {"debug", log::Level::Trace, "anything", false},
        {"kzo_engine=trace", log::Level::Trace, "kzo_engine::planner", true},
        {"kzo_engine=trace", log::Level::Error, "kzo_app", false},
        {"info,kzo_app=off", log::Level::Error, "kzo_app::secrets", false},
        {"info,kzo_app=off", log::Level::Info, "kzo_ipc", true},
        {"warn,kzo=debug,kzo_app=error", log::Level::Warn, "kzo_app", false},
        {"warn,kzo=debug,kzo_app=error", log::Level::Debug, "kzo_ipc", true},
        {"", log::Level::Error, "kzo", false},
    };
    for (const auto& c : cases) {
        // The parse result is dereferenced unchecked, so every value in the table has to parse.
        // Values that must be refused belong in the checks after the loop.
        LogFilter f = c.value ? *LogFilter::parse(c.value) : LogFilter::default_filter();
        EXPECT_EQ(f.passes(c.level, c.target), c.passes)
            << (c.value ? c.value : "(default)") << " " << c.target;
    }
    EXPECT_FALSE(LogFilter::parse("info,kzo=loud")) << "a bad directive spoils the whole value";
    // An empty item between commas is refused, although a wholly empty value parses and lets
    // nothing through.
    EXPECT_FALSE(LogFilter::parse("info,,warn"));
    // Level names are read without regard to case.
    EXPECT_TRUE(LogFilter::parse("INFO"));
}

TEST(StartLogging, EventsBecomeLinesInTheDataFolder) {
    kzo::testing::TempDir dir;
    ::setenv("KZO_LOG", "kzo_app=debug,warn", 1);
    // The filter is taken from the environment during this call, so the variable can be cleared
    // right after it. Here kzo_app passes from debug up and other targets from warn up, which
    // hides the debug event of kzo_engine.
    start_logging(dir.path(), "kzo");
    ::unsetenv("KZO_LOG");
    log::debug("kzo_app::secrets", "shown");
    log::debug("kzo_engine", "hidden");
    log::warn("plimb_i18n", "a row was skipped");
    std::thread([] {
        platform::set_thread_name("list saver");
        log::warn("kzo_app::savers", "from a named thread");
    }).join();
    flush_logs(2);
    auto lines = lines_of(read_all(dir.path() / "logs" / "kzo.log"));
    ASSERT_EQ(lines.size(), 3u);
    // The main thread is "main" whatever the system calls the process; other threads go by their names.
    EXPECT_NE(lines[0].find(" main kzo_app::secrets: shown"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find(" list saver kzo_app::savers: from a named thread"), std::string::npos)
        << lines[2];
    lines.pop_back();
    EXPECT_TRUE(lines[0].ends_with(" kzo_app::secrets: shown")) << lines[0];
    EXPECT_NE(lines[0].find("DEBUG "), std::string::npos);
    EXPECT_TRUE(lines[1].ends_with(" plimb_i18n: a row was skipped"));
    // The filtered event is missing from the ring too, not just from the file.
    EXPECT_EQ(recent_log_lines().size(), 3u);
    // Detaches this log, so that events of later tests in the same process do not end up in it.
    log::set_sink(nullptr);
}

// A process starts its log once, so the run is this test again in a fresh process of its own, marked by
// the environment; what it prints on its error output comes back through a pipe.
TEST(StartLogging, ALogThatCannotBeOpenedLeavesTheRunSilent) {
    // Only the fresh process has this variable, so the parent skips the block. The child leaves
    // through _exit, which flushes no stdio buffers, hence the explicit flush of its output.
    if (const char* folder = std::getenv("KZO_LOG_TEST_FOLDER")) {
        const bool started = start_logging(folder, "monitor").has_value();
        log::info("kzo_crash::monitor", "crash monitor (process 1) for 2");
        log::warn("kzo_crash::monitor", "KZO crashed");
        flush_logs(1);
        std::fflush(stdout);
        ::_exit(started ? 3 : 0);
    }
    // A plain file named "logs" makes it impossible to create the folder of that name.
    kzo::testing::TempDir dir;
    { std::ofstream(dir.path() / "logs") << "a file where the folder goes"; }
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The child points its error output at the pipe and replaces itself with this same test
    // binary, filtered to this one test. It reaches code 4 only if the exec fails.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("KZO_LOG_TEST_FOLDER", dir.path().c_str(), 1);
        ::execl("/proc/self/exe", "logging-child",
                "--gtest_filter=StartLogging.ALogThatCannotBeOpenedLeavesTheRunSilent", nullptr);
        ::_exit(4);
    }
    ::close(out[1]);
    std::string said;
    char buf[256];
    // Ends when no process holds the write end any more, which is why the parent closes its own
    // copy first. Reading before waiting also keeps a child with much to say from blocking on a
    // full pipe.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the log was said to be open; 4: no fresh process";
    EXPECT_EQ(said, "");
    // The failed start must leave the file in its way as it was.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "logs"));
}

}  // namespace
