/*
 * Drives the client side of the local socket protocol against real listeners: a canned server on a
 * thread, a fake door with misbehaving modes, and a peer program in another process. A test writes
 * an endpoint file with port, token and process id, then calls one of three senders that read it,
 * connect, send one line and take one answer. Failures come in two kinds: not running, when no
 * believable listener is found, and refused, when one was reached but its answer is unusable or
 * negative. The process id in the file must belong to the holder of the listening socket, so
 * servers inside this process are published under its own id.
 */
#include "ipc/client.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "ipc/endpoint.hpp"
#include "ipc/server.hpp"
#include "ipc/tests/ipc_test_support.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "testing/fake_door.hpp"
#include "testing/temp_dir.hpp"

using namespace std::chrono_literals;
using namespace kzo;
using namespace kzo::ipc;

namespace {

// Truncates an existing file, so a test can point the same path at one server after another.
void write_file(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A one-connection server that records the request line and answers with fixed bytes.
class CannedServer {
  public:
    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once, even if the thread has not reached accept yet. The thread captures this, so the object
    // must stay where it was built.
    explicit CannedServer(std::string answer, std::chrono::milliseconds delay = 0ms) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        // The address was bound with port 0, which lets the system choose a free port; getsockname
        // reads back which one it was.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, answer = std::move(answer), delay] {
            int c = ::accept(fd_, nullptr, nullptr);
            // Reached when the destructor shuts the socket down before a client has come.
            if (c < 0) return;
            std::string got;
            char buf[4096];
            // A request may arrive in several pieces, so reading goes on until the line feed; a
            // client that closes early or a read error ends it too.
            while (got.find('\n') == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
            // Stored before the answer goes out, so the request is kept whatever the client does
            // afterwards.
            received_ = got;
            std::this_thread::sleep_for(delay);
            test::send_bytes(c, answer);
            ::close(c);
        });
    }
    // Shutdown wakes a thread still blocked in accept, which the join would otherwise wait on
    // without end. The descriptor is closed after the join, so the thread cannot use a number that
    // has been given to another file.
    ~CannedServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    // The join waits for the exchange to end and makes the thread's write to received_ visible
    // here. It blocks until a client has connected, so call it after sending.
    std::string received() {
        thread_.join();
        // The destructor joins again, and joining a thread that is no longer joinable throws; an
        // empty thread keeps that second join valid.
        thread_ = std::thread([] {});
        return received_;
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    // Written by the server thread and read after its join, which is why it needs no lock.
    std::string received_;
};

class ClientTest : public ::testing::Test {
  protected:
    // Writes an endpoint that the client will believe: the canned server lives in this process, so
    // its own id is the right one. Each call overwrites the same ipc.json, so one endpoint is
    // valid at a time.
    std::filesystem::path endpoint_for(std::uint16_t port, const std::string& token = std::string(64, 'a')) {
        auto path = dir_.path() / "ipc.json";
        write_file(path, serialize_endpoint(Endpoint{port, token, static_cast<std::uint32_t>(::getpid())}));
        return path;
    }
    kzo::testing::TempDir dir_;
};

// White space around the answer is trimmed, and a missing line feed is accepted once the server
// closes the connection.
TEST_F(ClientTest, AnswersThatCountAsOk) {
    for (const char* answer : {"ok\n", "ok\r\n", "  ok  \n", "ok"}) {
        CannedServer server(answer);
        auto r = send_ipc_expect_ok(IpcRequest{}, "id-1", endpoint_for(server.port()));
        EXPECT_TRUE(r) << "answer " << answer << ": " << (r ? "" : r.error().display());
    }
}

// A hand-over succeeds on ok alone; another word is carried into the error text, and a connection
// closed without a byte reads as "no answer".
TEST_F(ClientTest, OtherAnswersAreRefusals) {
    struct Case {
        const char* answer;
        const char* display;
    };
    for (const auto& c : {Case{"busy\n", "refused: busy"}, Case{"denied\n", "refused: denied"},
                          Case{"", "refused: no answer"}, Case{"gone", "refused: gone"}}) {
        CannedServer server(c.answer);
        auto r = send_ipc_expect_ok(IpcRequest{}, std::nullopt, endpoint_for(server.port()));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.display);
    }
}

