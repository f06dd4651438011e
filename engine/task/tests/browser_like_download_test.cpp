// Whole downloads that connect the way a browser does, against our test server on loopback: every request
// of such a download, the redirect hops and each connection's range included, carries the imitated
// browser's identity; a regular download carries none of it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/failure/failure_texts.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/site_handler.hpp"
#include "engine/resolve/first_answer_hold.hpp"
#include "engine/resolve/inspect.hpp"
#include "engine/task/download.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using testing::TestReply;
using namespace test;

constexpr const char* kChrome =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
    "Safari/537.36";

bool has_line(const std::string& head, const std::string& line) {
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

bool has_name(const std::string& head, const std::string& name) {
    return head.find("\r\n" + name + ": ") != std::string::npos;
}

std::string path_of(const std::string& head) {
    const auto start = head.find(' ') + 1;
    return head.substr(start, head.find(' ', start) - start);
}

using BrowserLikeDownload = ServedDownloadTest;

TEST_F(BrowserLikeDownload, EveryRequestCarriesTheBrowsersIdentityOnlyWhenAsked) {
    const std::string data = random_bytes(3 * 1024 * 1024 + 17, 41);
    TestReply file;
    file.body = data;
    file.ranges = true;
    server->route("/start",
                  testing::reply_with(302, {{"Location", "/next"}, {"Set-Cookie", "hop=1; Path=/"}}));
    server->route("/next", testing::reply_with(302, {{"Location", "/file.bin"}}));
    server->route("/file.bin", file);
    for (const bool browser_like : {true, false}) {
        SCOPED_TRACE(browser_like ? "browser-like" : "regular");
        const std::size_t seen_before = server->request_heads().size();
        const fs::path dest = dir.path() / (browser_like ? "browser.bin" : "regular.bin");
        auto options = quick_options();
        options.connections = 4;
        options.min_split = 64 * 1024;
        options.browser_like = browser_like;
        set_user_agent(options, kChrome);
        auto handle = spawn_download(runtime, target_for(server->url("/start"), dest), options);
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << engine::failure_log_text(result.error());
        EXPECT_TRUE(read_file(dest) == data);

        const auto all = server->request_heads();
        const std::vector<std::string> heads(all.begin() + static_cast<std::ptrdiff_t>(seen_before),
                                             all.end());
        ASSERT_GE(heads.size(), 3u);
        // The hops one by one, the first redirect's cookie carried to the next.
        EXPECT_EQ(path_of(heads[0]), "/start");
        EXPECT_EQ(path_of(heads[1]), "/next");
        EXPECT_EQ(path_of(heads[2]), "/file.bin");
        EXPECT_TRUE(has_line(heads[1], "Cookie: hop=1")) << heads[1];
        for (const std::string& head : heads) {
            EXPECT_TRUE(has_line(head, std::string("User-Agent: ") + kChrome)) << head;
            EXPECT_EQ(has_name(head, "sec-ch-ua"), browser_like) << head;
            EXPECT_EQ(has_line(head, "Sec-Fetch-Mode: navigate"), browser_like) << head;
        }
        // The other connections' range requests, which ask a browser-like answer for an unencoded body.
        std::size_t ranges = 0;
        for (std::size_t i = 3; i < heads.size(); ++i) {
            if (heads[i].find("\r\nRange: bytes=") == std::string::npos) continue;
            ++ranges;
            if (browser_like) {
                EXPECT_TRUE(has_line(heads[i], "Accept-Encoding: identity")) << heads[i];
            }
        }
        EXPECT_GE(ranges, 1u);  // other connections asked for their parts
    }
}

// The imitated browser's agent goes with every request whatever a request names, so a refusal of it is
// not asked again under the fallback agents a regular download tries.
TEST_F(BrowserLikeDownload, ARefusalIsNotAskedAgainUnderOtherAgents) {
    server->route("/refused.bin", testing::reply_with(403, {}, "no"));
    for (const bool browser_like : {true, false}) {
        SCOPED_TRACE(browser_like ? "browser-like" : "regular");
        const std::size_t before = server->hits("/refused.bin");
        auto options = quick_options();
        use_default_agent(options);
        options.browser_like = browser_like;
        const fs::path dest = dir.path() / (browser_like ? "refused-browser.bin" : "refused-regular.bin");
        auto handle = spawn_download(runtime, target_for(server->url("/refused.bin"), dest), options);
        auto result = wait_for(runtime, handle);
        ASSERT_FALSE(result);
        EXPECT_EQ(server->hits("/refused.bin") - before, browser_like ? 1u : 3u);
        EXPECT_FALSE(fs::exists(dest));
    }
}

// A file host's handler that sends its share links to the file itself.
class ShareHandler final : public SiteHandler {
  public:
    bool claims(const net::Url& url) const override { return url.path().starts_with("/share/"); }
    void rewrite(const net::Url& url, SiteRequest& request) const override {
        request.address = net::Url::join(url, "/" + url.path().substr(7))->serialize();
    }
    bool wants_body(const net::Url&, const net::HeaderPairs&) const override { return false; }
    SiteStep inspect(const SiteAnswer&) const override { return SiteFile{}; }
};

// Only the regular resolver speaks to file hosts: an address a handler claims is asked the regular way
// even when the download connects as a browser does.
TEST_F(BrowserLikeDownload, AnAddressAFileHostsHandlerClaimsIsAskedTheRegularWay) {
    const std::string data = random_bytes(700 * 1024, 45);
    TestReply file;
    file.body = data;
    file.ranges = true;
    server->route("/hosted.bin", file);
    auto options = quick_options();
    options.browser_like = true;
    options.site_handlers = {std::make_shared<ShareHandler>()};
    const fs::path dest = dir.path() / "hosted.bin";
    auto handle = spawn_download(runtime, target_for(server->url("/share/hosted.bin"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_EQ(server->hits("/share/hosted.bin"), 0u);
}

// The file-information probe of such a download asks the same way, and a download goes on reading its
// answer as the browser's.
TEST_F(BrowserLikeDownload, TheProbeAsksAsTheBrowserAndTheDownloadReadsItsAnswer) {
    const std::string data = random_bytes(2 * 1024 * 1024 + 5, 43);
    TestReply file;
    file.body = data;
    file.ranges = true;
    server->route("/probed.bin", file);
    auto options = quick_options();
    options.browser_like = true;
    set_user_agent(options, kChrome);
    auto probing = inspect_download(EngineRequest{options, {}}, *net::Url::parse(server->url("/probed.bin")));
    auto probed = runtime.run_on_this_thread(std::move(probing));
    ASSERT_TRUE(probed && *probed) << (probed ? engine::failure_log_text(probed->error()) : "");
    FirstAnswer first = std::move(**probed);
    EXPECT_EQ(first.size, data.size());
    EXPECT_EQ(first.server.ip, asio::ip::make_address("127.0.0.1"));
    const auto heads = server->request_heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_TRUE(has_name(heads[0], "sec-ch-ua")) << heads[0];

    options.connections = 3;
    options.min_split = 64 * 1024;
    const fs::path dest = dir.path() / "probed.bin";
    auto handle =
        spawn_download(runtime, target_for(server->url("/probed.bin"), dest), options, std::move(first));
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    for (const std::string& head : server->request_heads()) EXPECT_TRUE(has_name(head, "sec-ch-ua")) << head;
}

// Over TLS, from nginx: the browser's TLS set-up reaches the server and every connection's range request
// carries the browser's hints; the file arrives whole.
TEST_F(BrowserLikeDownload, AnHttpsDownloadArrivesWholeWithTheBrowsersHintsOnEveryRange) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/openssl", "openssl");
    auto cert = testing::DnsTestCertificate::make();
    ASSERT_TRUE(cert) << cert.error();
    testing::TempDir site{"browser-site"};
    const std::string data = random_bytes(6 * 1024 * 1024 + 3, 47);
    write_file(site.path() / "secure.bin", data);
    const std::uint16_t port = testing::free_loopback_port();
    const fs::path log = site.path() / "hints.log";
    testing::NginxOptions config;
    config.extra_http =
        "log_format hints '$http_range|$http_sec_ch_ua|$http_accept_encoding';\n"
        "server { listen 127.0.0.1:" +
        std::to_string(port) + " ssl; ssl_protocols TLSv1.2 TLSv1.3; ssl_certificate " +
        cert->certificate.string() + "; ssl_certificate_key " + cert->key.string() + "; root " +
        site.path().string() + "; access_log " + log.string() + " hints; }\n";
    auto nginx = testing::NginxServer::start(config);
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(testing::wait_for_port(port, std::chrono::seconds(10)));

    auto options = quick_options();
    options.connections = 4;
    options.min_split = 256 * 1024;
    options.browser_like = true;
    options.connection.ca_file = cert->ca.string();
    set_user_agent(options, kChrome);
    const fs::path dest = dir.path() / "secure.bin";
    const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/secure.bin";
    auto handle = spawn_download(runtime, target_for(address, dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);

    nginx->stop();  // every request is in its log by now
    std::istringstream lines(read_file(log));
    std::size_t requests = 0;
    std::size_t ranges = 0;
    for (std::string line; std::getline(lines, line);) {
        ++requests;
        const auto bar = line.find('|');
        const auto second = line.find('|', bar + 1);
        const std::string range = line.substr(0, bar);
        EXPECT_NE(line.substr(bar + 1, second - bar - 1), "-") << line;  // the browser's client hints
        if (range == "-" || requests == 1) continue;
        ++ranges;
        EXPECT_EQ(line.substr(second + 1), "identity") << line;
    }
    EXPECT_GE(requests, 2u);
    EXPECT_GE(ranges, 1u) << read_file(log);
}

}  // namespace
}  // namespace kzo::engine
