// The fault-injecting test server, checked with the raw client: what each fault puts on the wire.

#include "testing/http_test_server.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/installed.hpp"
#include "testing/ports.hpp"
#include "testing/raw_http.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::testing {
namespace {

using namespace std::chrono_literals;

// One client connection that reads replies framed by Content-Length, so that several can share it.
class Connection {
  public:
    explicit Connection(std::uint16_t port) : fd_(connect_loopback(port)) {}
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Two copies would both close the same descriptor.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The kernel may take only part of the text, so the view shrinks by what was accepted until
    // nothing is left. MSG_NOSIGNAL turns a closed peer into a false result; without it SIGPIPE
    // could end the whole test program.
    bool send(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Only sends: replies are read separately, so a test can have several requests under way.
    // Lines in `extra` come without their line end, which is added here.
    bool get(std::string_view target, const std::vector<std::string>& extra = {}) {
        std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto& line : extra) request += line + "\r\n";
        return send(request + "\r\n");
    }

    // The head of the next reply, parsed (its body left in the buffer).
    std::expected<HttpReply, std::string> read_head() {
        // The buffer is searched before the socket is read, because an earlier recv may have
        // brought this head in together with the previous reply.
        while (buffer_.find("\r\n\r\n") == std::string::npos)
            if (!fill())
                return std::unexpected("closed or timed out after " + std::to_string(buffer_.size()) +
                                       " bytes");
        // The 4 takes in the blank line's own bytes, so erasing up to here leaves the body, or the
        // next reply, at the front of the buffer.
        const std::size_t end = buffer_.find("\r\n\r\n") + 4;
        auto reply = parse_http_reply(std::string_view(buffer_).substr(0, end));
        buffer_.erase(0, end);
        return reply;
    }

    // Without a Content-Length the body counts as empty, so chunked replies cannot be read this
    // way: their bytes would stay in the buffer and be taken for the next head.
    std::expected<HttpReply, std::string> read_reply() {
        auto reply = read_head();
        if (!reply) return reply;
        const std::size_t length = std::stoull(reply->header("Content-Length").value_or("0"));
        while (buffer_.size() < length)
            if (!fill()) return std::unexpected("body cut at " + std::to_string(buffer_.size()) + " bytes");
        // The buffer may hold more than this body; whatever follows belongs to the next reply and
        // stays.
        reply->body = buffer_.substr(0, length);
        buffer_.erase(0, length);
        return reply;
    }

    // True when the server closes the connection (within a generous bound) with nothing more sent.
    bool closed_by_server() {
        // One read is enough to tell: new data makes fill() succeed, a timeout sets its flag, and
        // bytes left from earlier reads fail the empty check. A connection reset counts as closed
        // too.
        const bool closed = !fill();
        return closed && !timed_out_ && buffer_.empty();
    }

  private:
    // Waits up to 30 seconds for the next bytes and appends them. False covers a timeout, an
    // orderly close and an error; timed_out_ sets the first apart, and a failed poll counts as a
    // timeout as well.
    bool fill() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) {
            timed_out_ = true;
            return false;
        }
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        buffer_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
    bool timed_out_ = false;
};

std::string numbered_bytes(std::size_t n) {
    std::string out(n, '\0');
    // The i / 251 term shifts the letters by one every 251 bytes, which breaks the plain 26-byte
    // cycle, so a slice from a wrong offset is likely to show. For example, index 251 gives (1757
    // + 1) % 26 = 16, a 'q', where the plain cycle would give 'p'.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return out;
}

// Every test gets a server of its own, so routes and recorded requests do not carry over from one
// test to the next.
class HttpTestServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
    }
    // Makes a connection for each call. A failure is noted with EXPECT, since ASSERT cannot be
    // used in a function that returns a value, and the empty reply lets the caller's checks go on.
    HttpReply get(std::string_view target, const std::vector<std::string>& extra = {}) {
        auto reply = http_get(server_->port(), target, extra);
        EXPECT_TRUE(reply) << reply.error();
        return reply ? *reply : HttpReply{};
    }
    std::unique_ptr<HttpTestServer> server_;
};

