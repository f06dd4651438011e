// The transport against a server that cuts bodies off, stalls and answers ranges.

#include <gtest/gtest.h>

#include "engine/net/request.hpp"
#include "engine/net/transport.hpp"
#include "platform/runtime.hpp"
#include "testing/http_test_server.hpp"

// GCC 12 wrongly sees Asio's coroutine frame allocator and deallocator as a mismatched pair here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace kzo::net {
namespace {

using namespace std::chrono_literals;

// The outcome of one exchange. On failure the answer holds the error and the body is empty, even
// if part of it had arrived.
struct Got {
    std::expected<TransportAnswer, DownloadError> answer;
    std::string body;
};

// Runs one whole exchange and returns when it is over, so the tests can be written without
// coroutines. Each call has its own runtime and transport, and nothing carries over between two
// calls but the server's state.
Got fetch(TransportRequest request) {
    platform::RuntimeOptions options;
    options.threads = 0;
    platform::Runtime rt(options);
    // Declared after the runtime and so destroyed before it, while the executor it was given still
    // exists.
    Transport transport(rt.executor());
    // Captures nothing on purpose: the lambda object is gone after this statement, but parameters
    // live in the coroutine's frame. The transport goes by reference, which holds because this
    // function waits for the task to end.
    auto task = [](Transport& t, TransportRequest r) -> asio::awaitable<Got> {
        auto exchange = co_await t.open(std::move(r));
        if (!exchange) co_return Got{std::unexpected(exchange.error()), {}};
        // The argument is 16,777,216, far above the 100,000 bytes of the largest body here.
        auto body = co_await (*exchange)->read_all(1 << 24);
        // A failure while reading replaces an answer that had already begun well, which is why the
        // tests for cut and stalled bodies find an error and no status.
        if (!body) co_return Got{std::unexpected(body.error()), {}};
        co_return Got{(*exchange)->answer(), std::move(*body)};
    }(transport, std::move(request));
    // Two layers of failure: the outer result holds an exception that escaped the task, while the
    // transport's own errors travel inside Got.
    auto outcome = rt.run_on_this_thread(std::move(task));
    if (!outcome) {
        ADD_FAILURE() << platform::describe_exception(outcome.error());
        return Got{std::unexpected(DownloadError(fail::Cancelled{})), {}};
    }
    return std::move(*outcome);
}

class TransportFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = testing::HttpTestServer::start();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use server_
        // without checking it.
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
    // The server drops the connection after 1000 of the 100000 bytes.
    reply.drop_after = 1000;
    server_->route("/cut", reply);
    const Got got = fetch(get("/cut"));
    ASSERT_FALSE(got.answer);
    const auto* http = got.answer.error().get<fail::Http>();
    ASSERT_NE(http, nullptr) << fmt_download_error(got.answer.error());
    EXPECT_EQ(http->error->error_class, HttpErrorClass::Body);
    EXPECT_TRUE(is_retryable(got.answer.error()));
    EXPECT_TRUE(fmt_download_error(got.answer.error()).starts_with("the connection was lost while receiving data"));
}

TEST_F(TransportFaults, ABodyThatStallsTimesOut) {
    testing::TestReply reply;
    reply.body = std::string(100000, 'x');
    reply.stall_after = 1000;
    server_->route("/stall", reply);
    TransportRequest request = get("/stall");
    // Short, so the test doesn't wait long: the server goes quiet after 1000 bytes and sends no
    // more.
    request.stall_timeout = 1s;
    const Got got = fetch(request);
    ASSERT_FALSE(got.answer);
    const auto* http = got.answer.error().get<fail::Http>();
    ASSERT_NE(http, nullptr) << fmt_download_error(got.answer.error());
    EXPECT_EQ(http->error->error_class, HttpErrorClass::TimedOut);
}

TEST_F(TransportFaults, ARangeAnswerReadsBackThroughContentRange) {
    testing::TestReply reply;
    reply.body = "0123456789";
    reply.ranges = true;
    server_->route("/file", reply);
    // Both ends of a range count, so 2-5 asks for four bytes, "2345".
    const Got got = fetch(get("/file", {{"Range", "bytes=2-5"}}));
    ASSERT_TRUE(got.answer) << fmt_download_error(got.answer.error());
    EXPECT_EQ(got.answer->status, 206);
    EXPECT_EQ(got.body, "2345");
    EXPECT_EQ(parse_content_range(got.answer->headers), (ContentRange{2, 5, 10}));
    // The total is the 10 from Content-Range, not the 4 bytes received.
    EXPECT_EQ(answer_total_size(got.answer->status, got.answer->headers, 4), 10u);
    // The request went out with the caller's header, and without following anything.
    ASSERT_EQ(server_->request_heads().size(), 1u);
    EXPECT_NE(server_->request_heads()[0].find("Range: bytes=2-5\r\n"), std::string::npos);
}

TEST_F(TransportFaults, ThrottlingAnswersComeBackWithTheirRetryAfter) {
    testing::TestReply busy;
    busy.status = 429;
    busy.headers = {{"Retry-After", "7"}};
    // The first request gets the 429, the second the 200. The transport hands the 429 back as an
    // answer and doesn't ask again itself, so two fetches make exactly two hits.
    server_->route_sequence("/busy", {busy, testing::TestReply{200, {}, "done", false, {}, {}}});
    const Got first = fetch(get("/busy"));
    ASSERT_TRUE(first.answer);
    EXPECT_EQ(first.answer->status, 429);
    EXPECT_EQ(header_value(first.answer->headers, "retry-after"), "7");
    const Got second = fetch(get("/busy"));
    ASSERT_TRUE(second.answer);
    EXPECT_EQ(second.body, "done");
    EXPECT_EQ(server_->hits("/busy"), 2u);
}

}  // namespace
}  // namespace kzo::net
