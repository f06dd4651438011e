#include "tools/relay/relay_head.hpp"

#include <gtest/gtest.h>

#include <random>

namespace kzo::tools {
namespace {

constexpr std::string_view kPassword = "s3cret";
// "kzo:s3cret"
constexpr std::string_view kAuth = "Proxy-Authorization: Basic a3pvOnMzY3JldA==\r\n";

std::variant<std::string, RelayTarget> read(std::string_view request_line, std::string_view headers = kAuth) {
    return read_relay_head(std::string(request_line) + "\r\n" + std::string(headers) + "\r\n", kPassword);
}

std::string answer_of(const std::variant<std::string, RelayTarget>& result) {
    if (const auto* text = std::get_if<std::string>(&result)) return text->substr(0, text->find("\r\n"));
    return "target";
}

TEST(RelayHead, FindsTheEndOfTheHead) {
    EXPECT_EQ(relay_head_end("GET / HTTP/1.1\r\nA: b\r\n\r\nleft"), 24u);
    EXPECT_FALSE(relay_head_end("GET / HTTP/1.1\r\nA: b\r\n"));
    EXPECT_EQ(kRelay407.size(), 123u);
}

TEST(RelayHead, ForwardedHeads) {
    struct Case {
        const char* line;
        std::string headers;
        const char* host;
        std::uint16_t port;
        const char* head;
    };
    const std::string auth(kAuth);
    const Case cases[] = {
        {"GET http://a.test/a?b#c HTTP/1.1", auth, "a.test", 80, "GET /a?b HTTP/1.1\r\nHost: a.test\r\n"},
        {"get http://a.test HTTP/1.0", auth, "a.test", 80, "get / HTTP/1.0\r\nHost: a.test\r\n"},
        {"GET http://a.test/? HTTP/1.1", auth, "a.test", 80, "GET /? HTTP/1.1\r\nHost: a.test\r\n"},
        {"GET http://a.test:8080/x HTTP/1.1", auth, "a.test", 8080,
         "GET /x HTTP/1.1\r\nHost: a.test:8080\r\n"},
        {"GET http://a.test:80/x HTTP/1.1", auth, "a.test", 80, "GET /x HTTP/1.1\r\nHost: a.test\r\n"},
        {"GET http://[::1]:81/ HTTP/1.1", auth, "::1", 81, "GET / HTTP/1.1\r\nHost: [::1]:81\r\n"},
        {"GET http://a.test/ HTTP/1.1",
         auth + "HOST:  other \r\nConnection: keep-alive\r\nKEEP-ALIVE: 5\r\n"
                "Proxy-Connection: x\r\nAccept: */*\r\n",
         "a.test", 80, "GET / HTTP/1.1\r\nHOST: other\r\nAccept: */*\r\n"},
    };
    for (const Case& c : cases) {
        const auto result = read(c.line, c.headers);
        const auto* target = std::get_if<RelayTarget>(&result);
        ASSERT_TRUE(target) << c.line << ": " << answer_of(result);
        EXPECT_EQ(target->host, c.host) << c.line;
        EXPECT_EQ(target->port, c.port) << c.line;
        EXPECT_EQ(std::get<relay::Forward>(target->kind).head,
                  std::string(c.head) + "Connection: close\r\n\r\n")
            << c.line;
    }
}

TEST(RelayHead, TunnelsAndRefusals) {
    const std::pair<const char*, std::optional<RelayTarget>> tunnels[] = {
        {"[::1]:443", RelayTarget{"::1", 443, relay::Tunnel{}}},
        {"a.test:+443", RelayTarget{"a.test", 443, relay::Tunnel{}}},
        {"a.test", std::nullopt},
        {"a.test:0", std::nullopt},
        {"a.test:65536", std::nullopt},
        {"a.test:-1", std::nullopt},
        {"a.test:+", std::nullopt},
        {"a/b:443", std::nullopt},
        {"u@a.test:443", std::nullopt},
        {"[]:443", std::nullopt},
    };
    for (const auto& [target, expected] : tunnels) EXPECT_EQ(tunnel_target(target), expected) << target;
    EXPECT_EQ(answer_of(read("connect a.test:443 HTTP/1.1")), "target");
    const std::pair<std::string, const char*> answers[] = {
        {"GET https://a.test/ HTTP/1.1", "HTTP/1.1 400 Bad Request"},
        {"GET /only/a/path HTTP/1.1", "HTTP/1.1 400 Bad Request"},
        {"GET  http://a.test/ HTTP/1.1", "HTTP/1.1 400 Bad Request"},
        {"GET http://a.test/ HTTP/2", "HTTP/1.1 400 Bad Request"},
        {"GET http://a.test/ HTTP/1", "HTTP/1.1 400 Bad Request"},
        {"CONNECT a.test HTTP/1.1", "HTTP/1.1 400 Bad Request"},
        {"GET http://a.test/\xff HTTP/1.1", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& [line, expected] : answers) EXPECT_EQ(answer_of(read(line)), expected) << line;
    EXPECT_EQ(
        answer_of(read("GET http://a.test/ HTTP/1.1", std::string(kAuth) + "X-Folded: a\r\n  continued\r\n")),
        "HTTP/1.1 400 Bad Request");
}

TEST(RelayHead, Credentials) {
    const std::pair<std::string, bool> cases[] = {
        {"Proxy-Authorization: Basic a3pvOnMzY3JldA==\r\n", true},
        {"proxy-authorization: BASIC YW55b25lOnMzY3JldA==\r\n", true},  // anyone:s3cret
        {"Proxy-Authorization: Basic a3pvOnMzY3JldHg=\r\n", false},     // one character more
        {"Proxy-Authorization: Basic  a3pvOnMzY3JldA==\r\n", false},    // two spaces
        {"Proxy-Authorization: Basic a3pvOnMzY3JldA\r\n", false},       // no padding
        {"Proxy-Authorization: Basic a3pvOnMzY3JldB==\r\n", false},     // not canonical
        {"Proxy-Authorization: Basic a3pvczNjcmV0\r\n", false},         // no colon
        {"Proxy-Authorization: Bearer a3pvOnMzY3JldA==\r\n", false},
        {"Proxy-Authorization: Basic YTpi\r\nProxy-Authorization: Basic a3pvOnMzY3JldA==\r\n", false},
        {"", false},
    };
    for (const auto& [headers, accepted] : cases) {
        const auto result = read("CONNECT a.test:443 HTTP/1.1", headers);
        EXPECT_EQ(answer_of(result), accepted ? "target" : "HTTP/1.1 407 Proxy Authentication Required")
            << headers;
    }
    // Credentials come before the target: an unknown client learns nothing about its request.
    EXPECT_EQ(std::get<std::string>(read("CONNECT nowhere HTTP/1.1", "")), kRelay407);
}

TEST(RelayHead, TextAnswers) {
    EXPECT_EQ(relay_status_answer(400, "Bad Request"),
              "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 11\r\n"
              "Connection: close\r\n\r\nBad Request");
    EXPECT_EQ(relay_status_answer(502, "a\nb\tc\u0085"),
              "HTTP/1.1 502 a b c \r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 6\r\n"
              "Connection: close\r\n\r\na b c ");
    const std::string long_text = relay_status_answer(502, std::string(300, 'x'));
    EXPECT_NE(long_text.find("Content-Length: 200\r\n"), std::string::npos);
    EXPECT_NE(relay_status_answer(502, "\u00e9t\u00e9").find("Content-Length: 5\r\n"), std::string::npos);
}

TEST(RelayHead, DamagedHeads) {
    const std::string valid =
        "GET http://a.test:8080/x?y HTTP/1.1\r\nHost: a.test\r\n" + std::string(kAuth) + "\r\n";
    std::mt19937 random(5);
    const std::string_view alphabet =
        "\r\n :[]@/+-=?#%\x80\xff"
        "a0";
    for (int round = 0; round < 5000; ++round) {
        std::string head = valid;
        for (int i = 0; i < 3; ++i) {
            const std::size_t at = random() % head.size();
            if (random() % 2) {
                head[at] = alphabet[random() % alphabet.size()];
            } else {
                head.erase(at, 1);
            }
        }
        const auto result = read_relay_head(head, kPassword);
        if (const auto* target = std::get_if<RelayTarget>(&result)) {
            EXPECT_NE(target->port, 0) << head;
            EXPECT_FALSE(target->host.empty()) << head;
            if (const auto* forward = std::get_if<relay::Forward>(&target->kind)) {
                EXPECT_TRUE(forward->head.ends_with("Connection: close\r\n\r\n")) << head;
                EXPECT_EQ(forward->head.find("roxy-Authorization"), std::string::npos) << head;
            }
        }
    }
}

TEST(RelayHead, AnswerStatuses) {
    const std::pair<std::string_view, std::uint16_t> cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 200},
        {"HTTP/1.1 100 Continue\r\n\r\n", 100},
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", 101},
        {"HTTP/1.1 +204 No Content\r\n\r\n", 204},
        // No reason phrase: the text runs to the head's end and is no number.
        {"HTTP/1.1 100\r\n\r\n", 0},
        {"HTTP/1.1 70000 Big\r\n\r\n", 0},
        {"HTTP/1.1 -1 Minus\r\n\r\n", 0},
        {"garbage", 0},
        {"HTTP/1.1 200 \xff\r\n\r\n", 0},
    };
    for (const auto& [head, status] : cases) EXPECT_EQ(relay_response_status(head), status) << head;
}

TEST(RelayHead, FinalAnswerHeadsCloseTheConnection) {
    EXPECT_EQ(rewrite_relay_response_head("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nKeep-Alive: "
                                          "timeout=5\r\nContent-Length: 2\r\n\r\n"),
              "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(rewrite_relay_response_head("HTTP/1.1 100\r\nPROXY-CONNECTION : x\r\nX-A: \xff\r\n\r\n"),
              "HTTP/1.1 100\r\nX-A: \xef\xbf\xbd\r\nConnection: close\r\n\r\n");
}

}  // namespace
}  // namespace kzo::tools
