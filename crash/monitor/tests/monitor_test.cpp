// The real monitor loop, run in a child of the test, fed bad frames and a dump request it must refuse.
#include "crash/monitor/monitor.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>

#include "crash/client.hpp"
#include "crash/crash_context.hpp"
#include "crash/messages.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the monitor
// inherits the test's environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace kzo::crash;
using namespace std::chrono_literals;

namespace {

// Returns a connected descriptor that the caller must close, or -1.
int connect_to(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The structure starts zeroed and at most its size less one is copied, so the path stays
    // null-terminated. The path has to fit, as a longer one would be cut.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that would
// kill the test. The result is dropped; the reads that follow show what became of the connection.
void send_bytes(int fd, const std::string& bytes) {
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Reads until the peer closes or `limit` passes; true when it closed.
bool closed_by_peer(int fd, std::chrono::milliseconds limit) {
    // Splits the limit into seconds and microseconds: 1500 ms becomes 1 and 500,000. The limit
    // must be above zero, since a zero timeout means waiting without end.
    timeval tv{static_cast<long>(limit.count() / 1000), static_cast<long>(limit.count() % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[256];
    for (;;) {
        // Received bytes are thrown away. Zero means an orderly close; a timeout and any other
        // error both count as not closed.
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) return true;
        if (n < 0) return false;
    }
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// search for its text.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CrashMonitor, BadFramesEndTheirConnectionAndARefusedDumpStillLeavesAReport) {
    kzo::testing::TempDir dir("crash-monitor");
    fs::path socket = dir.path() / "m.sock";
    fs::path data = dir.path() / "data";
    // The real monitor process, as the program starts it, with this test as its parent.
    std::vector<std::string> args{
        KZO_CRASH_TEST_PROGRAM, "--crash-monitor", socket.string(),           "--data",
        data.string(),          "--parent",        std::to_string(::getpid())};
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn.
    // The closing null marks the end of the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t monitor = -1;
    ASSERT_EQ(::posix_spawn(&monitor, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // The spawn returns before the monitor has set up its socket, so connecting right away could
    // fail.
    ASSERT_TRUE(kzo::testing::eventually([&] { return fs::exists(socket); }, 10s));

    // Declared too long: the connection ends, the monitor goes on.
    int big = connect_to(socket);
    ASSERT_GE(big, 0);
    // Keeps the four kind bytes of a real frame and declares a length of 0xffffffff, with no body
    // behind it. A monitor that waited for that body would leave the connection open and fail the
    // next check.
    send_bytes(big, encode_frame(1, "").substr(0, 4) + std::string("\xff\xff\xff\xff", 4));
    EXPECT_TRUE(closed_by_peer(big, 5s));
    ::close(big);

    // Random bodies of random kinds, then a ping: the monitor still answers on the same connection.
    int ping = connect_to(socket);
    ASSERT_GE(ping, 0);
    // With a fixed seed, the generator yields the same numbers in every run, so a failure can be
    // repeated.
    std::mt19937 rng(36);
    for (int round = 0; round < 200; ++round) {
        std::string body(rng() % 64, '\0');
        for (char& c : body) c = static_cast<char>(rng());
        // Every third round draws from a wide range of kinds, the others from 0 to 8, which
        // includes the session kind 1 sent below. Each frame states its true length, so the stream
        // stays in step whatever the body holds.
        std::uint32_t kind = round % 3 == 0 ? rng() % 0x7fff'ffffu : rng() % 9;
        send_bytes(ping, encode_frame(kind, body));
    }
    send_bytes(ping, encode_frame(kPingKind, ""));
    char pong[8];
    // A reply with an empty body is eight bytes, its kind in the first four. MSG_WAITALL keeps a
    // reply that arrives in pieces from being read short.
    ASSERT_EQ(::recv(ping, pong, sizeof pong, MSG_WAITALL), 8);
    std::uint32_t kind = 0;
    std::memcpy(&kind, pong, 4);
    EXPECT_EQ(kind, kPongKind);

    // A proper session follows the random frames on the same connection.
    Session s;
    s.version = "1.0.1";
    s.exe = "/opt/kzo";
    send_bytes(ping, encode_frame(1, *session_body(s)));
    // A dump of another process is refused; the report is still written, without a dump.
    send_bytes(ping, encode_frame(kDumpRequestKind, dump_request_body({1, 1, 11, 0})));
    char done[8];
    // A refused dump is answered with the done message too, so a client waiting for it can go on.
    ASSERT_EQ(::recv(ping, done, sizeof done, MSG_WAITALL), 8);
    std::memcpy(&kind, done, 4);
    EXPECT_EQ(kind, kDumpDoneKind);
    send_empty_message(ping, MessageKind::Closing);
    ::close(ping);

    int status = -1;
    // Waiting for the exit also ensures that the report and the log are complete before they are
    // read.
    ASSERT_EQ(::waitpid(monitor, &status, 0), monitor);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(socket));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(data / "crashes")) files.push_back(e.path());
    // One file in all, and it is text: no dump file lies beside the report.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".txt");
    EXPECT_EQ(read_all(files[0]).find("Dump:"), std::string::npos);
    std::string log = read_all(data / "logs" / "monitor.log");
    EXPECT_NE(log.find("crash monitor: no dump (a dump request for another process)"), std::string::npos)
        << log;
    // This line stems from the first connection and the one above from the second; both end up in
    // the same log.
    EXPECT_NE(log.find("a message over 1 MiB ends the connection"), std::string::npos) << log;
}

// The three switches are found anywhere in the command line, each the first of its name; a missing one, or
// a process id that is no unsigned 32-bit number, is no monitor command line at all.
TEST(MonitorCommand, ReadsTheThreeSwitchesInAnyOrderOrNothing) {
    using Args = std::vector<std::string>;
    // A single plus sign is accepted, so "+42" reads as 42, but "++1", "-1", "42x" and an empty
    // text are not. 4294967295 is the largest 32-bit value and passes; one more is refused. In the
    // row with repeated switches the later "x" does no harm, since the first --parent already gave
    // 7.
    const struct {
        Args args;
        std::optional<MonitorCommand> read;
    } cases[] = {
        {{"--crash-monitor", "/tmp/s.sock", "--data", "/d", "--parent", "4242"},
         MonitorCommand{"/tmp/s.sock", "/d", 4242}},
        {{"/show", "--parent", "+42", "x", "--data", "/d", "--crash-monitor", "/s"},
         MonitorCommand{"/s", "/d", 42}},
        {{"--crash-monitor", "/s", "--data", "/d", "--parent", "7", "--data", "/e", "--parent", "x"},
         MonitorCommand{"/s", "/d", 7}},
        {{"--crash-monitor", "/s", "--data", "/d", "--parent", "4294967295"},
         MonitorCommand{"/s", "/d", 4294967295u}},
        {{"--crash-monitor", "/s", "--data", "/d", "--parent", "42x"}, std::nullopt},
        {{"--crash-monitor", "/s", "--parent", "42"}, std::nullopt},
        {{"--crash-monitor", "/s", "--data", "/d", "--parent"}, std::nullopt},
        {{"--data", "/d", "--parent", "42", "--crash-monitor"}, std::nullopt},
        {{"--crash-monitor", "/s", "--data", "/d", "--parent", "4294967296"}, std::nullopt},
        {{"--crash-monitor", "/s", "--data", "/d", "--parent", "-1"}, std::nullopt},
        {{"--crash-monitor", "/s", "--data", "/d", "--parent", "++1"}, std::nullopt},
        {{"--crash-monitor", "/s", "--data", "/d", "--parent", ""}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string line;
        // The joined line serves only as the message when a case fails.
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(read_monitor_command(c.args), c.read) << line;
    }
}

// The monitor is told that process 1 is its parent while this test started it, so the test must
// not itself run as process 1.
TEST(CrashMonitor, AMonitorWhoseParentIsAnotherProcessRefusesToRun) {
    kzo::testing::TempDir dir("crash-monitor-parent");
    std::vector<std::string> args{KZO_CRASH_TEST_PROGRAM,
                                  "--crash-monitor",
                                  (dir.path() / "m.sock").string(),
                                  "--data",
                                  dir.path().string(),
                                  "--parent",
                                  "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t monitor = -1;
    ASSERT_EQ(::posix_spawn(&monitor, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(monitor, &status, 0), monitor);
    // Exit code 1 stands for the refused parent, apart from the 2 expected below for a command
    // line that cannot be read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_FALSE(fs::exists(dir.path() / "m.sock"));
    // The refusal is logged under the data directory, although the monitor never gets to serve
    // anyone.
    EXPECT_NE(read_all(dir.path() / "logs" / "monitor.log").find("process 1 is not its parent"),
              std::string::npos);
    // These calls run inside the test process, so they must return before any monitor loop starts.
    // The list begins with the socket path itself, without its switch; "12x" is no number, and the
    // second list lacks --parent.
    EXPECT_EQ(crash_monitor_main({"s", "--data", "d", "--parent", "12x"}), 2);
    EXPECT_EQ(crash_monitor_main({"s", "--data", "d"}), 2);
}

}  // namespace
