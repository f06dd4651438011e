// The listener with shortened limits, in this process: silent clients and stalled handshakes are closed,
// a connection beyond the places takes the seat of an idle one, idle HTTPS connections close, a head may
// come in pieces but not crawl, a stale run is refused, the app's silence is 503 and its late drain sees
// the request expired, and a restart on the same port listens again.

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>
#include <thread>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"
#include "remote/guard.hpp"
#include "remote/remote_server.hpp"
#include "remote/routes.hpp"
#include "testing/held_connections.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::remote {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;

class Intake : public ::testing::Test {
  protected:
    void SetUp() override {
        RemoteTuning tuning;
        tuning.first_byte = 300ms;
        tuning.handshake = 300ms;
        tuning.plain_head = 300ms;
        tuning.idle = 500ms;
        tuning.keep_alive = 500ms;
        tuning.request_head = 300ms;
        tuning.app_answer = 300ms;
        tuning.connections = 2;
        ASSERT_NO_FATAL_FAILURE(start(tuning, "remote"));
    }
    void TearDown() override { server->stop(); }

    void start(RemoteTuning tuning, const char* folder) {
        if (server) server->stop();
        port = testing::free_loopback_port();
        auto [tx, rx] = platform::make_channel<ipc::IpcItem>();
        requests = std::move(rx);
        server = RemoteServer::create(
            runtime, tx, [] {}, dir.path() / folder, [](std::string_view) { return std::string("{}"); },
            std::move(tuning));
        server->apply_remote_settings(RemoteSettings{true, port, "127.0.0.1", {}});
        ASSERT_EQ(server->read_remote_status().kind, RemoteStatus::Kind::Listening);
    }

    tcp::socket connect() {
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        return socket;
    }
    // What the server sends until it closes, and how long that took.
    static std::pair<std::string, std::chrono::milliseconds> drain(tcp::socket& socket) {
        const auto start = std::chrono::steady_clock::now();
        std::string got;
        std::error_code ec;
        std::array<char, 4096> buffer{};
        for (;;) {
            std::size_t n = socket.read_some(asio::buffer(buffer), ec);
            if (ec) break;
            got.append(buffer.data(), n);
        }
        return {got, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           start)};
    }
    std::unique_ptr<asio::ssl::stream<tcp::socket>> tls() {
        auto stream = std::make_unique<asio::ssl::stream<tcp::socket>>(connect(), client);
        stream->handshake(asio::ssl::stream_base::client);
        return stream;
    }
    static std::string exchange(asio::ssl::stream<tcp::socket>& stream, const std::string& request) {
        asio::write(stream, asio::buffer(request));
        std::string got;
        std::error_code ec;
        std::array<char, 4096> buffer{};
        while (got.find("\r\n\r\n") == std::string::npos) {
            std::size_t n = stream.read_some(asio::buffer(buffer), ec);
            if (ec) break;
            got.append(buffer.data(), n);
        }
        return got;
    }

    testing::TempDir dir{"intake"};
    platform::Runtime runtime;
    asio::io_context io;
    asio::ssl::context client{asio::ssl::context::tls_client};
    std::uint16_t port = 0;
    platform::Receiver<ipc::IpcItem> requests;
    std::shared_ptr<RemoteServer> server;
};

