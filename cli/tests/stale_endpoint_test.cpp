// The console and its launcher after a crash: the ipc.json left behind names a port that something else
// may hold now. It gets no token and no request, and nothing it answers is believed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/console_fixture.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::FakeDoor;

class StaleEndpoint : public kzo::testing::ConsoleFixture {
  protected:
    StaleEndpoint() : ConsoleFixture("stale-endpoint") {}
};

const std::vector<std::string> kAdd = {"add", "--later", "http://127.0.0.1:9/a.bin"};

// Two ids stand in ipc.json in turn, that of a process already ended and that of a live process
// that doesn't hold the port. Both must be turned down, so a living process id alone proves
// nothing about who is listening.
TEST_F(StaleEndpoint, AListenerThatIsNotTheNamedProcessGetsNothingAndTheProgramIsNotRunning) {
    kzo::testing::IdleProcess idle;
    const auto ended = static_cast<std::uint32_t>(kzo::testing::ended_process_id());
    for (const std::uint32_t pid : {ended, static_cast<std::uint32_t>(idle.pid())}) {
        SCOPED_TRACE(pid);
        // The door would answer "ok", which counts as success for an add, so a client that asked
        // it anyway would end with 0 and fail the checks below.
        FakeDoor door(FakeDoor::Mode::Answer, "ok");
        door.publish(data, pid);
        // Launcher and console are run apart, each with a command that changes the list and one
        // that only reads it.
        for (const bool through_launcher : {true, false}) {
            for (const auto& args : {kAdd, std::vector<std::string>{"status"}}) {
                SCOPED_TRACE(args[0] + (through_launcher ? " through the launcher" : ""));
                const platform::ProcessResult r = through_launcher ? launcher(args) : console(args);
                EXPECT_EQ(r.exit_code, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_TRUE(r.err.starts_with("Error: Kivo Download Manager isn't running (not running: "))
                    << r.err;
            }
        }
        // Connected to, and then nothing: no token, no request.
        EXPECT_GT(door.connections(), 0u);
        // The door is shared by the four runs for this id, so a single byte from one of them shows
        // here. The connection count above keeps the empty text from passing merely because nobody
        // came.
        EXPECT_EQ(door.received(), "");
    }
}

TEST_F(StaleEndpoint, AnAnswerWithoutEndIsGivenUpWithinItsBounds) {
    struct Case {
        FakeDoor::Mode mode;
        std::vector<std::string> args;
        bool through_launcher;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {FakeDoor::Mode::Flood, kAdd, true, "answer line too long"},
        {FakeDoor::Mode::Flood, {"status"}, false, "answer line too long"},
        {FakeDoor::Mode::Trickle, {"status"}, false, "the answer did not come whole in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.reason);
        FakeDoor door(c.mode);
        // The door lives in this test's process, so publishing its own id makes the listener match
        // the file. The client then goes on to read the answer, and the error says "refused"
        // instead of "not running".
        door.publish(data, own_pid());
        const auto begun = std::chrono::steady_clock::now();
        const platform::ProcessResult r = c.through_launcher ? launcher(c.args) : console(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: Kivo Download Manager isn't running (refused: " + c.reason + ")\n");
        // A query's three seconds for its first byte and two for the rest, not a wait per byte.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 30s);
    }
}

// An answer is judged against the command it belongs to: "ok" is a success for an add and an
// unknown answer for pause.
TEST_F(StaleEndpoint, AnAnswerTheProtocolDoesNotDefineIsNoSuccess) {
    struct Case {
        std::string answer;
        std::vector<std::string> args;
    };
    for (const Case& c : {Case{"yes", kAdd}, Case{R"({"a":1})", kAdd}, Case{"ok", {"pause", "1"}},
                          Case{"Busy", {"pause", "1"}}}) {
        SCOPED_TRACE(c.answer + " to " + c.args[0]);
        FakeDoor door(FakeDoor::Mode::Answer, c.answer);
        door.publish(data, own_pid());
        for (const bool through_launcher : {true, false}) {
            const platform::ProcessResult r = through_launcher ? launcher(c.args) : console(c.args);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.out, "");
            // The answer is quoted inside the message, so its own quotes come out escaped: {"a":1}
            // is told as {\"a\":1}, the plain words unchanged.
            EXPECT_EQ(r.err, "Error: Kivo Download Manager isn't running (refused: unknown answer \"" +
                                 (c.answer == R"({"a":1})" ? std::string(R"({\"a\":1})") : c.answer) +
                                 "\")\n");
        }
    }
}

}  // namespace
}  // namespace kzo::cli
