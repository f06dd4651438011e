// Requests through the browser-imitating client with the engine's own redirects, against our test server:
// the hop limit, which redirects are followed, cookies between hops, the local-start rule, cancellation
// and the builder.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/http/request.hpp"
#include "engine/resolve/browser_request.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"

namespace kzo::engine {
namespace {

struct Outcome {
    std::expected<std::uint16_t, engine::DownloadFailure> status;
    std::string address;
    net::HeaderPairs carried;
    std::string body;
};

using kzo::testing::reply_with;

class BrowserRequest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
    }

    std::shared_ptr<net::BrowserLikeClient> client(std::shared_ptr<net::CookieJar> jar = nullptr,
                                                   net::BrowserClientSettings settings = {}) {
        auto made = std::make_shared<net::BrowserLikeClient>();
        made->user_agent = "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0";
        made->client = std::make_shared<net::BrowserImitatingClient>(
            rt_.executor(), net::browser_profile(net::BrowserKind::Firefox, made->user_agent),
            std::move(settings));
        made->cookie_jar = std::move(jar);
        return made;
    }

    Outcome send(std::shared_ptr<net::BrowserLikeClient> c, const std::string& address,
                 net::HeaderPairs headers = {}, platform::CancelToken cancel = {}, bool identity = false) {
        auto url = net::Url::parse(address);
        EXPECT_TRUE(url) << address;
        auto task = [](net::HeaderPairs h, net::Url u, std::shared_ptr<net::BrowserLikeClient> cl,
                       platform::CancelToken token, bool id) -> asio::awaitable<Outcome> {
            auto answer =
                co_await send_browser_like_request(std::move(h), std::move(u), std::move(cl), token, id);
            if (!answer) co_return Outcome{std::unexpected(answer.error()), {}, {}, {}};
            Outcome out{answer->status, answer->address.serialize(), answer->carried_headers, {}};
            for (;;) {
                auto piece = co_await next_body_chunk(*answer);
                if (!piece || piece->empty()) break;
                out.body += *piece;
            }
            co_return out;
        }(std::move(headers), *url, std::move(c), std::move(cancel), identity);
        auto outcome = rt_.run_on_this_thread(std::move(task));
        EXPECT_TRUE(outcome);
        return outcome
                   ? std::move(*outcome)
                   : Outcome{std::unexpected(engine::DownloadFailure(net::fail::Cancelled{})), {}, {}, {}};
    }

    // The value of a header in the last request the server received for... any path: the last head.
    std::optional<std::string> last_request_header(std::string_view name) const {
        const auto heads = server_->request_heads();
        if (heads.empty()) return std::nullopt;
        const std::string& head = heads.back();
        const std::string key = "\r\n" + std::string(name) + ": ";
        const auto at = head.find(key);
        if (at == std::string::npos) return std::nullopt;
        const auto end = head.find("\r\n", at + key.size());
        return head.substr(at + key.size(), end - at - key.size());
    }

    static platform::RuntimeOptions on_this_thread() {
        platform::RuntimeOptions options;
        options.threads = 0;
        return options;
    }

    platform::Runtime rt_{on_this_thread()};
    std::unique_ptr<testing::HttpTestServer> server_;
};

TEST_F(BrowserRequest, TwentyRedirectsAreFollowedAndTheTwentyFirstFails) {
    server_->route_redirect_chain("/c", 20, reply_with(200, {}, "done"));
    const Outcome ok = send(client(), server_->url("/c"));
    ASSERT_TRUE(ok.status) << engine::failure_log_text(ok.status.error());
    EXPECT_EQ(*ok.status, 200);
    EXPECT_EQ(ok.body, "done");
    EXPECT_EQ(ok.address, server_->url("/c/20"));
    EXPECT_EQ(server_->request_heads().size(), 21u);

    server_->route_redirect_chain("/d", 21, reply_with(200, {}, "never"));
    const Outcome loop = send(client(), server_->url("/d"));
    ASSERT_FALSE(loop.status);
    EXPECT_EQ(engine::failure_text(loop.status.error()), "cannot connect to the server (too many redirects)");
    EXPECT_FALSE(engine::is_retryable(loop.status.error()));
    EXPECT_EQ(server_->hits("/d/21"), 0u);
}

