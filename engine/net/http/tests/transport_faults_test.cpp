// The transport against a server that cuts bodies off, stalls and answers ranges.

#include <gtest/gtest.h>

#include "engine/net/error_texts.hpp"
#include "engine/net/http/request.hpp"
#include "engine/net/http/tests/fetch_support.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/net/network_class.hpp"
#include "engine/net/transport_error.hpp"
#include "i18n/active_language.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::net {
namespace {

using namespace std::chrono_literals;

using test::fetch;
using test::Got;

// Checks how the transport reports answers that go wrong or are unusual, against a local HTTP
// server told per route to drop, stall, refuse or serve a range. Most tests collect an answer
// through the shared fetch helper and then look at the error's kind, its class and whether a retry
// is worthwhile. Where timing matters, a second reader takes the body piece by piece, can wait
// before the first read, and measures the whole exchange. Several tests also count what reached
// the server, to show that the transport does not repeat a request by itself.
class TransportFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
    }
    TransportRequest get(std::string_view path, HeaderPairs headers = {}) const {
        TransportRequest r;
        r.address = server_->url(path);
        r.headers = std::move(headers);
        return r;
    }
    std::unique_ptr<testing::HttpTestServer> server_;
};

TEST_F(TransportFaults, ABodyCutOffIsALostConnectionWorthRetrying) {
    testing::TestReply reply;
    reply.body = std::string(100000, 'x');
    // The server closes after 1000 of the 100000 bytes, so the head has arrived and the failure
    // falls into the body: class Body, not Connect.
    reply.drop_after = 1000;
    server_->route("/cut", reply);
    const Got got = fetch(get("/cut"));
    ASSERT_FALSE(got.answer);
    const auto* http = got.answer.error().get<fail::Http>();
    ASSERT_NE(http, nullptr) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(http->error->error_class, HttpErrorClass::Body);
    EXPECT_TRUE(is_retryable(got.answer.error()));
    EXPECT_TRUE(
        fmt_transport_error(got.answer.error()).starts_with("the connection was lost while receiving data"));
}

// A body past the reader's limit: the client's own reason, worded in the language shown at the time, the
// log's English as it always was, retried and classed as a body cut short.
TEST_F(TransportFaults, AnAnswerLargerThanTheReaderTakesIsWordedWhereShown) {
    testing::TestReply reply;
    reply.body = std::string(5000, 'x');
    server_->route("/large", reply);
    // The limit is 100 bytes against a body of 5000.
    const Got got = fetch(get("/large"), 100);
    ASSERT_FALSE(got.answer);
    const TransportError& error = got.answer.error();
    const std::string english =
        "the connection was lost while receiving data (the answer is larger than expected)";
    EXPECT_EQ(fmt_transport_error(error), english);
    EXPECT_EQ(transport_error_text(error), english);
    EXPECT_TRUE(is_retryable(error));
    EXPECT_EQ(classify_network_error(error).kind, NetworkClass::CutShort);
    // The error was made while English was active. The same object must now read as German, so its
    // text is put together when asked for and not stored in it.
    i18n::apply_language_choice("de");
    EXPECT_EQ(
        transport_error_text(error),
        "die Verbindung ist beim Empfangen der Daten abgebrochen (die Antwort ist größer als erwartet)");
    EXPECT_EQ(fmt_transport_error(error), english);
    // The language is shared by the whole process, so it is set back for the tests that follow.
    // The checks since the switch are EXPECTs, which do not leave the test before this line.
    i18n::set_active_language(i18n::kEnglishIndex);
}

TEST_F(TransportFaults, ABodyThatStallsTimesOut) {
    testing::TestReply reply;
    reply.body = std::string(100000, 'x');
    reply.stall_after = 1000;
    server_->route("/stall", reply);
    TransportRequest request = get("/stall");
    request.stall_timeout = 1s;
    const Got got = fetch(request);
    ASSERT_FALSE(got.answer);
    const auto* http = got.answer.error().get<fail::Http>();
    ASSERT_NE(http, nullptr) << fmt_transport_error(got.answer.error());
    // The connection stays open here, so the same 1000 bytes as in the cut-off test must end as
    // TimedOut and not as Body.
    EXPECT_EQ(http->error->error_class, HttpErrorClass::TimedOut);
}

