// Following redirects against a real server on loopback: the hop limit, methods and bodies per status,
// which Locations are followed, what travels to the next hop, and the server facts of the final answer.

#include "engine/resolve/resolve_link.hpp"

#include <gtest/gtest.h>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/request/send_request.hpp"
#include "engine/resolve/answer.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"

namespace kzo::engine {
namespace {

using testing::head_header;
using testing::TestReply;

using kzo::testing::reply_with;

// Location is added after the fields in more, so a test can put Set-Cookie or Server fields on the
// same redirect.
TestReply redirect(std::uint16_t status, std::string location, net::HeaderPairs more = {}) {
    more.emplace_back("Location", std::move(location));
    return reply_with(status, std::move(more));
}

// For a head without a line end, find gives npos and substr returns the whole text.
std::string request_line(const std::string& head) {
    return head.substr(0, head.find("\r\n"));
}

// What one resolution leaves for the checks. The client shares server and fills it while it works,
// so the facts can still be read after the client is gone.
struct Outcome {
    engine::ResolveResult result;
    std::string body;
    std::shared_ptr<net::ServerInfo> server = std::make_shared<net::ServerInfo>();

    std::string failure() const { return result ? std::string() : engine::failure_log_text(result.error()); }
};

// Each test starts with a fresh server. Tests that loop over cases also replace server_ in every
// round, so that routes, hit counts and recorded heads of one case can't show up in the next.
class ResolveLink : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
    }

    net::Resolution at(std::string_view path, net::HeaderPairs headers = {}) const {
        net::Resolution resolution;
        resolution.address = server_->url(path);
        resolution.headers = std::move(headers);
        return resolution;
    }

    // An address on another host name that reaches the same server.
    std::string other_host(std::string_view path) const {
        // Works only with the settings of with_other_host, which pin files.test to 127.0.0.1. Name
        // and server are then independent: the same server sees the request, but the redirect has
        // left the host.
        return "http://files.test:" + std::to_string(server_->port()) + std::string(path);
    }

    ClientSettings with_other_host() const {
        ClientSettings settings;
        settings.connection.fixed_addresses = {{"files.test", {asio::ip::make_address("127.0.0.1")}}};
        return settings;
    }

    // Runs one resolution to its end on the calling thread, with a runtime and a client made for
    // this call. A failed download lands in out.result for the test to judge and is no test
    // failure here.
    Outcome resolve(net::Resolution resolution, ClientSettings settings = {}) const {
        platform::RuntimeOptions options;
        options.threads = 0;
        platform::Runtime rt(options);
        Outcome out;
        DownloadClient client(rt.executor(), std::move(settings), out.server);
        // The lambda captures nothing and gets everything as parameters. Parameters live in the
        // coroutine's frame, while captures would die with the temporary lambda before the
        // coroutine is resumed. The client and out are taken by reference, which holds because
        // both outlive the run below.
        auto task = [](DownloadClient& c, net::Resolution r, Outcome& o) -> asio::awaitable<void> {
            auto resolving = resolve_link(c, std::move(r));
            o.result = co_await std::move(resolving);
            if (o.result && o.result->body) {
                auto reading = o.result->body->read_all(1 << 20);
                auto body = co_await std::move(reading);
                // A body that can't be read leaves o.body empty without any failure here, so a
                // test that cares has to compare the text.
                if (body) o.body = std::move(*body);
                // The body is released while the client and the runtime still exist, because the
                // Outcome is returned and outlives both of them.
                o.result->body.reset();
            }
        }(client, std::move(resolution), out);
        auto finished = rt.run_on_this_thread(std::move(task));
        // This error is an exception that left the task, not a download's failure, so it always
        // fails the test.
        if (!finished) ADD_FAILURE() << platform::describe_exception(finished.error());
        return out;
    }

    std::vector<std::string> heads() const { return server_->request_heads(); }

    std::unique_ptr<testing::HttpTestServer> server_;
};