TEST_F(BrowserRequest, OnlyPrintableHttpRedirectsAreFollowedAndAlwaysAsGet) {
    server_->route("/target", reply_with(200, {}, "target"));
    struct Case {
        std::uint16_t status;
        std::string location;
        bool followed;
    };
    const Case cases[] = {
        {302, "/target", true},
        {307, "/target", true},
        {308, "/target", true},
        {304, "/target", true},
        {304, "", false},
        {300, "/target", true},
        {302, "/caf\xc3\xa9", false},  // raw UTF-8 in Location
        {302, "ftp://127.0.0.1/file", false},
        {302, "", false},
        {200, "/target", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = "/r" + std::to_string(++n);
        // A 304 has no body by its definition; one sent anyway would be read as the next answer.
        const std::string body = c.status == 304 ? "" : "here";
        server_->route(path, reply_with(c.status,
                                        c.location.empty() ? net::HeaderPairs{}
                                                           : net::HeaderPairs{{"Location", c.location}},
                                        body));
        const Outcome got = send(client(), server_->url(path));
        ASSERT_TRUE(got.status) << path << ": " << engine::failure_log_text(got.status.error());
        EXPECT_EQ(*got.status, c.followed ? 200 : c.status) << path << " " << c.location;
        EXPECT_EQ(got.address, c.followed ? server_->url("/target") : server_->url(path));
    }
    for (const auto& seen : server_->requests()) EXPECT_EQ(seen.method, "GET");
}

TEST_F(BrowserRequest, RedirectCookiesTravelToTheSameHostOnly) {
    const std::string port = std::to_string(server_->port());
    server_->route("/same", reply_with(302, {{"Set-Cookie", "hop=1; Path=/"}, {"Location", "/landing"}}));
    server_->route("/away", reply_with(302, {{"Set-Cookie", "hop=2; Path=/"},
                                             {"Location", "http://localhost:" + port + "/landing"}}));
    server_->route("/landing", reply_with(200, {}, "landed"));

    const Outcome same = send(client(), server_->url("/same"), {{"Cookie", "own=0"}});
    ASSERT_TRUE(same.status);
    EXPECT_EQ(last_request_header("Cookie"), "own=0; hop=1");
    EXPECT_EQ(net::header_value(same.carried, "Cookie"), "own=0; hop=1");

    // To another host neither the redirect's cookie nor the caller's own goes along.
    const Outcome away = send(client(), server_->url("/away"), {{"Cookie", "own=0"}});
    ASSERT_TRUE(away.status);
    EXPECT_EQ(away.address, "http://localhost:" + port + "/landing");
    EXPECT_EQ(last_request_header("Cookie"), std::nullopt);
    EXPECT_EQ(net::header_value(away.carried, "Cookie"), std::nullopt);
}

TEST_F(BrowserRequest, RedirectCookiesNeverLeaveHttpsForHttp) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/openssl", "openssl");
    auto cert = testing::DnsTestCertificate::make();
    ASSERT_TRUE(cert) << cert.error();
    const std::uint16_t tls_port = testing::free_loopback_port();
    const std::string plain = "http://127.0.0.1:" + std::to_string(server_->port());
    const std::string secure = "https://127.0.0.1:" + std::to_string(tls_port);
    testing::NginxOptions options;
    options.extra_http = "server { listen 127.0.0.1:" + std::to_string(tls_port) +
                         " ssl; ssl_protocols TLSv1.2 TLSv1.3; ssl_certificate " +
                         cert->certificate.string() + "; ssl_certificate_key " + cert->key.string() +
                         "; location = /down { add_header Set-Cookie \"down=1; Path=/\" always; return 302 " +
                         plain + "/landing; } location = /echo { return 200 \"cookie=$http_cookie\"; } }\n";
    auto nginx = testing::NginxServer::start(options);
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(testing::wait_for_port(tls_port, std::chrono::seconds(10)));
    server_->route("/landing", reply_with(200, {}, "landed"));
    server_->route("/up", reply_with(302, {{"Set-Cookie", "up=1; Path=/"}, {"Location", secure + "/echo"}}));
    net::BrowserClientSettings settings;
    settings.connection.ca_file = cert->ca.string();

    const Outcome down = send(client(nullptr, settings), secure + "/down");
    ASSERT_TRUE(down.status) << engine::failure_log_text(down.status.error());
    EXPECT_EQ(down.body, "landed");
    EXPECT_EQ(last_request_header("Cookie"), std::nullopt);

    const Outcome up = send(client(nullptr, settings), plain + "/up");
    ASSERT_TRUE(up.status) << engine::failure_log_text(up.status.error());
    EXPECT_EQ(up.body, "cookie=up=1");
}

TEST_F(BrowserRequest, ALoginInTheAddressGoesAsBasicAuthorisation) {
    server_->route("/auth", reply_with(200, {}, "in"));
    const Outcome got =
        send(client(), "http://fetcher:secret@127.0.0.1:" + std::to_string(server_->port()) + "/auth");
    ASSERT_TRUE(got.status);
    EXPECT_EQ(last_request_header("Authorization"), "Basic ZmV0Y2hlcjpzZWNyZXQ=");
}

TEST_F(BrowserRequest, TheJarKeepsCookiesOfEveryHopAndSendsThemOnce) {
    auto jar = std::make_shared<net::CookieJar>();
    server_->route("/j1", reply_with(302, {{"Set-Cookie", "first=1; Path=/"}, {"Location", "/j2"}}));
    server_->route("/j2", reply_with(302, {{"Set-Cookie", "second=2; Path=/"}, {"Location", "/j3"}}));
    server_->route("/j3", reply_with(200, {}, "ok"));
    const Outcome got = send(client(jar), server_->url("/j1"));
    ASSERT_TRUE(got.status);
    EXPECT_EQ(last_request_header("Cookie"), "first=1; second=2");
    EXPECT_EQ(net::jar_cookie_header(*jar, server_->url("/")), "first=1; second=2");
}