TEST_F(Intake, SilentClientsAndStalledHandshakesAreClosedWithoutAByte) {
    tcp::socket silent = connect();
    auto [nothing, waited] = drain(silent);
    EXPECT_EQ(nothing, "");
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 3000ms);

    tcp::socket stalled = connect();
    const unsigned char record = 0x16;
    asio::write(stalled, asio::buffer(&record, 1));
    auto [still_nothing, waited_again] = drain(stalled);
    EXPECT_EQ(still_nothing, "");
    EXPECT_LT(waited_again, 3000ms);

    tcp::socket junk = connect();
    asio::write(junk, asio::buffer(std::string("\x16\x03\x01\x00\x05junkjunk", 13)));
    // At most the TLS library's alert, never an answer.
    EXPECT_EQ(drain(junk).first.find("HTTP"), std::string::npos);
    // The HTTP/2 preface ends the connection without an answer.
    auto h2 = tls();
    asio::write(*h2, asio::buffer(std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n")));
    std::error_code ec;
    std::array<char, 64> none{};
    EXPECT_EQ(h2->read_some(asio::buffer(none), ec), 0u);
    EXPECT_TRUE(ec);
    // And it still serves.
    auto stream = tls();
    EXPECT_EQ(exchange(*stream, "GET /api/texts HTTP/1.1\r\nHost: localhost\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");
}

// Two places held by idle connections: a third takes the seat of the one idle longest at once, and the
// other goes on.
TEST_F(Intake, ANewConnectionTakesTheSeatOfTheLongestIdleOne) {
    RemoteTuning tuning;
    tuning.connections = 2;
    tuning.quiet = 50ms;
    ASSERT_NO_FATAL_FAILURE(start(tuning, "places"));
    auto first = tls();
    std::this_thread::sleep_for(100ms);
    auto second = tls();
    std::this_thread::sleep_for(100ms);
    const std::string request = "GET /api/texts HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    EXPECT_GE(testing::timed_https_request(port, request, 2s), 0) << "not kept waiting";
    std::error_code ec;
    std::array<char, 16> buffer{};
    first->read_some(asio::buffer(buffer), ec);
    EXPECT_TRUE(ec) << "the longest idle gave up its seat";
    EXPECT_EQ(exchange(*second, "GET /api/texts HTTP/1.1\r\nHost: localhost\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");
}

// A head may come in pieces; one that crawls past its time, or no request at all, closes the connection
// without an answer.
TEST_F(Intake, AHeadInPiecesIsAnsweredAndSlowOrIdleOnesClose) {
    const std::string head = "GET /api/texts HTTP/1.1\r\nHost: localhost\r\n\r\n";
    auto pieces = tls();
    for (std::size_t at = 0; at < head.size(); at += 12) {
        asio::write(*pieces, asio::buffer(head.substr(at, 12)));
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(exchange(*pieces, "").substr(0, 15), "HTTP/1.1 200 OK");

    auto crawling = tls();
    std::error_code ec;
    for (std::size_t at = 0; at < head.size() && !ec; ++at) {
        asio::write(*crawling, asio::buffer(head.substr(at, 1)), ec);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(exchange(*crawling, "").find("HTTP"), std::string::npos) << "closed unanswered";

    auto idle = tls();
    EXPECT_GE(drain(idle->next_layer()).second, 300ms) << "kept for a while";
}

// Established connections reach the HTTP server through a queue of sixteen places: more at once all get
// their answers, and a stop ends those waiting between requests.
TEST_F(Intake, ManyEstablishedConnectionsPassTheHandOffQueue) {
    server->stop();
    port = testing::free_loopback_port();
    RemoteTuning tuning;
    tuning.connections = 40;
    auto [tx, rx] = platform::make_channel<ipc::IpcItem>();
    server = RemoteServer::create(
        runtime, tx, [] {}, dir.path() / "remote2", [](std::string_view) { return std::string("{}"); },
        tuning);
    server->apply_remote_settings(RemoteSettings{true, port, "127.0.0.1", {}});
    ASSERT_EQ(server->read_remote_status().kind, RemoteStatus::Kind::Listening);
    std::vector<std::unique_ptr<asio::ssl::stream<tcp::socket>>> streams;
    for (int i = 0; i < 24; ++i) streams.push_back(tls());
    for (auto& stream : streams)
        EXPECT_EQ(exchange(*stream, "GET /api/texts HTTP/1.1\r\nHost: localhost\r\n\r\n").substr(0, 15),
                  "HTTP/1.1 200 OK");
    server->stop();
    for (auto& stream : streams) {
        std::error_code ec;
        std::array<char, 4096> buffer{};
        while (!ec) stream->read_some(asio::buffer(buffer), ec);
        EXPECT_TRUE(ec) << "a connection between requests ends with the server";
    }
}

TEST_F(Intake, AStaleRunIsStoppedAndARestartListensOnTheSamePort) {
    auto stream = tls();
    EXPECT_EQ(exchange(*stream, "GET /api/texts HTTP/1.1\r\nHost: localhost\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");
    server->apply_remote_settings(RemoteSettings{true, port, "127.0.0.1", {"phone.example"}});
    EXPECT_EQ(server->read_remote_status().kind, RemoteStatus::Kind::Listening);
    auto fresh = tls();
    EXPECT_EQ(exchange(*fresh, "GET /api/texts HTTP/1.1\r\nHost: phone.example\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");
    // A request that reaches the guard of the earlier run.
    auto old_guard = std::make_shared<const GuardState>(GuardState{{}, server, server->current_run() - 1});
    RemoteService service(old_guard, asio::ip::make_address("127.0.0.1"));
    http_server::RequestHead head;
    head.method = "GET";
    head.path = "/api/texts";
    head.headers = {{"Host", "localhost"}};
    auto decided = runtime.run_on_this_thread(service.on_head(head));
    ASSERT_TRUE(decided);
    const auto& answer = std::get<http_server::Response>(*decided);
    EXPECT_EQ(answer.status, 503u);
    EXPECT_EQ(answer.body, R"({"error":"stopped","code":"stopped"})");
    EXPECT_EQ(answer.headers.size(), 1u) << "no security headers on a guard refusal";
}

TEST_F(Intake, AStalledAppIs503AndItsLateDrainSeesTheRequestExpired) {
    {
        std::lock_guard lock(server->devices_lock());
        server->devices().devices.push_back(Device{"0a0b0c0d", "phone", 1, 1, hash_token("tok")});
    }
    auto stream = tls();
    const std::string answer =
        exchange(*stream, "GET /api/list HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer tok\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
    auto late = requests.try_recv();
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->request.from_remote);
    EXPECT_EQ(late->request.query, "list");
    EXPECT_TRUE(late->expired()) << "the drain drops it: the phone was told no-answer";
}

// Two Host headers and a Host that is an address of another computer are refused by the guard; a refusal
// of the app goes out as one too.
TEST_F(Intake, RefusalsOfTheGuardAndOfTheApp) {
    {
        std::lock_guard lock(server->devices_lock());
        server->devices().devices.push_back(Device{"0a0b0c0d", "phone", 1, 1, hash_token("tok")});
    }
    struct Case {
        std::string head;
        std::string status;
    } cases[] = {
        {"GET /api/texts HTTP/1.1\r\nHost: localhost\r\nHost: localhost\r\n\r\n", "400"},
        {"GET /api/texts HTTP/1.1\r\nHost: 203.0.113.7\r\n\r\n", "421"},
        {"GET /api/texts HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "200"},
    };
    for (const Case& c : cases) {
        auto stream = tls();
        EXPECT_EQ(exchange(*stream, c.head).substr(9, 3), c.status) << c.head;
    }
    struct Refusal {
        std::string answer;
        std::string status;
    } refusals[] = {
        {R"({"error":"not an address KZO downloads","code":"unsupported"})", "400"},
        {R"({"error":"the remote control is off","code":"remote-off"})", "503"},
        {R"({"id":3,"pending":false})", "200"},
    };
    for (const Refusal& r : refusals) {
        std::thread app([&] {
            auto item = requests.recv_for(5s);
            if (item.first == platform::RecvStatus::Value && item.second->reply)
                (void)item.second->reply->send(r.answer);
        });
        const std::string body = R"({"url":"file:///etc/passwd"})";
        auto stream = tls();
        const std::string answer = exchange(*stream,
                                            "POST /api/add HTTP/1.1\r\nHost: localhost\r\nAuthorization: "
                                            "Bearer tok\r\nContent-Type: application/json\r\n"
                                            "Content-Length: " +
                                                std::to_string(body.size()) + "\r\n\r\n" + body);
        app.join();
        EXPECT_EQ(answer.substr(9, 3), r.status) << r.answer;
    }
}

TEST_F(Intake, TheSameSettingsTwiceChangeNothing) {
    const std::uint64_t run = server->current_run();
    server->apply_remote_settings(RemoteSettings{true, port, "127.0.0.1", {}});
    EXPECT_EQ(server->current_run(), run);
    server->apply_remote_settings(RemoteSettings{false, port, "127.0.0.1", {}});
    EXPECT_EQ(server->read_remote_status().kind, RemoteStatus::Kind::Off);
    EXPECT_TRUE(server->list_remote_addresses().empty());
    EXPECT_TRUE(server->read_remote_fingerprint()) << "kept after a stop";
    EXPECT_FALSE(testing::port_answers(port));
}

// A start that fails keeps the step that failed in the status, with the system's words as the log has them.
TEST_F(Intake, AFailedStartKeepsItsStepInTheStatus) {
    server->stop();
    ASSERT_TRUE(platform::write_text_file(dir.path() / "a file", "x"));
    struct Case {
        const char* name;
        const char* folder;
        const char* listen;  // the loopback, or an address an adapter claims that is not this computer's
        StartFailure::Step step;
    } cases[] = {
        {"the folder is a file", "a file", "127.0.0.1", StartFailure::Step::Folder},
        {"an address that is not this computer's", "remote-2", "192.0.2.1", StartFailure::Step::Listen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [tx, rx] = platform::make_channel<ipc::IpcItem>();
        RemoteTuning tuning;
        tuning.adapters = [] {
            net::Adapter adapter;
            adapter.name = "test0";
            adapter.ipv4 = {asio::ip::make_address_v4("192.0.2.1")};
            return std::vector<net::Adapter>{adapter};
        };
        auto failing = RemoteServer::create(
            runtime, tx, [] {}, dir.path() / c.folder, [](std::string_view) { return std::string("{}"); },
            std::move(tuning));
        failing->apply_remote_settings(RemoteSettings{true, port, c.listen, {}});
        const RemoteStatus status = failing->read_remote_status();
        failing->stop();
        ASSERT_EQ(status.kind, RemoteStatus::Kind::Failed);
        ASSERT_TRUE(status.failure);
        EXPECT_EQ(status.failure->step, c.step);
        const std::string english = c.step == StartFailure::Step::Listen
                                        ? platform::os_error_text(status.failure->listen.value())
                                        : status.failure->io.text;
        EXPECT_EQ(start_failure_log_text(*status.failure), english);
    }
}

}  // namespace
}  // namespace kzo::remote