TEST_F(HttpTestServerTest, ServesSeveralRequestsOnOneConnection) {
    server_->route("/a", TestReply{200, {}, "first", false, {}, {}});
    server_->route("/b", TestReply{200, {}, "second!", false, {}, {}});
    Connection c(server_->port());
    ASSERT_TRUE(c.get("/a"));
    auto one = c.read_reply();
    ASSERT_TRUE(one) << one.error();
    EXPECT_EQ(one->body, "first");
    EXPECT_FALSE(one->header("Connection"));
    // The second request goes out only after the first answer was read: the server kept the socket open.
    ASSERT_TRUE(c.get("/b"));
    // Sent before the answer to /b is read, so two requests are waiting at once and the replies
    // must come back in the order they were asked for.
    ASSERT_TRUE(c.get("/a", {"Connection: close"}));
    auto two = c.read_reply();
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ(two->body, "second!");
    auto three = c.read_reply();
    ASSERT_TRUE(three) << three.error();
    EXPECT_EQ(three->body, "first");
    EXPECT_EQ(three->header("Connection"), "close");
    EXPECT_TRUE(c.closed_by_server());

    // /a was asked for twice over one connection, hence two hits but one connection; records 0 and
    // 2 below carry the same connection id for the same reason.
    EXPECT_EQ(server_->hits("/a"), 2u);
    EXPECT_EQ(server_->connections("/a"), 1u);
    EXPECT_EQ(server_->connections("/b"), 1u);
    const auto seen = server_->requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].connection, seen[2].connection);
    EXPECT_EQ(seen[1].path, "/b");
}

TEST_F(HttpTestServerTest, CountsConnectionsAndPeakConcurrencyPerPath) {
    TestReply reply{200, {}, "x", false, {}, {}};
    server_->route("/f", reply);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(get("/f").body, "x");
    EXPECT_EQ(server_->connections("/f"), 3u);
    // Each request is answered in full before the next begins, so three connections are counted
    // but no two overlap.
    EXPECT_EQ(server_->peak_concurrency("/f"), 1u);
    EXPECT_EQ(server_->connections("/other"), 0u);
}

TEST_F(HttpTestServerTest, RefusesConnectionsBeyondTheLimit) {
    for (const std::uint16_t refusal : {std::uint16_t{503}, std::uint16_t{429}}) {
        SCOPED_TRACE(refusal);
        // Each round needs its own server, because it ends by stopping it.
        auto server = HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        TestReply reply{200, {}, std::string(1000, 'z'), false, {}, {}};
        // The answers in progress hold their connections until the server stops.
        reply.stall_after = 10;
        reply.max_concurrent = 2;
        reply.over_limit_status = refusal;
        (*server)->route("/limited", reply);
        Connection first((*server)->port());
        Connection second((*server)->port());
        ASSERT_TRUE(first.get("/limited"));
        ASSERT_TRUE(second.get("/limited"));
        // Reading both heads shows that the server is already answering these two. Without the
        // wait the third request could arrive first and take one of the two places.
        ASSERT_TRUE(first.read_head());
        ASSERT_TRUE(second.read_head());

        auto third = http_get((*server)->port(), "/limited");
        ASSERT_TRUE(third) << third.error();
        EXPECT_EQ(third->status, refusal);
        EXPECT_EQ(third->header("Retry-After"), "1");
        EXPECT_EQ((*server)->peak_concurrency("/limited"), 2u);
        // The refused request counts as a hit, though it did not raise the peak above.
        EXPECT_EQ((*server)->hits("/limited"), 3u);
        // Stopping gets through the stalled answers.
        (*server)->stop();
    }
}

TEST_F(HttpTestServerTest, StopClosesConnectionsAClientKeepsOpen) {
    server_->route("/a", TestReply{200, {}, "kept", false, {}, {}});
    Connection idle(server_->port());
    ASSERT_TRUE(idle.get("/a"));
    // This reply must be read in full, because closed_by_server() accepts a close only when the
    // buffer is empty.
    ASSERT_TRUE(idle.read_reply());
    Connection silent(server_->port());                        // never sends a request
    ASSERT_TRUE(idle.send("GET /a HTTP/1.1\r\nHost: x\r\n"));  // and a head never finished
    // The server is now waiting for the rest of one head and the start of another; stopping must
    // end both waits without any input from the clients.
    server_->stop();
    EXPECT_TRUE(idle.closed_by_server());
    EXPECT_TRUE(silent.closed_by_server());
    EXPECT_FALSE(port_answers(server_->port()));
}

