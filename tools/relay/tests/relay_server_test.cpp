// The running relay: curl through it to nginx on loopback (plain requests and tunnels), its early answers,
// clients that stall or send too much, and the adapter change that ends open tunnels.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "testing/eventually.hpp"
#include "testing/file_text.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/raw_http.hpp"
#include "testing/temp_dir.hpp"
#include "testing/thread_names.hpp"
#include "tools/relay/helper_relay.hpp"
#include "tools/relay/relay_head.hpp"
#include "tools/relay/relay_server.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;

using namespace std::chrono_literals;

std::string basic(std::string_view password, std::string_view user = "kzo") {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string plain = std::string(user) + ":" + std::string(password);
    std::string out;
    for (std::size_t i = 0; i < plain.size(); i += 3) {
        unsigned bits = static_cast<unsigned char>(plain[i]) << 16;
        if (i + 1 < plain.size()) bits |= static_cast<unsigned char>(plain[i + 1]) << 8;
        if (i + 2 < plain.size()) bits |= static_cast<unsigned char>(plain[i + 2]);
        out += kDigits[(bits >> 18) & 63];
        out += kDigits[(bits >> 12) & 63];
        out += i + 1 < plain.size() ? kDigits[(bits >> 6) & 63] : '=';
        out += i + 2 < plain.size() ? kDigits[bits & 63] : '=';
    }
    return "Basic " + out;
}

// What the peer sends until it closes or `limit` passes; `closed` tells which.
std::string receive(int fd, std::chrono::milliseconds limit, bool* closed = nullptr) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    if (closed) *closed = false;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0) continue;
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed) *closed = true;
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

class RelayServer : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        auto server = testing::NginxServer::start();
        ASSERT_TRUE(server) << server.error();
        nginx_.emplace(std::move(*server));
        body_.resize(300000);
        for (std::size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<char>((i * 7919) >> 3);
        std::ofstream(nginx_->root() / "file.bin", std::ios::binary) << body_;
        start({});
    }

    void start(RelayTuning tuning) {
        relay_.reset();
        auto relay = Relay::start(
            [this](std::string_view) {
                return NetworkSnapshot{network_, std::nullopt};
            },
            tuning);
        ASSERT_TRUE(relay) << relay.error().text;
        relay_ = std::move(*relay);
    }

    std::uint16_t port() const { return relay_->address().port(); }

    // curl through the relay; its standard output, or the failure.
    std::string curl(std::vector<std::string> extra, const std::string& address) {
        const auto program = testing::find_program("curl");
        if (!program) return "no curl";
        const std::filesystem::path out = dir_.path() / "out.bin";
        std::vector<std::string> args{"-sS", "--noproxy", "", "-x", relay_->proxy_url(), "-o", out.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(address);
        const testing::ToolRun run = testing::run_tool(program->string(), args, dir_.path());
        if (run.exit_code != 0) return "curl failed: " + run.err;
        return read_file(out);
    }

    testing::TempDir dir_{"relay"};
    std::optional<testing::NginxServer> nginx_;
    std::string body_;
    net::AdapterBinding network_;
    std::shared_ptr<Relay> relay_;
};

TEST_F(RelayServer, CurlFetchesThroughItPlainAndTunnelled) {
    if (!testing::find_program("curl")) KZO_SKIP_MISSING() << "curl is not installed";
    EXPECT_EQ(curl({}, nginx_->url("/file.bin")), body_);
    EXPECT_EQ(curl({"--proxytunnel"}, nginx_->url("/file.bin")), body_);
    EXPECT_EQ(curl({"-r", "1000-1999"}, nginx_->url("/file.bin")), body_.substr(1000, 1000));
}

TEST_F(RelayServer, ProxyAddressCarriesTheRandomPassword) {
    const std::string url = relay_->proxy_url();
    const std::string prefix = "http://kzo:" + relay_->password() + "@127.0.0.1:";
    EXPECT_EQ(url, prefix + std::to_string(port()));
    EXPECT_EQ(relay_->password().size(), 36u);
    EXPECT_EQ(relay_->password().find_first_not_of("0123456789abcdef"), std::string::npos);
    auto other = Relay::start([](std::string_view) { return NetworkSnapshot{}; });
    ASSERT_TRUE(other);
    EXPECT_NE((*other)->password(), relay_->password());
    auto failing = Relay::start([](std::string_view) { return NetworkSnapshot{}; }, {},
                                [](std::uint8_t*, std::size_t) { return false; });
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error().text, "no random numbers");
}