// Reads the body piece by piece, taking `hold` before the first read, and notes when the exchange ended.
struct Paced {
    std::expected<std::string, TransportError> body;
    // Stays zero when the exchange could not be opened.
    std::chrono::steady_clock::duration took{};
};

Paced fetch_paced(TransportRequest request, std::chrono::milliseconds hold) {
    platform::RuntimeOptions options;
    options.threads = 0;
    platform::Runtime rt(options);
    Transport transport(rt.executor());
    auto task = [](Transport& t, TransportRequest r,
                   std::chrono::milliseconds wait) -> asio::awaitable<Paced> {
        // The clock starts before the connection is made, so the time covers opening, the hold and
        // all reads.
        const auto start = std::chrono::steady_clock::now();
        Paced out;
        auto exchange = co_await t.open(std::move(r));
        if (!exchange) {
            out.body = std::unexpected(exchange.error());
            co_return out;
        }
        if (wait.count() > 0) co_await platform::sleep_for(wait);
        std::string body;
        for (;;) {
            auto piece = co_await (*exchange)->read();
            if (!piece) {
                // An error in mid-body replaces what was read so far; the caller gets either the
                // whole body or the error.
                out.body = std::unexpected(piece.error());
                break;
            }
            // An empty piece marks the end of the body.
            if (piece->empty()) {
                out.body = std::move(body);
                break;
            }
            body += *piece;
        }
        out.took = std::chrono::steady_clock::now() - start;
        co_return out;
    }(transport, std::move(request), hold);
    auto outcome = rt.run_on_this_thread(std::move(task));
    if (!outcome) {
        ADD_FAILURE() << platform::describe_exception(outcome.error());
        // Paced needs a body or an error, so a task that threw is given as cancelled and the
        // caller's own checks fail as well.
        return Paced{std::unexpected(TransportError(fail::Cancelled{})), {}};
    }
    return std::move(*outcome);
}

TEST_F(TransportFaults, AStallRightAfterABurstTimesOutAfterTheTimeOut) {
    // A fast burst makes any averaged speed look healthy for seconds after the server went quiet.
    testing::TestReply reply;
    reply.body = std::string(4 << 20, 'b');
    // The server sends 3 of 4 MiB and goes quiet. Averaged from the start, that would still look
    // like 1 MiB per second three seconds later, so the limit must count from the last bytes
    // received.
    reply.stall_after = 3 << 20;
    server_->route("/burst", reply);
    TransportRequest request = get("/burst");
    request.stall_timeout = 1s;
    const Paced got = fetch_paced(request, 0ms);
    ASSERT_FALSE(got.body);
    const auto* http = got.body.error().get<fail::Http>();
    ASSERT_NE(http, nullptr) << fmt_transport_error(got.body.error());
    EXPECT_EQ(http->error->error_class, HttpErrorClass::TimedOut);
    EXPECT_TRUE(is_retryable(got.body.error()));
    EXPECT_TRUE(fmt_transport_error(got.body.error()).starts_with("the server did not answer in time"))
        << fmt_transport_error(got.body.error());
    // Not before the full second of silence has passed, and with two seconds to spare for the
    // burst and a slow machine.
    EXPECT_GE(got.took, 1s);
    EXPECT_LT(got.took, 3s);
}