TEST_F(HttpTestServerTest, SendsChunkedBodiesWithoutALength) {
    const std::string body = numbered_bytes(150000);
    TestReply reply{200, {}, body, false, {}, {}};
    reply.chunked = true;
    server_->route("/chunked", reply);
    // The exchange reads until the server closes, so this request asks for the close. The one for
    // /chunked-cut needs no such line, as the cut itself ends the connection.
    auto raw =
        http_exchange(server_->port(), "GET /chunked HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(raw) << raw.error();
    // The zero-size chunk ends the body; the line break in front of it closes the chunk before.
    EXPECT_TRUE(raw->ends_with("\r\n0\r\n\r\n"));
    auto parsed = parse_http_reply(*raw);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(parsed->header("Content-Length"));
    EXPECT_EQ(parsed->body, body);

    // Cut off, the stream has no last chunk.
    reply.drop_after = 1000;
    server_->route("/chunked-cut", reply);
    auto cut = http_exchange(server_->port(), "GET /chunked-cut HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(cut) << cut.error();
    // The body holds only the letters a to z, so it cannot look like the end marker by chance.
    EXPECT_FALSE(cut->ends_with("0\r\n\r\n"));
    EXPECT_FALSE(parse_http_reply(*cut));
}

TEST_F(HttpTestServerTest, AnswersRangesAndSaysSoOnlyWhenAsked) {
    struct Case {
        bool ranges;
        std::optional<bool> accept_ranges;
        int status;
        bool announces;
    };
    // Left unset, `accept_ranges` follows `ranges`. Set, it changes only the announcement: {false,
    // true} sends the header yet answers 200 with the whole body, and {true, false} serves the
    // part without announcing it.
    for (const Case& c : {Case{true, {}, 206, true}, Case{false, {}, 200, false},
                          Case{false, true, 200, true}, Case{true, false, 206, false}}) {
        SCOPED_TRACE(::testing::Message() << c.ranges << " " << c.accept_ranges.value_or(false));
        TestReply reply{200, {}, "0123456789", c.ranges, {}, {}};
        reply.accept_ranges = c.accept_ranges;
        // Routing the same path again replaces its reply, so the cases can share /r.
        server_->route("/r", reply);
        const HttpReply got = get("/r", {"Range: bytes=3-5"});
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.body, c.status == 206 ? "345" : "0123456789");
        EXPECT_EQ(got.header("Accept-Ranges").has_value(), c.announces);
    }
    TestReply reply{200, {}, "0123456789", true, {}, {}};
    server_->route("/r", reply);
    // A range without a start counts from the end: the last 4 of 10 bytes are offsets 6 to 9.
    EXPECT_EQ(get("/r", {"Range: bytes=-4"}).body, "6789");
    EXPECT_EQ(get("/r", {"Range: bytes=7-"}).header("Content-Range"), "bytes 7-9/10");
    // Offset 10 is one past the last byte, so there is nothing to send, and Content-Range gives
    // only the size.
    const HttpReply beyond = get("/r", {"Range: bytes=10-"});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.header("Content-Range"), "bytes */10");
    EXPECT_EQ(server_->request_ranges("/r").back(), "bytes=10-");
}

TEST_F(HttpTestServerTest, AnIfRangeThatDoesNotMatchGetsTheWholeBody) {
    const std::string date = "Tue, 01 Dec 2026 10:00:00 GMT";
    TestReply reply{200, {{"ETag", "\"v1\""}, {"Last-Modified", date}}, "0123456789", true, {}, {}};
    server_->route("/v", reply);
    struct Case {
        std::string if_range;
        int status;
    };
    // A range is honoured only when If-Range names the current version: the same strong ETag or
    // the very same date. A weak tag fails even with equal text inside, and a date later than
    // Last-Modified fails too.
    for (const Case& c : {Case{"\"v1\"", 206}, Case{"\"v2\"", 200}, Case{"W/\"v1\"", 200}, Case{date, 206},
                          Case{"Wed, 02 Dec 2026 10:00:00 GMT", 200}}) {
        SCOPED_TRACE(c.if_range);
        const HttpReply got = get("/v", {"Range: bytes=2-3", "If-Range: " + c.if_range});
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.body, c.status == 206 ? "23" : "0123456789");
    }
    // A weak validator on the server never matches either.
    reply.headers = {{"ETag", "W/\"v1\""}};
    server_->route("/weak", reply);
    EXPECT_EQ(get("/weak", {"Range: bytes=2-3", "If-Range: W/\"v1\""}).status, 200);
    // The server records the header's value as the client sent it, with its quotes and weak mark.
    EXPECT_EQ(server_->requests().back().if_range, "W/\"v1\"");
}