// Unlike the hand-over call, this one treats an empty answer as a success with empty text, and
// strips trailing white space from the rest.
TEST_F(ClientTest, CliRequestReturnsAnswerOrEmpty) {
    IpcRequest query;
    query.query = "list";
    {
        CannedServer server("{\"a\":1}  \r\n");
        auto r = send_cli_request(query, endpoint_for(server.port()));
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, "{\"a\":1}");
    }
    {
        CannedServer server("");
        auto r = send_cli_request(IpcRequest{}, endpoint_for(server.port()));
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, "");
    }
}

TEST_F(ClientTest, LongAnswerIsReadWhole) {
    std::string big = "[\"" + std::string(100'000, 'z') + "\"]";
    CannedServer server(big + "\n");
    IpcRequest query;
    query.query = "list";
    auto r = send_cli_request(query, endpoint_for(server.port()));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, big);
}

// The list of many downloads is far longer than any request line.
TEST_F(ClientTest, AnswerBeyondTheRequestLimitIsReadWhole) {
    // More than four times the request line limit, so a client that used that limit for answers as
    // well would fail here.
    const std::string big = "[\"" + std::string(4 * kMaxLineBytes + 10, 'z') + "\"]";
    CannedServer server(big + "\n");
    IpcRequest query;
    query.query = "list";
    auto r = send_ipc_request(query, std::nullopt, ClientOptions{endpoint_for(server.port()), 3});
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, big);
}

TEST_F(ClientTest, AnswerBeyondTheAnswerLimitIsRefused) {
    CannedServer server(std::string(100'010, 'z') + "\n");
    // The second option is the wait in seconds, the third the answer limit in bytes: 100,010
    // letters against a limit of 100,000.
    auto r =
        send_ipc_request(IpcRequest{}, std::nullopt, ClientOptions{endpoint_for(server.port()), 3, 100'000});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IpcError::Kind::Refused);
    EXPECT_EQ(r.error().text, "answer line too long");
}

TEST_F(ClientTest, InvalidUtf8AnswerIsRefused) {
    // The byte 0xff occurs in no valid UTF-8 text. The escape ends before k because k is not a hex
    // digit.
    CannedServer server("o\xffk\n");
    auto r = send_cli_request(IpcRequest{}, endpoint_for(server.port()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "refused: stream did not contain valid UTF-8");
}

TEST_F(ClientTest, SilentServerGivesTheSystemTimeoutText) {
    // The server waits 2.5 seconds and the client gives up after one. The destructor still joins
    // the sleeping thread, so the test lasts the full delay.
    CannedServer server("late\n", 2500ms);
    auto r = send_ipc_request(IpcRequest{}, std::nullopt, ClientOptions{endpoint_for(server.port()), 1});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IpcError::Kind::Refused);
    EXPECT_EQ(r.error().text, platform::os_error_text(EAGAIN));
}

// The request kind decides about the id: a query drops it even when the caller passes one, a
// hand-over sends it right after the token.
TEST_F(ClientTest, IdIsSentWithHandOversOnlyAndLineEndsWithLineFeed) {
    {
        // A query needs a JSON answer here, since a plain ok is not defined for it and would fail
        // the call.
        CannedServer server("{}\n");
        IpcRequest query;
        query.query = "list";
        ASSERT_TRUE(send_ipc_request(query, "my-id", ClientOptions{endpoint_for(server.port()), 2}));
        std::string line = server.received();
        EXPECT_EQ(line.find("\"id\""), std::string::npos) << line;
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find(' '), std::string::npos);
    }
    {
        CannedServer server("ok\n");
        ASSERT_TRUE(send_ipc_request(IpcRequest{}, "my-id", ClientOptions{endpoint_for(server.port()), 2}));
        std::string line = server.received();
        // Searching backwards from position 0 can match at the start alone, so this checks the
        // prefix and with it the order of the fields.
        EXPECT_EQ(line.rfind("{\"token\":\"" + std::string(64, 'a') + "\",\"id\":\"my-id\",", 0), 0u) << line;
    }
}

// A missing file, an unreadable one and a dead port all give the same kind, and the text tells
// them apart.
TEST_F(ClientTest, NotRunningCases) {
    auto missing = dir_.path() / "nope" / "ipc.json";
    auto r = send_ipc_request(IpcRequest{}, std::nullopt, ClientOptions{missing, 2});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IpcError::Kind::NotRunning);
    EXPECT_EQ(r.error().text, platform::os_error_text(ENOENT));

    auto bad = dir_.path() / "bad.json";
    write_file(bad, "{\"port\":1}");
    r = send_ipc_request(IpcRequest{}, std::nullopt, ClientOptions{bad, 2});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IpcError::Kind::NotRunning);
    EXPECT_NE(r.error().text.find("missing field"), std::string::npos) << r.error().text;

    // A stale file whose port nobody listens on.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The system picked this port a moment ago and the socket never listened, so once it is closed
    // a connect is refused.
    std::uint16_t closed_port = ntohs(addr.sin_port);
    ::close(fd);
    auto begun = std::chrono::steady_clock::now();
    r = send_ipc_request(IpcRequest{}, std::nullopt, ClientOptions{endpoint_for(closed_port), 2});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IpcError::Kind::NotRunning);
    EXPECT_EQ(r.error().display(), "not running: " + platform::os_error_text(ECONNREFUSED));
    // Below the two-second wait of the options, which shows that a refusal returns at once instead
    // of running into the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 1500ms);
}

