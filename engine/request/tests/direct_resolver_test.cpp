// The first request end to end: send_request over the transport against nginx and a closed port.

#include "engine/request/direct_resolver.hpp"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <fstream>

#include "engine/failure/failure_texts.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::engine {
namespace {

using namespace std::chrono_literals;

// The body is read out while the runtime still lives, so an Outcome can be checked after `send`
// has torn down everything it ran on.
struct Outcome {
    std::expected<SentRequest, DownloadFailure> sent;
    std::string body;
};

// Builds a new runtime and transport for each call, so two calls share only what the caller passes
// in: `running`, and whatever the copied options point to, such as a cookie jar.
Outcome send(const std::string& address, net::RequestOptions options, RunningRequest& running) {
    platform::RuntimeOptions runtime_options;
    runtime_options.threads = 0;
    platform::Runtime rt(runtime_options);
    net::Transport transport(rt.executor());
    // The lambda captures nothing, since a coroutine's captures die with the lambda object.
    // Address and options are moved into the coroutine as parameters; the transport and `running`
    // go in by reference and outlive the run.
    auto task = [](net::Transport& t, std::string a, net::RequestOptions o,
                   RunningRequest& r) -> asio::awaitable<Outcome> {
        // Named first: GCC 12 destroys a temporary written inside a co_await expression twice.
        Resolver resolver = direct_resolver(t, {});
        auto sending = send_request(std::move(resolver), std::move(a), {}, std::move(o), r, {}, false);
        auto sent = co_await std::move(sending);
        Outcome out{std::move(sent), {}};
        if (out.sent && out.sent->resolved.body) {
            // A failed read leaves `body` empty, so it shows up as a mismatch in the caller's body
            // check and not as an error of its own.
            auto body = co_await out.sent->resolved.body->read_all(1 << 20);
            if (body) out.body = std::move(*body);
            out.sent->resolved.body.reset();  // an exchange must not outlive its runtime
        }
        co_return out;
    }(transport, address, std::move(options), running);
    auto result = rt.run_on_this_thread(std::move(task));
    // Reached only when an exception left the task. The test is marked as failed here, and the
    // Cancelled value merely gives the caller something to inspect.
    if (!result) {
        ADD_FAILURE() << platform::describe_exception(result.error());
        return Outcome{std::unexpected(DownloadFailure(net::fail::Cancelled{})), {}};
    }
    return std::move(*result);
}

class DirectRequest : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        testing::NginxOptions options;
        // nginx puts the request's Cookie header into $http_cookie; the brackets make a request
        // without cookies visible as "[]".
        options.extra_locations =
            "location = /set { add_header Set-Cookie \"k=v; Path=/\"; return 200 \"ok\"; }\n"
            "location = /echo { return 200 \"[$http_cookie]\"; }\n";
        auto server = testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        // The temporary stream closes at the end of the statement, so all 6 bytes, newline
        // included, are on disk before a test asks for them.
        std::ofstream(server_->root() / "small.txt", std::ios::binary) << "hello\n";
    }
    std::optional<testing::NginxServer> server_;
};

TEST_F(DirectRequest, DeliversTheAnswerWithItsExactLength) {
    RunningRequest running;
    const Outcome out = send(server_->url("/small.txt"), {}, running);
    ASSERT_TRUE(out.sent) << failure_log_text(out.sent.error());
    EXPECT_EQ(out.sent->resolved.status, 200);
    EXPECT_EQ(out.sent->resolved.exact_body_length, 6u);
    EXPECT_EQ(out.body, "hello\n");
    EXPECT_TRUE(running.log.empty());
}

// The browser announced 1048576 bytes and the answer has 6, which is under kTinyAnswerBytes, so it
// is refused even though the status is 200.
TEST_F(DirectRequest, RefusesATinyAnswerForALargeBrowserFile) {
    RunningRequest running;
    net::RequestOptions options;
    options.browser_size = 1 << 20;
    const Outcome out = send(server_->url("/small.txt"), options, running);
    ASSERT_FALSE(out.sent);
    EXPECT_EQ(out.sent.error(), DownloadFailure(engine::fail::NotTheFile{1 << 20, 6}));
}

// Each `send` gets a copy of the options, but the copied shared pointer leads to the same jar.
// That is how the cookie from /set reaches /echo over a different transport.
TEST_F(DirectRequest, CarriesTheCookieJar) {
    RunningRequest running;
    net::RequestOptions options;
    options.cookie_jar = std::make_shared<net::CookieJar>();
    ASSERT_TRUE(send(server_->url("/set"), options, running).sent);
    const Outcome echo = send(server_->url("/echo"), options, running);
    ASSERT_TRUE(echo.sent);
    EXPECT_EQ(echo.body, "[k=v]");
}

TEST(DirectRequestRetry, RetriesAClosedPortThenReportsTheConnectFailure) {
    std::uint16_t port = 0;
    {
        asio::io_context io;
        // Port 0 lets the system pick a free port. The acceptor closes with this block, so nothing
        // listens there when the request connects.
        asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }
    RunningRequest running;
    net::RequestOptions options;
    options.retry_limit = 2;
    options.retry_base = 1ms;
    const Outcome out = send("http://127.0.0.1:" + std::to_string(port) + "/f", options, running);
    ASSERT_FALSE(out.sent);
    EXPECT_EQ(failure_log_text(out.sent.error()), "cannot connect to the server (Connection refused)");
    // A limit of 2 allows three attempts. Only the two failures followed by a retry are logged;
    // the third is returned.
    ASSERT_EQ(running.log.size(), 2u);
    EXPECT_EQ(running.log[1].text,
              "Connection 1: cannot connect to the server (Connection refused); retrying");
    EXPECT_EQ(running.log[1].number, 2u);
}

}  // namespace
}  // namespace kzo::engine
