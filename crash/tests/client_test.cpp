// The program's side of the monitor connection, against a stand-in child that listens when told.
#include "crash/client.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace kzo::crash;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

int listen_at(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address starts zeroed and one byte is left out of the copy, so the path stays
    // terminated. It has to fit into sun_path.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) return -1;
    return fd;
}

// A child that listens after `delay` (or exits first when `listen` is false) and copies what it gets
// into `received`.
pid_t stand_in_monitor(const fs::path& socket, const fs::path& received, std::chrono::milliseconds delay,
                       bool listen = true) {
    // The parent returns with the pid at once. The child goes on below and leaves through _exit,
    // so it never returns into the test framework or runs the destructors that would remove the
    // shared temporary folder.
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::usleep(static_cast<useconds_t>(delay.count() * 1000));
    if (!listen) ::_exit(0);
    int l = listen_at(socket);
    int c = ::accept(l, nullptr, nullptr);
    int out = ::open(received.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char buf[4096];
    // The loop ends when the client closes its socket. Tests that wait for the child therefore
    // destroy the client first, or waitpid would hang.
    for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) (void)!::write(out, buf, static_cast<size_t>(n));
    ::_exit(0);
}

// All bytes are fed in one go and frames are taken until the reader has no complete one; an
// unfinished frame at the end is left out.
std::vector<Frame> frames_in(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    FrameReader r;
    r.feed(std::string(std::istreambuf_iterator<char>(in), {}));
    std::vector<Frame> out;
    Frame f;
    while (r.next(f) == FrameReader::Status::Ready) out.push_back(f);
    return out;
}

Session a_session() {
    Session s;
    s.version = "1.0.1";
    s.exe = "/opt/kzo";
    return s;
}

struct ClientCase : ::testing::Test {
    // The paths below are built from this folder, so it has to be declared before them.
    kzo::testing::TempDir dir{"crash-client"};
    fs::path socket = dir.path() / "kzo-crash-1.sock";
    fs::path received = dir.path() / "received";
};

TEST_F(ClientCase, AMonitorListeningAfter300MsIsReachedWithinTheFirstWindow) {
    pid_t child = stand_in_monitor(socket, received, 300ms);
    {
        CrashClient client(child);
        // Nothing is connected yet: the session is kept in the client and goes out as the first
        // frame once the monitor is reached.
        store_session(client, a_session());
        ConnectRetry retry;
        // The result tells whether to try again later. False covers both being connected and
        // having given up, so the socket and reports_off() are checked to tell them apart.
        EXPECT_FALSE(connect_crash_monitor(client, socket, retry.started + kFirstConnectWindow, retry));
        EXPECT_GE(client.socket(), 0);
        EXPECT_FALSE(client.reports_off());
        EXPECT_TRUE(store_app_state(client, AppState{1, 0, 1, {}, 2.0f}));
        EXPECT_FALSE(store_app_state(client, AppState{1, 0, 1, {}, 2.0f}))
            << "an unchanged state is not sent";
        // NaN is not equal even to itself, so comparing the raw value would send the state every
        // time. It becomes 1 before the comparison: the change from 2 to 1 is sent, the repeat is
        // not.
        EXPECT_TRUE(store_app_state(client, AppState{1, 0, 1, {}, std::nanf("")}));
        EXPECT_FALSE(store_app_state(client, AppState{1, 0, 1, {}, std::nanf("")}))
            << "a scale that is not a number is sent as 1, once";
    }
    ::waitpid(child, nullptr, 0);
    std::vector<Frame> got = frames_in(received);
    // One session and two states arrive; the two repeated states left no frame.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, 1u);
    EXPECT_EQ(read_session(got[0].body), a_session());
    EXPECT_EQ(got[1].kind, 6u);
    EXPECT_EQ(read_app_state(got[2].body)->scale, 1.0f);
}