TEST_F(BrowserRequest, EveryHopCarriesTheClientsAgentAndIdentityWhenAsked) {
    server_->route("/plain", reply_with(200, {}, "plain"));
    const Outcome got = send(client(), server_->url("/plain"), {{"User-Agent", "caller"}}, {}, true);
    ASSERT_TRUE(got.status);
    EXPECT_EQ(last_request_header("User-Agent"),
              "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0");
    EXPECT_EQ(last_request_header("Accept-Encoding"), "identity");
}

TEST_F(BrowserRequest, AStartOnThisComputerMayNotLeaveIt) {
    auto c = client();
    net::BoundAdapter adapter;
    adapter.label = "eth-test";
    adapter.name = "eth-test";
    adapter.ipv4 = asio::ip::make_address_v4("192.0.2.10");
    c->binding = net::AdapterBinding::bound(adapter);
    c->local_start = true;
    const std::string port = std::to_string(server_->port());
    server_->route("/out", reply_with(302, {{"Location", "http://192.0.2.1:" + port + "/x"}}));
    server_->route("/home", reply_with(302, {{"Location", "http://LocalHost:" + port + "/x"}}));
    server_->route("/x", reply_with(200, {}, "x"));

    const Outcome out = send(c, server_->url("/out"));
    ASSERT_FALSE(out.status);
    EXPECT_EQ(out.status.error(),
              engine::DownloadFailure(net::fail::Adapter{net::AdapterError::unbound("eth-test")}));
    const Outcome home = send(c, server_->url("/home"));
    ASSERT_TRUE(home.status) << engine::failure_log_text(home.status.error());
    EXPECT_EQ(home.body, "x");
}

TEST_F(BrowserRequest, CancellingEndsAWaitForAnAnswer) {
    // A listener that never accepts: the connection is made by the system, the answer never comes.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);

    platform::CancelToken cancel;
    std::thread watcher([&] {
        pollfd waiting{listener, POLLIN, 0};
        ::poll(&waiting, 1, 30000);  // the request's connection is queued
        cancel.cancel();
    });
    const Outcome got =
        send(client(), "http://127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/", {}, cancel);
    watcher.join();
    ::close(listener);
    ASSERT_FALSE(got.status);
    EXPECT_EQ(got.status.error().kind(), FailureKind::Cancelled);

    // A token cancelled beforehand sends nothing.
    server_->route("/never", reply_with(200, {}, ""));
    EXPECT_FALSE(send(client(), server_->url("/never"), {}, cancel).status);
    EXPECT_EQ(server_->hits("/never"), 0u);
}

TEST_F(BrowserRequest, TheBuilderTakesTheAgentsBrowserAndDecidesTheLocalStart) {
    DownloadOptions options;
    const auto local = net::Url::parse("http://127.0.0.1:1/file");
    const auto remote = net::Url::parse("http://files.example/file");
    ASSERT_TRUE(local && remote);
    auto plain = browser_like_client(rt_.executor(), options, *local);
    ASSERT_TRUE(plain);
    EXPECT_FALSE((*plain)->local_start);                                     // no adapter chosen
    EXPECT_EQ((*plain)->client->profile().kind, net::BrowserKind::Firefox);  // the default agent's browser
    EXPECT_EQ((*plain)->user_agent, options.effective_user_agent());
    EXPECT_TRUE((*plain)->slots->marks.empty());

    net::BoundAdapter adapter;
    adapter.label = adapter.name = "eth-test";
    adapter.ipv4 = asio::ip::make_address_v4("192.0.2.10");
    options.connection.adapter = net::AdapterBinding::bound(adapter);
    set_user_agent(options,
                   "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/126.0.0.0 Safari/537.36");
    auto bound_local = browser_like_client(rt_.executor(), options, *local);
    ASSERT_TRUE(bound_local);
    EXPECT_TRUE((*bound_local)->local_start);
    EXPECT_EQ((*bound_local)->client->profile().kind, net::BrowserKind::Chrome);
    auto bound_remote = browser_like_client(rt_.executor(), options, *remote);
    ASSERT_TRUE(bound_remote);
    EXPECT_FALSE((*bound_remote)->local_start);
    options.connection.proxy = net::ManualProxy{"http://proxy.example:3128", std::nullopt, "", true, true};
    auto typed = browser_like_client(rt_.executor(), options, *local);
    ASSERT_TRUE(typed);
    EXPECT_FALSE((*typed)->local_start);  // a typed proxy carries the connections
}

}  // namespace
}  // namespace kzo::engine