TEST_F(ResolveLink, FollowsAChainOfRedirectsToTheFile) {
    server_->route_redirect_chain("/c", 3, reply_with(200, {}, "the file"));
    const Outcome got = resolve(at("/c"));
    ASSERT_TRUE(got.result) << got.failure();
    EXPECT_EQ(got.result->status, 200);
    // Three redirects lead from /c over /c/1 and /c/2 to /c/3. The final address is that of the
    // last request, not of the first.
    EXPECT_EQ(got.result->final_address, server_->url("/c/3"));
    // "the file" has 8 bytes, and the length is known exactly from the answer.
    EXPECT_EQ(got.result->exact_body_length, 8U);
    EXPECT_EQ(got.body, "the file");
    // One hit for each address shows that the resolution itself supplies the body and that the
    // file isn't asked for a second time.
    for (const char* path : {"/c", "/c/1", "/c/2", "/c/3"}) EXPECT_EQ(server_->hits(path), 1U) << path;
}

TEST_F(ResolveLink, TwentyRedirectsAreFollowedAndTheTwentyFirstFails) {
    server_->route_redirect_chain("/twenty", 20, reply_with(200, {}, "ok"));
    const Outcome twenty = resolve(at("/twenty"));
    ASSERT_TRUE(twenty.result) << twenty.failure();
    EXPECT_EQ(twenty.result->final_address, server_->url("/twenty/20"));
    EXPECT_EQ(twenty.body, "ok");

    server_->route_redirect_chain("/more", 21, reply_with(200, {}, "ok"));
    const Outcome more = resolve(at("/more"));
    ASSERT_FALSE(more.result);
    // The failure carries only the redirect class and an empty detail, so nothing of the last
    // answer's status gets into it.
    EXPECT_EQ(more.result.error(), engine::DownloadFailure::http({net::HttpErrorClass::Redirect, {}}));
    // This pins down where the chain stops: /more/20 is requested as the 20th redirect's target,
    // its answer is the 21st redirect, and /more/21 is never asked for.
    EXPECT_EQ(server_->hits("/more/20"), 1U);
    EXPECT_EQ(server_->hits("/more/21"), 0U);
}

TEST_F(ResolveLink, ALoopEndsAsTooManyRedirects) {
    server_->route("/a", redirect(302, "/b"));
    server_->route("/b", redirect(301, server_->url("/a")));
    const Outcome got = resolve(at("/a"));
    ASSERT_FALSE(got.result);
    EXPECT_EQ(got.result.error(), engine::DownloadFailure::http({net::HttpErrorClass::Redirect, {}}));
    // The first request and 20 followed redirects make 21 requests, so /a is hit 11 times and /b
    // 10 times. Visiting an address again isn't an error in itself; only the count ends the loop.
    EXPECT_EQ(server_->hits("/a") + server_->hits("/b"), 21U);
    EXPECT_EQ(engine::failure_log_text(got.result.error()), "too many redirects");
    EXPECT_EQ(engine::failure_text(got.result.error()), "too many redirects");

    // An empty Location names the address itself.
    server_->route("/self", redirect(304, ""));
    const Outcome self = resolve(at("/self"));
    EXPECT_EQ(self.failure(), "too many redirects");
    EXPECT_EQ(server_->hits("/self"), 21U);
}