TEST_F(HttpTestServerTest, TheReplyChangesAfterNRequests) {
    server_->route("/c", TestReply{200, {{"ETag", "\"old\""}}, "old body", true, {}, {}});
    // The count covers requests of every kind: the plain one and the ranged one below use up the
    // two, and the third meets the new reply.
    server_->route_change_after("/c", 2, TestReply{200, {{"ETag", "\"new\""}}, "new body!", true, {}, {}});
    EXPECT_EQ(get("/c").header("ETag"), "\"old\"");
    EXPECT_EQ(get("/c", {"Range: bytes=0-2"}).body, "old");
    // The old validator no longer holds: the whole new body.
    const HttpReply third = get("/c", {"Range: bytes=4-", "If-Range: \"old\""});
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.body, "new body!");
    EXPECT_EQ(third.header("ETag"), "\"new\"");
}

TEST_F(HttpTestServerTest, TurnsRangesIntoWrongContentRanges) {
    const std::string body = numbered_bytes(100);
    struct Case {
        WrongRange wrong;
        std::string content_range;
        std::string bytes;
    };
    // ShiftedStart moves the header and the bytes together, so the answer agrees with itself but
    // not with the 10-19 that was asked for. OtherTotal sends the right bytes and misstates only
    // the size, 101 for 100.
    for (const Case& c : {Case{WrongRange::ShiftedStart, "bytes 11-20/100", body.substr(11, 10)},
                          Case{WrongRange::OtherTotal, "bytes 10-19/101", body.substr(10, 10)}}) {
        TestReply reply{200, {}, body, true, {}, {}};
        reply.wrong_content_range = c.wrong;
        server_->route("/w", reply);
        const HttpReply got = get("/w", {"Range: bytes=10-19"});
        EXPECT_EQ(got.status, 206);
        EXPECT_EQ(got.header("Content-Range"), c.content_range);
        EXPECT_EQ(got.body, c.bytes);
    }
}

TEST_F(HttpTestServerTest, DropAfterCountsTheBytesOfARangedAnswer) {
    // The cut at 30 counts bytes sent, not offsets in the body. For 500-599 the head still
    // announces 100 bytes, then 500 to 529 arrive and the connection closes.
    TestReply reply{200, {}, numbered_bytes(1000), true, 30, {}};
    server_->route("/d", reply);
    auto raw = http_exchange(server_->port(), "GET /d HTTP/1.1\r\nHost: x\r\nRange: bytes=500-599\r\n\r\n");
    ASSERT_TRUE(raw) << raw.error();  // read until the server closed, without Connection: close
    auto got = parse_http_reply(*raw);
    // A body shorter than its Content-Length still parses, unlike a chunked stream without its
    // end, so the test has to compare the bytes itself.
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->status, 206);
    EXPECT_EQ(got->header("Content-Length"), "100");
    EXPECT_EQ(got->body, reply.body.substr(500, 30));
}

TEST_F(HttpTestServerTest, ThrottledAnswersStillDeliverEveryByte) {
    const std::string body = numbered_bytes(40000);
    TestReply reply{200, {}, body, true, {}, {}};
    // At this rate 40000 bytes take about a tenth of a second, which keeps the test short. Only
    // the content is checked, not the time.
    reply.throttle_bytes_per_sec = 400000;
    server_->route("/slow", reply);
    EXPECT_EQ(get("/slow").body, body);
    EXPECT_EQ(get("/slow", {"Range: bytes=100-"}).body, body.substr(100));

    TestReply one_slow{200, {}, body, false, {}, {}};
    one_slow.slow_connection = SlowConnection{2, 200000};
    server_->route("/one-slow", one_slow);
    // Three requests make three connections, and each must deliver the whole body, whichever of
    // them is slowed.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(get("/one-slow").body, body);
    EXPECT_EQ(server_->connections("/one-slow"), 3u);
}