TEST_F(RelayServer, AnswersWithoutCredentialsExactly407AndBadHeads400) {
    const std::string target = "GET " + nginx_->url("/file.bin") + " HTTP/1.1\r\n";
    auto refused = testing::http_exchange(port(), target + "Host: x\r\n\r\n", 10s);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(*refused, kRelay407);
    auto wrong = testing::http_exchange(
        port(), target + "Proxy-Authorization: " + basic(relay_->password() + "x") + "\r\n\r\n", 10s);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(*wrong, kRelay407);
    auto bad = testing::http_exchange(port(), "GET  / HTTP/1.1\r\n\r\n", 10s);
    ASSERT_TRUE(bad);
    EXPECT_EQ(*bad, relay_status_answer(400, "Bad Request"));
    auto https = testing::http_exchange(
        port(),
        "GET https://127.0.0.1/ HTTP/1.1\r\nProxy-Authorization: " + basic(relay_->password()) + "\r\n\r\n",
        10s);
    ASSERT_TRUE(https);
    EXPECT_EQ(*https, relay_status_answer(400, "Bad Request"));
}

TEST_F(RelayServer, ForwardedAnswerEndsWithConnectionClose) {
    auto answer = testing::http_exchange(port(),
                                         "GET " + nginx_->url("/file.bin") +
                                             " HTTP/1.1\r\nConnection: keep-alive\r\nProxy-Authorization: " +
                                             basic(relay_->password()) + "\r\n\r\n",
                                         10s);
    ASSERT_TRUE(answer) << answer.error();
    auto reply = testing::parse_http_reply(*answer);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, body_);
    int connection_lines = 0;
    for (const auto& [name, value] : reply->headers)
        if (name == "Connection") {
            ++connection_lines;
            EXPECT_EQ(value, "close");
        }
    EXPECT_EQ(connection_lines, 1);
    EXPECT_EQ(nginx_->access_log().find("keep-alive"), std::string::npos);
}

TEST_F(RelayServer, UnreachableTargetGets502WithTheReason) {
    const std::uint16_t closed = testing::free_loopback_port();
    auto answer = testing::http_exchange(
        port(),
        "CONNECT 127.0.0.1:" + std::to_string(closed) +
            " HTTP/1.1\r\nProxy-Authorization: " + basic(relay_->password()) + "\r\n\r\n",
        20s);
    ASSERT_TRUE(answer) << answer.error();
    auto reply = testing::parse_http_reply(*answer);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 502);
    EXPECT_NE(reply->body.find("refused"), std::string::npos) << reply->body;
}

TEST_F(RelayServer, TunnelCarriesLeftoverBytesFirstAndEndsOnAChange) {
    const int fd = testing::connect_loopback(port());
    ASSERT_GE(fd, 0);
    // The request to nginx rides in the same write as the CONNECT head.
    send_all(fd, "CONNECT 127.0.0.1:" + std::to_string(nginx_->port()) +
                     " HTTP/1.1\r\nProxy-Authorization: " + basic(relay_->password()) +
                     "\r\n\r\nGET /file.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n\r\n");
    const std::string got = receive(fd, 2s);
    EXPECT_TRUE(got.starts_with("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 206")) << got;
    EXPECT_TRUE(got.ends_with(body_.substr(0, 10)));
    // nginx keeps the tunnel open for the next request; the change ends it.
    relay_->close_connections();
    bool closed = false;
    EXPECT_EQ(receive(fd, 5s, &closed), "");
    EXPECT_TRUE(closed);
    ::close(fd);
    auto after = testing::http_exchange(port(),
                                        "GET " + nginx_->url("/file.bin") +
                                            " HTTP/1.1\r\nProxy-Authorization: " + basic(relay_->password()) +
                                            "\r\n\r\n",
                                        10s);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->starts_with("HTTP/1.1 200 OK"));
}

TEST_F(RelayServer, StalledAndOversizedHeadsAreClosedWithoutAnAnswer) {
    start(RelayTuning{std::chrono::milliseconds(300), std::chrono::milliseconds(10000)});
    const int quiet = testing::connect_loopback(port());
    ASSERT_GE(quiet, 0);
    send_all(quiet, "GET http://127.0.0.1/ HTTP/1.1\r\n");
    bool closed = false;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(receive(quiet, 5s, &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    ::close(quiet);

    start({});
    const int large = testing::connect_loopback(port());
    ASSERT_GE(large, 0);
    const std::string junk(70000, 'a');
    (void)::send(large, junk.data(), junk.size(), MSG_NOSIGNAL);
    EXPECT_EQ(receive(large, 5s, &closed), "");
    EXPECT_TRUE(closed);
    ::close(large);
}

TEST_F(RelayServer, ServesPeersAnywhereOnTheLoopbackRange) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port());
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    send_all(fd, "GET http://127.0.0.1/ HTTP/1.1\r\n\r\n");
    EXPECT_EQ(receive(fd, 5s), kRelay407);
    ::close(fd);
}

