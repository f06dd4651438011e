// The session's end and lock as logind tells them, with a logind of the test's own on a private bus: the
// program holds a delay inhibitor, saves its list and lets the shutdown go on when PrepareForShutdown comes,
// and follows the session's Lock and Unlock: a question that comes while the screen is locked waits for
// the unlock; a session locked before the program came (logind's LockedHint) holds it too.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/session_bus.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;

constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_1";

// Just enough of logind: Inhibit hands out the write end of a pipe whose read end the test keeps, so the
// test sees when the program lets go of it.
class FakeLogind {
  public:
    explicit FakeLogind(const std::string& address) {
        bus_ = sdbus::createSessionBusConnectionWithAddress(address);
        bus_->requestName("org.freedesktop.login1");
        manager_ = sdbus::createObject(*bus_, "/org/freedesktop/login1");
        manager_->registerMethod("Inhibit").onInterface(kManager).implementedAs(
            [this](const std::string& what, const std::string&, const std::string&, const std::string& mode) {
                int ends[2];
                if (::pipe2(ends, O_CLOEXEC) != 0) throw sdbus::Error("org.test.Failed", "no pipe");
                inhibit_read_ = ends[0];
                asked_ = what + " " + mode;
                sdbus::UnixFd fd(ends[1], sdbus::adopt_fd);
                inhibits_.fetch_add(1);
                return fd;
            });
        manager_->registerMethod("GetSessionByPID").onInterface(kManager).implementedAs([](std::uint32_t) {
            return sdbus::ObjectPath(kSessionPath);
        });
        manager_->registerSignal("PrepareForShutdown").onInterface(kManager).withParameters<bool>();
        manager_->registerSignal("SessionRemoved")
            .onInterface(kManager)
            .withParameters<std::string, sdbus::ObjectPath>();
        manager_->finishRegistration();
        session_ = sdbus::createObject(*bus_, kSessionPath);
        session_->registerProperty("LockedHint").onInterface(kSession).withGetter([this] {
            return locked_hint_.load();
        });
        session_->registerProperty("State").onInterface(kSession).withGetter(
            [this] { return std::string(closing_.load() ? "closing" : "active"); });
        session_->registerSignal("Lock").onInterface(kSession);
        session_->registerSignal("Unlock").onInterface(kSession);
        session_->finishRegistration();
        bus_->enterEventLoopAsync();
    }
    ~FakeLogind() {
        bus_->leaveEventLoop();
        if (inhibit_read_ >= 0) ::close(inhibit_read_);
    }