TEST_F(TransportFaults, AReaderHoldingTheBodyBackDoesNotTimeOut) {
    // Far more than the exchange's buffer and the sockets hold: the server is kept waiting while the reader
    // sleeps, so the exchange sits paused for longer than its time-out.
    testing::TestReply reply;
    reply.body = std::string(32 << 20, '\0');
    // Puts a letter at every 4093rd byte, such as 'a' at 0 and 'l' at 4093 (4093 % 26 is 11). The
    // step does not divide the usual block sizes, so a lost, repeated or swapped block moves the
    // letters and shows in the comparison.
    for (std::size_t i = 0; i < reply.body.size(); i += 4093) reply.body[i] = static_cast<char>('a' + i % 26);
    server_->route("/big", reply);
    TransportRequest request = get("/big");
    request.stall_timeout = 1s;
    // The reader stays away for 2 s with a time-out of 1 s; if paused time counted as a stall,
    // this would fail.
    const Paced got = fetch_paced(request, 2s);
    ASSERT_TRUE(got.body) << fmt_transport_error(got.body.error());
    EXPECT_EQ(got.body->size(), reply.body.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print 32 MiB.
    EXPECT_TRUE(*got.body == reply.body);
}

TEST_F(TransportFaults, AProxyRefusingTheTunnelGivesItsStatus) {
    // The test server stands in for the proxy: it answers the CONNECT for the target with the status.
    struct Case {
        std::uint16_t status;
        bool retryable;
    };
    // A refusal over credentials or permission will be the same next time, while a 502 may pass.
    const Case cases[] = {{407, false}, {403, false}, {502, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The route is the CONNECT target itself, for example tunnel-407.test:443. A name of its
        // own for each status keeps the hit counts apart.
        const std::string target = "tunnel-" + std::to_string(c.status) + ".test:443";
        testing::TestReply refusal;
        refusal.status = c.status;
        refusal.body = "no tunnel";
        server_->route(target, refusal);
        TransportRequest request;
        // The https address is what makes the client ask for a tunnel. The name is not looked up
        // here, as the proxy is handed it.
        request.address = "https://" + target + "/file";
        request.proxy = server_->url("");
        const Got got = fetch(request);
        ASSERT_FALSE(got.answer);
        const auto* status = got.answer.error().get<fail::Status>();
        ASSERT_NE(status, nullptr) << fmt_transport_error(got.answer.error());
        EXPECT_EQ(status->code, c.status);
        EXPECT_EQ(is_retryable(got.answer.error()), c.retryable);
        EXPECT_EQ(server_->hits(target), 1u);
    }
    // No GET may show up: once the tunnel is refused, the real request must not be sent to the
    // proxy.
    for (const auto& seen : server_->requests()) EXPECT_EQ(seen.method, "CONNECT");
}

TEST_F(TransportFaults, ARangeAnswerReadsBackThroughContentRange) {
    testing::TestReply reply;
    reply.body = "0123456789";
    reply.ranges = true;
    server_->route("/file", reply);
    const Got got = fetch(get("/file", {{"Range", "bytes=2-5"}}));
    ASSERT_TRUE(got.answer) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(got.answer->status, 206);
    // Both ends of a range count, so 2-5 is four bytes.
    EXPECT_EQ(got.body, "2345");
    EXPECT_EQ(parse_content_range(got.answer->headers), (ContentRange{2, 5, 10}));
    // The total is the 10 from Content-Range, not the 4 bytes that this partial body holds.
    EXPECT_EQ(answer_total_size(got.answer->status, got.answer->headers, 4), 10u);
    // The request went out with the caller's header, and without following anything.
    ASSERT_EQ(server_->request_heads().size(), 1u);
    EXPECT_NE(server_->request_heads()[0].find("Range: bytes=2-5\r\n"), std::string::npos);
}

TEST_F(TransportFaults, ThrottlingAnswersComeBackWithTheirRetryAfter) {
    testing::TestReply busy;
    busy.status = 429;
    busy.headers = {{"Retry-After", "7"}};
    // The route gives the 429 first and the 200 on the next request, so the order of the two
    // fetches matters.
    server_->route_sequence("/busy", {busy, testing::TestReply{200, {}, "done", false, {}, {}}});
    const Got first = fetch(get("/busy"));
    ASSERT_TRUE(first.answer);
    EXPECT_EQ(first.answer->status, 429);
    // The lookup ignores case: the server sent Retry-After.
    EXPECT_EQ(header_value(first.answer->headers, "retry-after"), "7");
    const Got second = fetch(get("/busy"));
    ASSERT_TRUE(second.answer);
    EXPECT_EQ(second.body, "done");
    // Two fetches, two hits: the 429 goes back to the caller as an answer, and waiting or asking
    // again is left to the caller.
    EXPECT_EQ(server_->hits("/busy"), 2u);
}

}  // namespace
}  // namespace kzo::net