// Any 3xx with a fit Location is followed, 304 and 300 too; a space is sent encoded, a tab left out.
TEST_F(ResolveLink, EveryRedirectStatusWithAFitLocationIsFollowed) {
    struct Case {
        std::uint16_t status;
        const char* location;
        const char* lands;
    };
    // The last two rows change the Location on its way: the space becomes %20, and without the tab
    // "/tar" and "get" join to "/target". The rows with 305 and 399 show that the rule goes by the
    // 3xx range, not by a list of known statuses.
    const std::vector<Case> cases = {
        {300, "/target", "/target"},   {301, "/target", "/target"},
        {302, "/target", "/target"},   {303, "/target", "/target"},
        {304, "/target", "/target"},   {305, "/target", "/target"},
        {307, "/target", "/target"},   {308, "/target", "/target"},
        {399, "/target", "/target"},   {302, "/target here", "/target%20here"},
        {302, "/tar\tget", "/target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " to " + c.location);
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
        server_->route("/start", redirect(c.status, c.location));
        // The route uses the address as it should arrive. A Location encoded in some other way
        // would miss it and the body would not be "followed".
        server_->route(c.lands, reply_with(200, {}, "followed"));
        const Outcome got = resolve(at("/start"));
        ASSERT_TRUE(got.result) << got.failure();
        EXPECT_EQ(got.result->status, 200);
        EXPECT_EQ(got.body, "followed");
        EXPECT_EQ(got.result->final_address, server_->url(c.lands));
    }
}

// Of the statuses tried, only 307 and 308 repeat the POST with its body; after 300, 301, 302, 303
// and 304 the next request is a GET. A request that began as a GET stays one.
TEST_F(ResolveLink, TheStatusDecidesWhetherAPostStaysAPost) {
    struct Case {
        std::uint16_t status;
        bool post;
        bool keeps_post;
    };
    const std::vector<Case> cases = {
        {303, true, false},  {301, true, false},  {302, true, false},  {307, true, true},  {308, true, true},
        {303, false, false}, {307, false, false}, {301, false, false}, {304, true, false}, {300, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.post ? " after a POST" : " after a GET"));
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
        server_->route("/form", redirect(c.status, "/done"));
        server_->route("/done", reply_with(200, {}, "done"));
        net::Resolution resolution = at("/form", {{"Content-Type", "application/x-www-form-urlencoded"}});
        // Setting a body is what makes the request a POST. Without it the same resolution goes out
        // as a GET, still with its Content-Type header.
        if (c.post) resolution.body = "name=kzo&x=1";
        const Outcome got = resolve(std::move(resolution));
        ASSERT_TRUE(got.result) << got.failure();
        EXPECT_EQ(got.body, "done");
        const auto seen = heads();
        ASSERT_EQ(seen.size(), 2U);
        // Five characters are enough to tell the methods apart: "POST " with its space, or "GET /"
        // with the first character of the path.
        EXPECT_EQ(request_line(seen[0]).substr(0, 5), c.post ? "POST " : "GET /");
        // "name=kzo&x=1" is 12 bytes long. A GET must not name a length at all, not even zero.
        EXPECT_EQ(head_header(seen[0], "Content-Length"),
                  c.post ? std::optional<std::string>("12") : std::nullopt);
        EXPECT_EQ(request_line(seen[1]).substr(0, 5), c.keeps_post ? "POST " : "GET /");
        EXPECT_EQ(head_header(seen[1], "Content-Length"),
                  c.keeps_post ? std::optional<std::string>("12") : std::nullopt);
        // The body's type goes with the body; without a body the header would describe nothing.
        if (c.post) {
            EXPECT_EQ(head_header(seen[1], "Content-Type").has_value(), c.keeps_post);
            // The result's request_headers have to agree with what the last hop really sent, so
            // they are checked beside the recorded head.
            EXPECT_EQ(net::header_value(got.result->request_headers, "Content-Type").has_value(),
                      c.keeps_post);
        }
    }
}