// The whole path: a listener in another process, the client here.
TEST_F(ClientTest, HandsOverToAListenerInAnotherProcess) {
    auto endpoint = dir_.path() / "ipc.json";
    test::Peer peer(test::peer_program(), {"serve", endpoint.string(), "{\"pong\":1}"});
    // Waiting for this line matters: the client needs the endpoint file and the listener in place
    // before the first send.
    auto first = peer.read_line();
    ASSERT_TRUE(first && first->starts_with("listening ")) << first.value_or("(nothing)");

    IpcRequest handover;
    handover.url = "https://example.test/file.iso";
    auto ok = send_ipc_expect_ok(handover, "hand-1", endpoint);
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(peer.read_line(), "handover https://example.test/file.iso");

    IpcRequest query;
    // A pairing request takes the query path, so the peer answers it with the text given on its
    // command line.
    query.pair = true;
    auto answer = send_cli_request(query, endpoint);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "{\"pong\":1}");

    // A wrong token in the file is denied by the real listener.
    auto bytes = platform::read_file(endpoint);
    ASSERT_TRUE(bytes);
    auto e = deserialize_endpoint(*bytes);
    ASSERT_TRUE(e);
    auto forged = dir_.path() / "forged.json";
    // Port and process id are kept, so the client accepts the listener and the token alone can
    // cause the refusal.
    write_file(forged, serialize_endpoint(Endpoint{e->port, std::string(64, '0'), e->pid}));
    auto denied = send_ipc_expect_ok(handover, std::nullopt, forged);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().display(), "refused: denied");
    EXPECT_EQ(peer.finish(), 0);
}