TEST(HelperRelays, OneRelayForEveryCallerEachNetworkItsLoginAndAChangeEndsTunnels) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    std::ofstream(nginx->root() / "a.txt") << "hello";
    HelperRelay relay;
    const NetworkSnapshot none{net::AdapterBinding::none(), std::nullopt};
    auto first = std::async(std::launch::async, [&] { return relay.proxy_url(none); });
    auto second = std::async(std::launch::async, [&] { return relay.proxy_url(none); });
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    const std::string login = a->substr(7, a->find('@') - 7);
    const std::string user = login.substr(0, login.find(':'));
    const std::string password = login.substr(login.find(':') + 1);
    EXPECT_EQ(password.size(), 36u);
    const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(a->substr(a->rfind(':') + 1)));

    const int fd = testing::connect_loopback(port);
    ASSERT_GE(fd, 0);
    send_all(fd, "CONNECT 127.0.0.1:" + std::to_string(nginx->port()) +
                     " HTTP/1.1\r\nProxy-Authorization: " + basic(password, user) + "\r\n\r\n");
    EXPECT_EQ(receive(fd, 1s), "HTTP/1.1 200 Connection established\r\n\r\n");
    relay.close_connections();
    bool closed = false;
    EXPECT_EQ(receive(fd, 5s, &closed), "");
    EXPECT_TRUE(closed);
    ::close(fd);
    // Another network gets a login of its own, which goes out as that network says: an adapter not there.
    const auto gone =
        relay.proxy_url(NetworkSnapshot{net::AdapterBinding::named("kzo-test-gone"), std::nullopt});
    ASSERT_TRUE(gone);
    EXPECT_NE(*gone, *a);
    const std::string gone_user = gone->substr(7, gone->find(':', 7) - 7);
    const std::string get = "GET " + nginx->url("/a.txt") + " HTTP/1.1\r\nProxy-Authorization: ";
    auto refused = testing::http_exchange(port, get + basic(password, gone_user) + "\r\n\r\n", 10s);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->starts_with("HTTP/1.1 502 ")) << *refused;
    // A login the relay never gave goes nowhere either.
    auto unknown = testing::http_exchange(port, get + basic(password, "kzo999") + "\r\n\r\n", 10s);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->starts_with("HTTP/1.1 502 ")) << *unknown;
    auto served = testing::http_exchange(port, get + basic(password, user) + "\r\n\r\n", 10s);
    ASSERT_TRUE(served);
    EXPECT_TRUE(served->ends_with("\r\n\r\nhello")) << *served;
    EXPECT_EQ(relay.proxy_url(none).value(), *a);
}

// The owner's stop ends a tunnel still open and joins every relay thread; the relay starts no more.
TEST(HelperRelays, StoppingTheOwnerEndsItsConnectionsAndLeavesNoRelayThread) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::size_t before = testing::threads_named("kzo-relay");
    auto relay = std::make_unique<HelperRelay>();
    const auto url = relay->proxy_url(NetworkSnapshot{net::AdapterBinding::none(), std::nullopt});
    ASSERT_TRUE(url);
    // Each thread names itself as it starts.
    EXPECT_TRUE(testing::eventually([&] { return testing::threads_named("kzo-relay") >= before + 4; }));
    const std::string login = url->substr(7, url->find('@') - 7);
    const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(url->substr(url->rfind(':') + 1)));
    const int fd = testing::connect_loopback(port);
    ASSERT_GE(fd, 0);
    send_all(fd, "CONNECT 127.0.0.1:" + std::to_string(nginx->port()) + " HTTP/1.1\r\nProxy-Authorization: " +
                     basic(login.substr(login.find(':') + 1), login.substr(0, login.find(':'))) + "\r\n\r\n");
    EXPECT_EQ(receive(fd, 1s), "HTTP/1.1 200 Connection established\r\n\r\n");

    relay->stop();
    EXPECT_EQ(testing::threads_named("kzo-relay"), before);
    bool closed = false;
    EXPECT_EQ(receive(fd, 5s, &closed), "");
    EXPECT_TRUE(closed);
    ::close(fd);
    const auto late = relay->proxy_url(NetworkSnapshot{net::AdapterBinding::none(), std::nullopt});
    EXPECT_FALSE(late);
    EXPECT_EQ(testing::threads_named("kzo-relay"), before);
    relay.reset();
    EXPECT_EQ(testing::threads_named("kzo-relay"), before);
}

}  // namespace
}  // namespace kzo::tools