TEST_F(ResolveLink, ARelativeLocationReadsAgainstTheCurrentAddress) {
    struct Case {
        const char* location;
        const char* lands;
    };
    // The base is /dir/sub/start, so "file.bin" replaces only the last segment and gives
    // /dir/sub/file.bin, while "../up.bin" also drops sub and gives /dir/up.bin.
    const std::vector<Case> cases = {
        {"/abs/file.bin", "/abs/file.bin"},
        {"file.bin", "/dir/sub/file.bin"},
        {"../up.bin?v=2", "/dir/up.bin"},
        {"./sibling.bin", "/dir/sub/sibling.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
        server_->route("/dir/sub/start", reply_with(302, {{"Location", c.location}}));
        server_->route(c.lands, reply_with(200, {}, "landed"));
        const Outcome got = resolve(at("/dir/sub/start"));
        ASSERT_TRUE(got.result) << got.failure();
        EXPECT_EQ(got.result->status, 200);
        EXPECT_EQ(got.body, "landed");
        // lands is only the path to route and count. The address may also hold a query, as
        // "../up.bin?v=2" does, so the full expectation is joined here: it ends in
        // /dir/up.bin?v=2.
        const auto expected = net::Url::join(*net::Url::parse(server_->url("/dir/sub/start")), c.location);
        ASSERT_TRUE(expected);
        EXPECT_EQ(got.result->final_address, expected->serialize());
        EXPECT_EQ(server_->hits(c.lands), 1U);
    }
}

TEST_F(ResolveLink, AnUnfitLocationIsNotFollowedAndTheRedirectComesBack) {
    struct Case {
        const char* name;
        std::optional<std::string> location;
        std::uint16_t status = 302;
    };
    // The explicit length 8 covers the seven characters of "/target" and the control byte after
    // them. The next row's bytes are above ASCII and not percent-encoded; unlike a space, they
    // aren't encoded on the way but make the Location unfit.
    const std::vector<Case> cases = {
        {"a control byte", std::string("/target\x01", 8)},
        {"raw UTF-8", "/caf\xc3\xa9"},
        {"an ftp address", "ftp://127.0.0.1/target"},
        {"no address at all", "http://"},
        {"no Location", std::nullopt},
        {"a 304 without one", std::nullopt, 304},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
        server_->route("/start", reply_with(c.status,
                                            c.location ? net::HeaderPairs{{"Location", *c.location}}
                                                       : net::HeaderPairs{},
                                            "moved"));
        server_->route("/target", reply_with(200, {}, "followed"));
        const Outcome got = resolve(at("/start"));
        ASSERT_TRUE(got.result) << got.failure();
        EXPECT_EQ(got.result->status, c.status);
        // The address stays that of the redirect itself, since no further hop was made.
        EXPECT_EQ(got.result->final_address, server_->url("/start"));
        // A single request proves that the Location was left alone. /target has a route with
        // status 200, so a follow-up to it would show here and in the status.
        EXPECT_EQ(server_->requests().size(), 1U);
        const auto url = net::Url::parse(got.result->final_address);
        ASSERT_TRUE(url);
        // resolve_link itself reports no failure for such a redirect. classify_answer turns the
        // answer into one afterwards, and it keeps the number, so the last case ends as status 304
        // and the others as 302.
        EXPECT_EQ(classify_answer(got.result->status, got.result->headers, *url, false, {}),
                  engine::DownloadFailure(net::fail::Status{c.status}));
    }
}

// The three private headers go on only while host name and port stay the same. /away changes the
// name but not the port, and /port goes to a second server on another port, so each half of the
// rule has its own hop. Referer says nothing secret here and goes along everywhere.
TEST_F(ResolveLink, SignInsAndCookiesStayOnTheSameHostOnly) {
    const net::HeaderPairs sensitive = {{"Cookie", "session=1"},
                                        {"Authorization", "Basic dXNlcjpwYXNz"},
                                        {"Proxy-Authorization", "Basic cHJveHk6cGFzcw=="},
                                        {"Referer", "http://example.test/"}};
    server_->route("/same", redirect(302, "/same-next"));
    server_->route("/same-next", reply_with(200, {}, "ok"));
    server_->route("/away", redirect(302, other_host("/away-next")));
    server_->route("/away-next", reply_with(200, {}, "ok"));
    auto other_port = testing::HttpTestServer::start();
    ASSERT_TRUE(other_port) << other_port.error();
    (*other_port)->route("/port-next", reply_with(200, {}, "ok"));
    server_->route("/port", redirect(302, (*other_port)->url("/port-next")));

    const Outcome same = resolve(at("/same", sensitive));
    ASSERT_TRUE(same.result) << same.failure();
    // Only this resolution needs the pinned address, since only its redirect names files.test.
    const Outcome away = resolve(at("/away", sensitive), with_other_host());
    ASSERT_TRUE(away.result) << away.failure();
    EXPECT_EQ(away.result->final_address, other_host("/away-next"));
    const Outcome port = resolve(at("/port", sensitive));
    ASSERT_TRUE(port.result) << port.failure();

    const auto seen = heads();
    // Requests in the order they arrived: /same, /same-next, /away, /away-next, /port. The target
    // of /port is recorded by the other server, so it is missing from this list and read from
    // there.
    ASSERT_EQ(seen.size(), 5U);  // the last one is /port's
    const std::string& same_next = seen[1];
    const std::string& away_next = seen[3];
    const std::string port_next = (*other_port)->request_heads().at(0);
    for (const char* name : {"Cookie", "Authorization", "Proxy-Authorization"}) {
        EXPECT_EQ(head_header(seen[0], name), net::header_value(sensitive, name)) << name;
        EXPECT_EQ(head_header(same_next, name), net::header_value(sensitive, name)) << name;
        EXPECT_FALSE(head_header(away_next, name)) << name;
        EXPECT_FALSE(head_header(port_next, name)) << name;
    }
    for (const auto* head : {&same_next, &away_next, &port_next}) {
        EXPECT_EQ(head_header(*head, "Referer"), "http://example.test/");
    }
    // Host is made anew from the redirect's target. This also proves that the hop went out under
    // the other name, although the same server answered it.
    EXPECT_EQ(head_header(away_next, "Host"), "files.test:" + std::to_string(server_->port()));
    // request_headers shows what remained after the last hop, so a later request made from it
    // would not bring the sign-in back to the host that wasn't meant to get it.
    EXPECT_FALSE(net::header_value(away.result->request_headers, "Authorization"));
    EXPECT_EQ(net::header_value(same.result->request_headers, "Authorization"), "Basic dXNlcjpwYXNz");
}

// Without a jar the cookies live in the Cookie header alone. Each Set-Cookie adds its name and
// value behind what is there and loses its attributes, so "own=1" becomes "own=1; sid=abc;
// lang=en". A change of host ends that.
TEST_F(ResolveLink, WithoutAJarTheRedirectsCookiesTravelOnTheSameHost) {
    server_->route(
        "/login",
        redirect(302, "/file", {{"Set-Cookie", "sid=abc; Path=/; HttpOnly"}, {"Set-Cookie", "lang=en"}}));
    server_->route("/file", reply_with(200, {}, "ok"));
    server_->route("/leave", redirect(302, other_host("/file"), {{"Set-Cookie", "sid=abc"}}));

    const Outcome same = resolve(at("/login", {{"Cookie", "own=1"}}));
    ASSERT_TRUE(same.result) << same.failure();
    const Outcome away = resolve(at("/leave"), with_other_host());
    ASSERT_TRUE(away.result) << away.failure();

    const auto seen = heads();
    // The order is /login, /file, /leave, /file, and the last of them went to files.test.
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(head_header(seen[0], "Cookie"), "own=1");
    EXPECT_EQ(head_header(seen[1], "Cookie"), "own=1; sid=abc; lang=en");
    EXPECT_EQ(net::header_value(same.result->request_headers, "Cookie"), "own=1; sid=abc; lang=en");
    EXPECT_FALSE(head_header(seen[3], "Cookie"));
}

// With a jar the header is worked out anew for each address instead of being carried on. That is
// why the path of a cookie counts here, and why cookies stay in the jar even when a hop doesn't
// send them.
TEST_F(ResolveLink, WithAJarTheJarDecidesTheCookiesOfEveryHop) {
    server_->route(
        "/login", redirect(302, "/files/a",
                           {{"Set-Cookie", "sid=abc; Path=/"}, {"Set-Cookie", "scoped=1; Path=/elsewhere"}}));
    server_->route("/files/a", redirect(302, other_host("/files/b")));
    server_->route("/files/b", reply_with(200, {}, "ok"));

    auto jar = std::make_shared<net::CookieJar>();
    net::Resolution resolution = at("/login", {{"Cookie", "own=1"}});
    // The test keeps its own share of the jar, because the resolution is moved away and the jar is
    // looked into afterwards.
    resolution.cookie_jar = jar;
    const Outcome got = resolve(std::move(resolution), with_other_host());
    ASSERT_TRUE(got.result) << got.failure();
    EXPECT_EQ(got.body, "ok");

    const auto seen = heads();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(head_header(seen[0], "Cookie"), "own=1");
    // The jar's cookies for /files/a: not the one scoped to another path, which header carrying would send.
    const auto second = head_header(seen[1], "Cookie");
    ASSERT_TRUE(second);
    // The cookies are searched for one by one, so the test doesn't depend on the order in which
    // the jar writes them.
    EXPECT_NE(second->find("sid=abc"), std::string::npos);
    EXPECT_NE(second->find("own=1"), std::string::npos);
    EXPECT_EQ(second->find("scoped"), std::string::npos);
    // Another host: the jar holds nothing for it.
    EXPECT_FALSE(head_header(seen[2], "Cookie"));

    std::vector<std::string> names;
    for (const auto& cookie : jar->cookies()) names.push_back(cookie.name);
    // Sorted because only the set of names matters. "own" is among them since the request's own
    // Cookie header was taken into the jar, and "scoped" since it was stored though no hop sent
    // it.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"own", "scoped", "sid"}));
}

// The redirect and the file carry the marks of two different CDNs. Facts kept from the first
// answer, or mixed from both, would give another name than the one expected here.
TEST_F(ResolveLink, TheFinalAnswerGivesTheServerFacts) {
    server_->route("/start", redirect(302, "/file", {{"Server", "cloudflare"}, {"cf-ray", "1-FRA"}}));
    server_->route("/file", reply_with(200, {{"X-Served-By", "cache-fra-1"}}, "ok"));
    const Outcome got = resolve(at("/start"));
    ASSERT_TRUE(got.result) << got.failure();
    const net::ServerDetails details = got.server->summary();
    EXPECT_EQ(details.cdn, "Fastly");
    EXPECT_EQ(details.ip, asio::ip::make_address("127.0.0.1"));
    // The time comes from a real connection on loopback, so its size can't be foretold; it only
    // has to exist and be above zero.
    ASSERT_TRUE(details.rtt);
    EXPECT_GT(details.rtt->count(), 0);
    EXPECT_FALSE(got.server->https());
    EXPECT_FALSE(details.proxied);
}

TEST_F(ResolveLink, AFailedConnectRecordsNoConnectTime) {
    // The port is read while the server still exists. Afterwards at() can't be used, since it goes
    // through server_, so the address is put together by hand.
    const std::uint16_t port = server_->port();
    server_->stop();
    server_.reset();
    net::Resolution resolution;
    resolution.address = "http://127.0.0.1:" + std::to_string(port) + "/gone";
    const Outcome got = resolve(std::move(resolution));
    ASSERT_FALSE(got.result);
    // Facts are recorded only for a connection that was made. The failed attempt leaves the time
    // and the peer unset rather than zero.
    EXPECT_FALSE(got.server->fastest_connect());
    EXPECT_FALSE(got.server->peer());
}

// An https server (nginx with a test authority) beside the plain one, to step between the schemes.
class ResolveLinkTls : public ResolveLink {
  protected:
    void SetUp() override {
        // The plain server has to run first, because nginx's /to-http location below is written
        // with its address.
        ResolveLink::SetUp();
        KZO_SKIP_WITHOUT_NGINX();
        KZO_SKIP_IF_MISSING("/usr/bin/openssl", "openssl");
        auto certificate = testing::DnsTestCertificate::make("files.test");
        ASSERT_TRUE(certificate) << certificate.error();
        certificate_.emplace(std::move(*certificate));
        tls_port_ = testing::free_loopback_port();
        testing::NginxOptions options;
        // In nginx, $http_cookie and $http_authorization hold the request's headers and are empty
        // when these are missing, so the body of /echo shows what arrived. add_header also applies
        // to a 302, so /to-http both sets a cookie and redirects.
        options.extra_http =
            "server { listen 127.0.0.1:" + std::to_string(tls_port_) + " ssl; ssl_certificate " +
            certificate_->certificate.string() + "; ssl_certificate_key " + certificate_->key.string() +
            ";\n" + "  location = /to-http { add_header Set-Cookie \"sid=abc\"; return 302 " +
            server_->url("/landed") +
            "; }\n"
            "  location = /echo { return 200 \"cookie=$http_cookie auth=$http_authorization\"; }\n}\n";
        auto nginx = testing::NginxServer::start(options);
        ASSERT_TRUE(nginx) << nginx.error();
        nginx_.emplace(std::move(*nginx));
        // The tests connect at once, so the setup waits until the additional port accepts
        // connections, for 10 seconds at most.
        ASSERT_TRUE(testing::wait_for_port(tls_port_, std::chrono::seconds(10)));
        server_->route("/landed", reply_with(200, {}, "landed"));
    }

    std::string tls_url(std::string_view path) const {
        return "https://127.0.0.1:" + std::to_string(tls_port_) + std::string(path);
    }

    // The server's certificate comes from an authority made for the test, so the client is given
    // that authority's file.
    ClientSettings trusting() const {
        ClientSettings settings;
        settings.connection.ca_file = (certificate_->folder.path() / "ca.pem").string();
        return settings;
    }

    std::optional<testing::DnsTestCertificate> certificate_;
    std::optional<testing::NginxServer> nginx_;
    std::uint16_t tls_port_ = 0;
};

TEST_F(ResolveLinkTls, LeavingHttpsCarriesNoCookiesOfTheRedirect) {
    net::Resolution resolution;
    resolution.address = tls_url("/to-http");
    resolution.headers = {{"Authorization", "Basic dXNlcjpwYXNz"}};
    const Outcome got = resolve(std::move(resolution), trusting());
    ASSERT_TRUE(got.result) << got.failure();
    EXPECT_EQ(got.result->final_address, server_->url("/landed"));
    EXPECT_EQ(got.body, "landed");
    // nginx answered /to-http, so the plain server has recorded just one request, the one for
    // /landed. Its missing Cookie shows that sid=abc stayed behind, and its missing Authorization
    // that the sign-in did.
    const auto seen = heads();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_FALSE(head_header(seen[0], "Cookie"));
    EXPECT_FALSE(head_header(seen[0], "Authorization"));
    // The facts describe the last hop, which was plain http, although the resolution started on
    // https.
    EXPECT_FALSE(got.server->https());
}

TEST_F(ResolveLinkTls, EnteringHttpsOnTheSameHostCarriesTheRedirectsCookies) {
    server_->route("/up", redirect(302, tls_url("/echo"), {{"Set-Cookie", "sid=abc; Secure"}}));
    // Another port: the sign-in stays behind, the redirect's cookie goes on.
    const Outcome got = resolve(at("/up", {{"Authorization", "Basic dXNlcjpwYXNz"}}), trusting());
    ASSERT_TRUE(got.result) << got.failure();
    EXPECT_EQ(got.result->final_address, tls_url("/echo"));
    // Nothing after "auth=" means that no Authorization header arrived. The port rule differs by
    // origin: a change of port drops the headers given with the request, but a cookie set by the
    // redirect goes on to the same host name, and one marked Secure may go since the target is
    // https.
    EXPECT_EQ(got.body, "cookie=sid=abc auth=");
    EXPECT_TRUE(got.server->https());
    EXPECT_EQ(got.server->peer(), asio::ip::make_address("127.0.0.1"));
    EXPECT_TRUE(got.server->fastest_connect());
}

}  // namespace
}  // namespace kzo::engine