TEST_F(HttpTestServerTest, ServesAFileFromTheDiskWithRanges) {
    TempDir dir("http-file");
    const std::string bytes = numbered_bytes(300000);
    const auto path = dir.path() / "big.bin";
    std::ofstream(path, std::ios::binary) << bytes;
    TestReply reply;
    // The body text stays empty here; what the server sends comes from the file.
    reply.file = path;
    reply.ranges = true;
    server_->route("/big.bin", reply);
    const HttpReply whole = get("/big.bin");
    EXPECT_EQ(whole.header("Content-Length"), "300000");
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes twice.
    EXPECT_TRUE(whole.body == bytes);
    // Both ends of a range are included, so 123456 to 123465 is 10 bytes.
    const HttpReply part = get("/big.bin", {"Range: bytes=123456-123465"});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, bytes.substr(123456, 10));

    reply.file = dir.path() / "missing.bin";
    server_->route("/missing", reply);
    // Routing a file that does not exist is accepted; the error shows only when a client asks for
    // it.
    EXPECT_EQ(get("/missing").status, 500);
}

TEST_F(HttpTestServerTest, GzipBodiesAreARealGzipStream) {
    KZO_SKIP_IF_MISSING("/bin/gzip", "gzip");
    TempDir dir("http-gzip");
    const std::string body = numbered_bytes(200000);  // more than one stored block
    TestReply reply{200, {}, body, false, {}, {}};
    reply.gzip = true;
    server_->route("/z", reply);
    const HttpReply got = get("/z");
    EXPECT_EQ(got.header("Content-Encoding"), "gzip");
    // The length is that of the compressed stream on the wire, not of the 200000 bytes it unpacks
    // to.
    EXPECT_EQ(got.header("Content-Length"), std::to_string(got.body.size()));
    std::ofstream(dir.path() / "z.gz", std::ios::binary) << got.body;
    const std::string command =
        "/bin/gzip -dc '" + (dir.path() / "z.gz").string() + "' > '" + (dir.path() / "z").string() + "'";
    // gzip checks the stream's checksum and length and exits with an error when they are wrong, so
    // a zero status already covers the trailer; the comparison below covers the content.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir.path() / "z", std::ios::binary);
    std::stringstream decoded;
    decoded << in.rdbuf();
    EXPECT_TRUE(decoded.str() == body);
}

TEST_F(HttpTestServerTest, RedirectChainsLeadToTheFinalReply) {
    server_->route_redirect_chain("/hop", 3, TestReply{200, {}, "arrived", false, {}, {}}, 307);
    std::string target = "/hop";
    int redirects = 0;
    for (;;) {
        const HttpReply got = get(target);
        if (got.status != 307) {
            EXPECT_EQ(got.body, "arrived");
            break;
        }
        // The bound ends the test if the redirects run in a circle.
        ASSERT_LT(++redirects, 10);
        target = got.header("Location").value_or("");
    }
    EXPECT_EQ(redirects, 3);
    EXPECT_EQ(target, "/hop/3");
    // With no hops the start path itself gives the final reply.
    server_->route_redirect_chain("/none", 0, TestReply{200, {}, "here", false, {}, {}});
    EXPECT_EQ(get("/none").body, "here");
}

TEST_F(HttpTestServerTest, HeadAnnouncesTheLengthWithoutTheBody) {
    server_->route("/h", TestReply{200, {}, "0123456789", false, {}, {}});
    Connection c(server_->port());
    ASSERT_TRUE(c.send("HEAD /h HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Only the head may be read here: read_reply() would wait for the 10 announced bytes, which
    // never follow a HEAD.
    auto head = c.read_head();
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(head->header("Content-Length"), "10");
    // The next answer starts right after the head: nothing of the body came in between.
    ASSERT_TRUE(c.get("/h"));
    auto next = c.read_reply();
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->body, "0123456789");
}

}  // namespace
}  // namespace kzo::testing