    void prepare_for_shutdown(bool starting = true) {
        manager_->emitSignal("PrepareForShutdown").onInterface(kManager).withArguments(starting);
    }
    // The user signs out: logind tells our session is closing, or that it is gone.
    void set_closing() { closing_.store(true); }
    void remove_session() {
        manager_->emitSignal("SessionRemoved")
            .onInterface(kManager)
            .withArguments(std::string("_1"), sdbus::ObjectPath(kSessionPath));
    }
    void lock(bool locked) { session_->emitSignal(locked ? "Lock" : "Unlock").onInterface(kSession); }
    void set_locked_hint(bool locked) { locked_hint_.store(locked); }
    int inhibits() const { return inhibits_.load(); }
    const std::string& asked() const { return asked_; }
    // True once every holder of the inhibitor closed it.
    bool inhibitor_released() const {
        pollfd p{inhibit_read_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char c;
        return ::read(inhibit_read_, &c, 1) == 0;
    }

  private:
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IObject> manager_, session_;
    std::atomic<int> inhibits_{0};
    std::atomic<bool> locked_hint_{false};
    std::atomic<bool> closing_{false};
    int inhibit_read_ = -1;
    std::string asked_;
};

class SessionWatchProgram : public start_testing::WindowProgram {
  protected:
    void SetUp() override {
        start_testing::WindowProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (auto missing = kzo::testing::SessionBus::missing_program()) GTEST_SKIP() << *missing;
        auto b = kzo::testing::SessionBus::start();
        ASSERT_TRUE(b) << b.error();
        bus = std::move(*b);
        logind.emplace(bus->address());
    }
    // `url` (already in the list) handed in again while the screen is locked: its duplicate question waits
    // until `unlock` has ended the lock, then comes.
    void duplicate_waits_for_unlock(const std::string& url, const std::function<void()>& unlock) {
        const auto again =
            run(kzo::testing::kProgram + "-cli", {"add", url, "--later", "-o", downloads.string()});
        EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
        ASSERT_TRUE(wait_for_log("the user is asked", 20s)) << log_text();
        EXPECT_TRUE(wait_for_log("pop-ups wait: the locked screen is on", 20s)) << log_text();
        const std::string title = "Duplicate download link";
        EXPECT_FALSE(wait_for_window(title, false, 2s)) << "the question came while the screen was locked";
        unlock();
        EXPECT_TRUE(wait_for_window(title, true, 30s)) << log_text();
        EXPECT_TRUE(wait_for_log("pop-ups shown: the locked screen is over, 1 waited", 20s)) << log_text();
    }
    // `end` ends the session one way: the list is saved, and the log tells `reason` from the question to
    // the end.
    void ends_with(const std::string& reason, const std::function<void(kzo::testing::ServerProcess&)>& end) {
        auto program = start({}, {"KZO_TEST_LOGIND_BUS=" + bus->address()});
        ASSERT_TRUE(program) << program.error();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
        ASSERT_TRUE(wait_for_log("following the session's lock", 30s)) << log_text();
        add_later("http://127.0.0.1:9/kept-at-the-end.bin");
        end(*program);
        ASSERT_TRUE(kzo::testing::eventually([&] { return !program->running(); }, 15s)) << log_text();
        const auto status = program->wait_status();
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        auto list = platform::read_file(data / "downloads.json");
        ASSERT_TRUE(list);
        EXPECT_NE(list->find("kept-at-the-end.bin"), std::string::npos);
        const std::string log = log_text();
        std::size_t at = 0;
        const std::vector<std::string> lines = {
            "the system asks whether the session may end (" + reason + "): yes",
            "the session ends (" + reason + ")",
            "the session is ending: stopping the downloads and saving the list",
            "ending with the session (" + reason + ")"};
        for (const std::string& line : lines) {
            at = log.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        }
    }
    std::unique_ptr<kzo::testing::SessionBus> bus;
    std::optional<FakeLogind> logind;
};

TEST_F(SessionWatchProgram, ShutdownSavesTheListThenLetsGo) {
    auto program = start({}, {"KZO_TEST_LOGIND_BUS=" + bus->address()});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(kzo::testing::eventually([&] { return logind->inhibits() == 1; }, 30s)) << log_text();
    EXPECT_EQ(logind->asked(), "shutdown delay");
    EXPECT_FALSE(logind->inhibitor_released());
    add_later("http://127.0.0.1:9/shutdown-keeps-me.bin");
    logind->prepare_for_shutdown();
    ASSERT_TRUE(kzo::testing::eventually([&] { return !program->running(); }, 15s)) << log_text();
    const auto status = program->wait_status();
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    auto list = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(list);
    EXPECT_NE(list->find("shutdown-keeps-me.bin"), std::string::npos);
    EXPECT_TRUE(logind->inhibitor_released());
    const std::string log = log_text();
    const std::size_t ending = log.find("the session is ending: stopping the downloads and saving the list");
    EXPECT_NE(ending, std::string::npos);
    EXPECT_NE(log.find("ending with the session (ShutDown)", ending), std::string::npos) << log;
}

TEST_F(SessionWatchProgram, ShutdownIsToldFromTheQuestionToTheEnd) {
    ends_with("ShutDown", [&](kzo::testing::ServerProcess&) { logind->prepare_for_shutdown(); });
}

// SIGTERM from another program (an installer) while the session goes on.
TEST_F(SessionWatchProgram, AnotherProgramEndingOursIsClosed) {
    ends_with("Closed", [](kzo::testing::ServerProcess& p) { ::kill(p.pid(), SIGTERM); });
}

// The user signs out: the session is closing when SIGTERM comes, or logind removes it.
TEST_F(SessionWatchProgram, SigtermWhileOurSessionClosesIsASignOut) {
    ends_with("SignOut", [&](kzo::testing::ServerProcess& p) {
        logind->set_closing();
        ::kill(p.pid(), SIGTERM);
    });
}

TEST_F(SessionWatchProgram, OurSessionRemovedIsASignOut) {
    ends_with("SignOut", [&](kzo::testing::ServerProcess&) { logind->remove_session(); });
}

// A shutdown called off is told in the log, and the program keeps running.
TEST_F(SessionWatchProgram, AShutdownCalledOffLeavesTheProgramRunning) {
    auto program = start({}, {"KZO_TEST_LOGIND_BUS=" + bus->address()});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(kzo::testing::eventually([&] { return logind->inhibits() == 1; }, 30s)) << log_text();
    logind->prepare_for_shutdown(false);
    EXPECT_TRUE(wait_for_log("the session goes on (another program kept it, or it was cancelled)", 20s))
        << log_text();
    EXPECT_TRUE(program->running());
    EXPECT_EQ(log_text().find("the session is ending"), std::string::npos);
    exit_program(*program);
}

TEST_F(SessionWatchProgram, FollowsTheSessionLock) {
    auto program = start({}, {"KZO_TEST_LOGIND_BUS=" + bus->address()});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    // Signals sent before the program subscribed would be lost.
    ASSERT_TRUE(wait_for_log("following the session's lock", 30s)) << log_text();
    logind->lock(true);
    EXPECT_TRUE(wait_for_log("the session is locked", 20s));
    logind->lock(false);
    EXPECT_TRUE(wait_for_log("the session is unlocked", 20s));
    EXPECT_TRUE(program->running());
    exit_program(*program);
}

// A link handed in again while the screen is locked: its question waits for the unlock, then comes.
TEST_F(SessionWatchProgram, ADuplicateHandedInWhileLockedIsAskedAfterTheUnlock) {
    auto program = start({}, {"KZO_TEST_LOGIND_BUS=" + bus->address()});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(wait_for_log("following the session's lock", 30s)) << log_text();
    const std::string url = "http://127.0.0.1:9/locked.bin";
    add_later(url);
    logind->lock(true);
    ASSERT_TRUE(wait_for_log("the session is locked", 20s));
    ASSERT_NO_FATAL_FAILURE(duplicate_waits_for_unlock(url, [&] { logind->lock(false); }));
    exit_program(*program);
}

// The screen was locked before the program started: no Lock signal comes, the hint tells it.
TEST_F(SessionWatchProgram, ASessionLockedAtStartHoldsTheQuestionUntilTheUnlock) {
    logind->set_locked_hint(true);
    auto program = start({}, {"KZO_TEST_LOGIND_BUS=" + bus->address()});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(wait_for_log("following the session's lock", 30s)) << log_text();
    EXPECT_TRUE(wait_for_log("the session is locked", 20s)) << log_text();
    const std::string url = "http://127.0.0.1:9/locked-at-start.bin";
    add_later(url);
    ASSERT_NO_FATAL_FAILURE(duplicate_waits_for_unlock(url, [&] {
        logind->set_locked_hint(false);
        logind->lock(false);
    }));
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window
