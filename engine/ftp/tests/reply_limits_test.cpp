// A control connection that a server fills without end: an endless multi-line reply and an endless "wait"
// greeting both end the sign-in instead of holding memory or the session.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/ftp/session.hpp"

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

// The sign-in's failure text, or "signed in".
std::string sign_in(std::uint16_t port, std::chrono::milliseconds read_timeout) {
    platform::Runtime runtime{"ftp-limits", 1};
    auto address = parse_ftp_address("ftp://127.0.0.1:" + std::to_string(port) + "/");
    if (!address) return "bad address";
    FtpRequest request;
    request.runtime = &runtime;
    request.connection.connect_timeout = 5000ms;
    request.connection.read_timeout = read_timeout;
    std::string outcome;
    auto task = [&]() -> asio::awaitable<void> {
        auto session = co_await ftp_connect_folder(*address, request);
        if (!session) {
            outcome = net::fmt_transport_error(session.error());
            co_return;
        }
        outcome = "signed in";
        co_await session->quit();
    };
    (void)runtime.run_on_this_thread(task());
    return outcome;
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
    const std::string outcome = sign_in(server.port(), 1000ms);
    EXPECT_NE(outcome.find("did not reply in time"), std::string::npos) << outcome;
}

}  // namespace
}  // namespace kzo::ftp