TEST_F(ClientCase, AMonitorListeningAfter5SIsReachedLaterWithWhatWasStored) {
    pid_t child = stand_in_monitor(socket, received, 5s);
    {
        CrashClient client(child);
        store_session(client, a_session());
        store_app_state(client, AppState{2, 1, 1, {"main"}, 1.5f});
        ConnectRetry retry;
        // The window closes before the child listens, and true asks for another attempt.
        EXPECT_TRUE(connect_crash_monitor(client, socket, retry.started + kFirstConnectWindow, retry));
        EXPECT_LT(Clock::now() - retry.started, 700ms);
        EXPECT_EQ(client.socket(), -1);
        // The same retry object is passed on, so the longer window is still counted from the first
        // attempt.
        EXPECT_FALSE(connect_crash_monitor(client, socket, retry.started + kWholeConnectWindow, retry));
        EXPECT_GE(client.socket(), 0);
    }
    ::waitpid(child, nullptr, 0);
    std::vector<Frame> got = frames_in(received);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, 1u);
    EXPECT_EQ(got[1].kind, 6u);
    EXPECT_EQ(read_app_state(got[1].body)->windows, std::vector<std::string>{"main"});
}

TEST_F(ClientCase, AMonitorThatDiesFirstTurnsReportsOff) {
    pid_t child = stand_in_monitor(socket, received, 100ms, false);
    CrashClient client(child);
    ConnectRetry retry;
    EXPECT_FALSE(connect_crash_monitor(client, socket, retry.started + kWholeConnectWindow, retry));
    EXPECT_TRUE(client.reports_off());
    // The child's exit ends the waiting early; the rest of the window is not used up.
    EXPECT_LT(Clock::now() - retry.started, 2s);
}

TEST_F(ClientCase, AMonitorThatEndsFirstIsWarnedOfInFixedWordsAndHowItEndedIsALineOfItsOwn) {
    struct Case {
        int signal;
        int code;
        std::string how;
    };
    for (const Case& c : {Case{0, 3, "exit 3"}, Case{SIGKILL, 0, "signal 9"}}) {
        pid_t child = ::fork();
        if (child == 0) {
            // Without the pause the child could exit with its code before the signal arrives, and
            // the second case would report an exit instead.
            if (c.signal != 0) ::pause();
            ::_exit(c.code);
        }
        if (c.signal != 0) ::kill(child, c.signal);
        kzo::log::Capture capture;
        CrashClient client(child);
        ConnectRetry retry;
        EXPECT_FALSE(connect_crash_monitor(client, socket, retry.started + kWholeConnectWindow, retry));
        std::vector<std::string> warned;
        std::vector<std::string> noted;
        for (const auto& r : capture.records()) {
            if (r.level == kzo::log::Level::Warn) warned.push_back(r.message);
            if (r.level == kzo::log::Level::Debug) noted.push_back(r.message);
        }
        // Both cases give the same warning, and the differing detail is found only in the debug
        // line.
        EXPECT_EQ(warned,
                  std::vector<std::string>{
                      "crash reports are off for this session (crash monitor exited before it listened)"})
            << c.how;
        EXPECT_EQ(noted, std::vector<std::string>{"crash monitor ended before it listened: " + c.how});
    }
}

TEST_F(ClientCase, AListenerThatIsNotTheChildIsRefusedTwentyTimesThenReportsAreOff) {
    // The test process listens itself: the peer check refuses it like a stranger.
    int l = listen_at(socket);
    ASSERT_GE(l, 0);
    // This child only sleeps. It has to stay alive, or its death would end the attempts before the
    // refusals reach their limit.
    pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    CrashClient client(child);
    ConnectRetry retry;
    EXPECT_FALSE(connect_crash_monitor(client, socket, retry.started + kWholeConnectWindow, retry));
    EXPECT_TRUE(client.reports_off());
    EXPECT_EQ(retry.same_kind_failures, kSameKindFailureLimit);
    EXPECT_LT(Clock::now() - retry.started, 30s);
    // A result of -1 means there is no such child left to wait for; 0 would mean that it still
    // runs.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1) << "reports off ends the child and reaps it";
    ::close(l);
}

TEST_F(ClientCase, ClosingBeforeTheMonitorListensEndsTheChild) {
    pid_t child = stand_in_monitor(socket, received, 10s);
    CrashClient client(child);
    // There is no connection to announce anything on, so the child is ended instead of being left
    // to listen ten seconds later.
    announce_closing(client);
    EXPECT_TRUE(client.reports_off());
    ConnectRetry retry;
    // With reports off there is nothing to retry, so the answer is false even though the window
    // has only just begun.
    EXPECT_FALSE(connect_crash_monitor(client, socket, retry.started + kWholeConnectWindow, retry));
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
}

}  // namespace
