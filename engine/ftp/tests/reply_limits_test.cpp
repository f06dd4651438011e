// A control connection that a server fills without end: an endless multi-line reply and an endless "wait"
// greeting both end the sign-in instead of holding memory or the session. A greeting no client can read and
// a SOCKS proxy's refusal end it too, worded as the program's own findings.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/ftp/session.hpp"
#include "i18n/active_language.hpp"

namespace kzo::ftp {
namespace {

using namespace std::chrono_literals;

bool send_text(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool receive_bytes(int fd, std::size_t n) {
    char chunk[64];
    while (n > 0) {
        const ssize_t got = ::recv(fd, chunk, std::min(n, sizeof chunk), 0);
        if (got <= 0) return false;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Answers the sign-in commands after the greeting, until the client goes.
void answer_sign_in(int fd) {
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        pending.append(chunk, static_cast<std::size_t>(n));
        for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 2);
            std::string reply = "200 ok\r\n";
            if (command.starts_with("USER")) reply = "331 password\r\n";
            if (command.starts_with("PASS")) reply = "230 in\r\n";
            if (command.starts_with("FEAT")) reply = "500 no\r\n";
            if (!send_text(fd, reply)) return;
        }
    }
}

// One control connection on loopback, served by `script` on its own thread.
class ScriptedServer {
  public:
    explicit ScriptedServer(std::function<void(int)> script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            ::close(fd);
        });
    }
    ~ScriptedServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (thread_.joinable()) thread_.join();
    }
    std::uint16_t port() const { return port_; }

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The sign-in's failure, or nothing once signed in.
std::optional<net::TransportError> sign_in_failure(std::uint16_t port, std::chrono::milliseconds read_timeout,
                                                   net::ProxyConfig proxy = net::NoProxy{}) {
    platform::Runtime runtime{"ftp-limits", 1};
    auto address = parse_ftp_address("ftp://127.0.0.1:" + std::to_string(port) + "/");
    if (!address) return net::TransportError(address_refusal(address.error()));
    FtpRequest request;
    request.runtime = &runtime;
    request.connection.connect_timeout = 5000ms;
    request.connection.read_timeout = read_timeout;
    request.connection.proxy = std::move(proxy);
    std::optional<net::TransportError> outcome;
    auto task = [&]() -> asio::awaitable<void> {
        auto session = co_await ftp_connect_folder(*address, request);
        if (!session) {
            outcome = std::move(session.error());
            co_return;
        }
        co_await session->quit();
    };
    (void)runtime.run_on_this_thread(task());
    return outcome;
}

// The sign-in's failure text, or "signed in".
std::string sign_in(std::uint16_t port, std::chrono::milliseconds read_timeout) {
    const auto failure = sign_in_failure(port, read_timeout);
    return failure ? net::fmt_transport_error(*failure) : "signed in";
}

TEST(FtpReplyLimits, AGreetingOfSeveralMegabytesIsRefused) {
    ScriptedServer server([](int fd) {
        // 40 lines of 60000 bytes: far beyond any real reply, well under the line count bound.
        const std::string line = "220-" + std::string(60000, 'x') + "\r\n";
        for (int i = 0; i < 40; ++i)
            if (!send_text(fd, line)) return;
        if (!send_text(fd, "220 ready\r\n")) return;
        answer_sign_in(fd);
    });
    ASSERT_NE(server.port(), 0);
    const std::string outcome = sign_in(server.port(), 30s);
    EXPECT_NE(outcome.find("reply is too long"), std::string::npos) << outcome;
}

TEST(FtpReplyLimits, WaitRepliesDoNotHoldTheGreetingPastTheReplyTimeOut) {
    ScriptedServer server([](int fd) {
        // "120" for three seconds, then the greeting: a client waiting one second gives up before it.
        for (int i = 0; i < 30; ++i) {
            if (!send_text(fd, "120 wait\r\n")) return;
            std::this_thread::sleep_for(100ms);
        }
        if (!send_text(fd, "220 ready\r\n")) return;
        answer_sign_in(fd);
    });
    ASSERT_NE(server.port(), 0);
    const auto failure = sign_in_failure(server.port(), 1000ms);
    ASSERT_TRUE(failure);
    EXPECT_EQ(net::fmt_transport_error(*failure),
              "the server did not answer in time (the FTP server did not reply in time)");
    i18n::apply_language_choice("de");
    EXPECT_EQ(
        net::transport_error_text(*failure),
        "der Server hat nicht rechtzeitig geantwortet (der FTP-Server hat nicht rechtzeitig geantwortet)");
    i18n::set_active_language(i18n::kEnglishIndex);
}

// What the server sent that no client can read is the program's own finding: the failure names no server
// code, and the window words it in its own language while the log keeps its English.
TEST(FtpReplyLimits, AGreetingWithoutACodeIsWordedInTheInterfaceLanguage) {
    ScriptedServer server([](int fd) {
        if (!send_text(fd, "hello there\r\n")) return;
        answer_sign_in(fd);
    });
    ASSERT_NE(server.port(), 0);
    const auto failure = sign_in_failure(server.port(), 30s);
    ASSERT_TRUE(failure);
    EXPECT_EQ(net::fmt_transport_error(*failure), "the server's reply can't be read");
    EXPECT_FALSE(net::is_retryable(*failure));
    i18n::apply_language_choice("de");
    EXPECT_EQ(net::transport_error_text(*failure), "die Antwort des Servers kann nicht gelesen werden");
    EXPECT_EQ(net::fmt_transport_error(*failure), "the server's reply can't be read");
    i18n::set_active_language(i18n::kEnglishIndex);
}

TEST(FtpReplyLimits, ASocksProxysRefusalNamesItsReasonInTheInterfaceLanguage) {
    ScriptedServer proxy([](int fd) {
        // The greeting without a login, then a CONNECT to an IPv4 address, refused as against its rules.
        if (!receive_bytes(fd, 3) || !send_text(fd, std::string("\x05\x00", 2))) return;
        if (!receive_bytes(fd, 10)) return;
        (void)send_text(fd, std::string("\x05\x02\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    });
    ASSERT_NE(proxy.port(), 0);
    const auto failure = sign_in_failure(
        21, 30s, net::ManualProxy{"socks5://127.0.0.1:" + std::to_string(proxy.port()), {}, {}});
    ASSERT_TRUE(failure);
    EXPECT_EQ(
        net::fmt_transport_error(*failure),
        "cannot connect to the server (the SOCKS proxy refused the connection: not allowed by the proxy's "
        "rules)");
    i18n::apply_language_choice("de");
    EXPECT_EQ(
        net::transport_error_text(*failure),
        "keine Verbindung zum Server möglich (der SOCKS-Proxy hat die Verbindung abgelehnt: nach den Regeln "
        "des Proxys nicht erlaubt)");
    i18n::set_active_language(i18n::kEnglishIndex);
}

}  // namespace
}  // namespace kzo::ftp
