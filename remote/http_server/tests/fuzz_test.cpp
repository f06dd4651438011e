// Seeded random and mutated bytes fed to the head parser: it never reads past what it was given, refuses
// only with 400 or 431, and a head it accepts has a method and a target.

#include <gtest/gtest.h>

#include <random>

#include "remote/http_server/http_serve.hpp"
#include "remote/http_server/plain_http.hpp"

namespace kzo::http_server {
namespace {

// One seed for each shape of framing: no body, a declared length, chunks, and a HEAD with a
// bracketed host. Starting from valid heads lets mutations get deeper into the parser than random
// bytes do.
const std::vector<std::string> kSeeds = {
    "GET / HTTP/1.1\r\nHost: localhost:8463\r\n\r\n",
    "POST /api/add HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
    "POST /api/torrent?start=true HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: "
    "chunked\r\n\r\n1\r\nd\r\n0\r\n\r\n",
    "HEAD /app.css HTTP/1.1\r\nHost: [::1]:8463\r\nConnection: close\r\n\r\n",
};

// The plain reader answers every head with the redirect or the 66-byte refusal.
void check_plain(std::string_view bytes) {
    // Accepts any name that is not empty, so mutated hosts reach the Location line.
    const std::string answer =
        plain_http_answer(bytes, 8463, [](std::string_view name) { return !name.empty(); });
    if (answer.starts_with("HTTP/1.1 301 Moved Permanently\r\nLocation: https://")) {
        EXPECT_TRUE(answer.ends_with(":8463/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
        // The status line with its line break takes 32 bytes, so the search starts at "Location".
        // The next "\n" must be the one right before Content-Length.
        EXPECT_EQ(answer.find('\n', 32), answer.find("\r\nContent-Length") + 1)
            << "no line break from the host";
    } else {
        EXPECT_EQ(answer.size(), 66u);
    }
}

void check(std::string_view bytes) {
    check_plain(bytes);
    // A limit far below the default lets short inputs reach the 431 path as well.
    HeadParse parsed = parse_head(bytes, 1024);
    ASSERT_LE(parsed.consumed, bytes.size());
    ASSERT_TRUE(parsed.refusal == 0 || parsed.refusal == 400 || parsed.refusal == 431) << parsed.refusal;
    if (parsed.head) {
        EXPECT_FALSE(parsed.head->method.empty());
        EXPECT_FALSE(parsed.head->target.empty());
        EXPECT_EQ(parsed.refusal, 0u);
    }
}

TEST(HeadParserFuzz, MutatedHeads) {
    // A fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937_64 random(20251228);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = kSeeds[random() % kSeeds.size()];
        const int edits = 1 + static_cast<int>(random() % 6);
        // An erase can empty the text, and the modulo by its size below would then divide by zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
                case 0:
                    bytes[at] = static_cast<char>(random() & 0xff);
                    break;
                case 1:
                    bytes.erase(at, 1 + random() % 8);
                    break;
                case 2:
                    // Inserts 1 to 4 copies of one byte that separates or breaks fields; index 5
                    // is the zero byte, which indexing the literal reaches like any other.
                    bytes.insert(at, std::string(1 + random() % 4, "\r\n: \t\0x"[random() % 7]));
                    break;
                default:
                    // Copies up to 63 bytes from the front into the middle, which can repeat the
                    // request line or a header inside the head.
                    bytes.insert(at, bytes.substr(0, std::min<std::size_t>(bytes.size(), random() % 64)));
                    break;
            }
        }
        check(bytes);
    }
}

TEST(HeadParserFuzz, RandomBytesAndLongHeads) {
    std::mt19937_64 random(7);
    for (int round = 0; round < 5000; ++round) {
        // 0 to 2047 bytes, so lengths fall on both sides of the 1024 limit.
        std::string bytes(random() % 2048, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xff);
        check(bytes);
    }
    // One field of 2000 bytes crosses the limit before the head ends, so the answer is 431 and not
    // a call for more bytes.
    EXPECT_EQ(parse_head("GET / HTTP/1.1\r\nX: " + std::string(2000, 'a') + "\r\n\r\n", 1024).refusal, 431u);
}

// Each case leaves the body's end in doubt: a length beside chunked, two lengths that disagree,
// and two that are not plain numbers. Servers that read such a head differently would split the
// stream at different places.
TEST(HeadParser, SmugglingShapesAreRefused) {
    const std::string cases[] = {
        "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n",
    };
    for (const std::string& c : cases) EXPECT_EQ(parse_head(c).refusal, 400u) << c;
    auto ok = parse_head("GET /a?b=c HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(ok.head);
    EXPECT_EQ(ok.head->path, "/a");
    EXPECT_EQ(ok.head->query, "b=c");
    // The head was sent with "Host", so this also covers the lookup ignoring case.
    EXPECT_EQ(ok.head->header("HOST"), "x");
}

// A client may name the whole address as the target; the route and the guard go by its path.
TEST(HeadParser, AnAbsoluteTargetIsTakenByItsPath) {
    struct Case {
        std::string target, path, query;
    };
    // The cases cover a scheme in capitals, an address with no path, a query straight after the
    // port, and a plain path that merely contains "://".
    const Case cases[] = {
        {"http://localhost:8463/api/list?x=1", "/api/list", "x=1"},
        {"HTTPS://[::1]:8463/app.css", "/app.css", ""},
        {"http://localhost:8463", "/", ""},
        {"http://localhost:8463?q", "/", "q"},
        {"/api/http://x", "/api/http://x", ""},
    };
    for (const Case& c : cases) {
        auto parsed = parse_head("GET " + c.target + " HTTP/1.1\r\nHost: localhost:8463\r\n\r\n");
        ASSERT_TRUE(parsed.head) << c.target;
        EXPECT_EQ(parsed.head->path, c.path) << c.target;
        EXPECT_EQ(parsed.head->query, c.query) << c.target;
        // The target stays as sent; only path and query drop the address.
        EXPECT_EQ(parsed.head->target, c.target);
    }
}

}  // namespace
}  // namespace kzo::http_server