// After a crash ipc.json names a port anyone may hold: the token goes only to the process it names, and
// only when that process holds the listening socket.
TEST_F(ClientTest, AStaleEndpointGetsNoTokenAndCountsAsNotRunning) {
    // A live process that does not hold the door's socket, for the case where the id exists but
    // belongs to someone else.
    kzo::testing::IdleProcess idle;
    struct Case {
        std::uint32_t pid;
        std::string text;
    };
    const auto ended = static_cast<std::uint32_t>(kzo::testing::ended_process_id());
    const auto alive = static_cast<std::uint32_t>(idle.pid());
    for (const Case& c : {Case{ended, "process " + std::to_string(ended) + " of ipc.json has ended"},
                          Case{alive, "is not process " + std::to_string(alive) + "'s"},
                          Case{0, "ipc.json names no process"}}) {
        SCOPED_TRACE(c.pid);
        // The door would answer ok, so a client that skipped the check would succeed and fail the
        // test.
        kzo::testing::FakeDoor door(kzo::testing::FakeDoor::Mode::Answer, "ok");
        door.publish(dir_.path(), c.pid);
        IpcRequest handover;
        handover.url = "https://example.test/a.iso";
        handover.cookies = "sid=secret";
        auto r = send_ipc_expect_ok(handover, "id-1", dir_.path() / "ipc.json");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, IpcError::Kind::NotRunning);
        EXPECT_NE(r.error().text.find(c.text), std::string::npos) << r.error().text;
        // Nothing at all was sent, so the cookies stayed back along with the token.
        EXPECT_EQ(door.received(), "");
    }
    // The program's own listener is believed.
    kzo::testing::FakeDoor door(kzo::testing::FakeDoor::Mode::Answer, "ok");
    door.publish(dir_.path(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_TRUE(send_ipc_expect_ok(IpcRequest{}, "id-2", dir_.path() / "ipc.json"));
    EXPECT_EQ(door.received().rfind("{\"token\":\"" + kzo::testing::FakeDoor::token() + "\"", 0), 0u);
}

// An answer without an end is cut at its size or its time, whichever comes first.
TEST_F(ClientTest, AnEndlessAnswerIsCutAtItsBounds) {
    struct Case {
        kzo::testing::FakeDoor::Mode mode;
        bool query;
        std::string text;
    };
    using Mode = kzo::testing::FakeDoor::Mode;
    for (const Case& c :
         {Case{Mode::Flood, true, "answer line too long"}, Case{Mode::Flood, false, "answer line too long"},
          Case{Mode::Trickle, true, "the answer did not come whole in time"}}) {
        kzo::testing::FakeDoor door(c.mode);
        door.publish(dir_.path(), static_cast<std::uint32_t>(::getpid()));
        IpcRequest request;
        if (c.query) request.query = "list";
        const auto begun = std::chrono::steady_clock::now();
        auto r = send_ipc_request(request, std::nullopt, ClientOptions{dir_.path() / "ipc.json", 1});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, IpcError::Kind::Refused);
        EXPECT_EQ(r.error().text, c.text);
        // One second for the first byte and the grace for the rest, not a wait per byte.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 1s + kAnswerGrace + 3s);
    }
}

// What counts as defined depends on the request: ok fits a hand-over but not a query, while a
// query takes JSON that a hand-over refuses, such as an object with unknown fields. Words are
// matched with their case, and text after a JSON value spoils it.
TEST_F(ClientTest, OnlyTheAnswersTheProtocolDefinesAreTaken) {
    IpcRequest handover;
    handover.url = "https://example.test/a.iso";
    IpcRequest query;
    query.query = "list";
    struct Case {
        const IpcRequest* request;
        std::string answer;
        bool defined;
    };
    const std::vector<Case> cases = {
        {&handover, "ok", true},
        {&handover, "busy", true},
        {&handover, R"({"error":"the list could not be saved","code":"not-saved"})", true},
        {&handover, R"({"id":4,"pending":false})", true},
        {&handover, "yes", false},
        {&handover, "Ok", false},
        {&handover, R"({"a":1})", false},
        {&query, R"({"downloads":[],"speed":0})", true},
        {&query, "[1,2]", true},
        {&query, "timeout", true},
        {&query, "ok", false},
        {&query, "Busy", false},
        {&query, R"({"error":"x"} more)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each row is tested twice, on the rule itself and through a real connection, so the two
        // cannot drift apart. A defined busy is a value at this level; send_ipc_expect_ok is what
        // turns it into an error.
        EXPECT_EQ(is_defined_answer(*c.request, c.answer), c.defined);
        CannedServer server(c.answer + "\n");
        auto r = send_ipc_request(*c.request, std::nullopt, ClientOptions{endpoint_for(server.port()), 2});
        ASSERT_EQ(r.has_value(), c.defined) << (r ? *r : r.error().display());
        if (c.defined) continue;
        EXPECT_EQ(r.error().kind, IpcError::Kind::Refused);
        EXPECT_EQ(r.error().text, "unknown answer " + platform::debug_quoted(c.answer));
    }
    // Not "ok" for the window's hand-over either.
    CannedServer server("yes\n");
    EXPECT_FALSE(send_ipc_expect_ok(handover, "id-3", endpoint_for(server.port())));
}

}  // namespace
