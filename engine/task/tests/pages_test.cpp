// Link resolution beyond redirects, against our test server on loopback: pages with a meta refresh, the
// untyped answer looked into, file-host handlers that rewrite, post forms and judge answers, the hop limit
// across all of them, the 403's answering server and the adapter's unbound rule. Every answer whose
// beginning was read must come back whole.

#include <gtest/gtest.h>

#include <functional>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/request/send_request.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/page.hpp"
#include "engine/resolve/resolve_link.hpp"
#include "engine/task/download.hpp"
#include "engine/task/tests/download_support.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

using testing::TestReply;
using namespace test;

TestReply plain(std::string body, net::HeaderPairs headers = {}) {
    TestReply out;
    out.headers = std::move(headers);
    out.body = std::move(body);
    return out;
}

TestReply redirect_to(std::string location) {
    TestReply out;
    out.status = 302;
    out.headers = {{"Location", std::move(location)}};
    return out;
}

// A handler written by the test: it claims one path prefix and answers with what the test gives it.
class StubHandler final : public SiteHandler {
  public:
    std::string prefix;
    std::function<void(const net::Url&, SiteRequest&)> on_rewrite;
    std::function<SiteStep(const SiteAnswer&)> on_inspect;
    bool wants = false;
    mutable std::vector<std::string> inspected;  // the addresses inspected, with the prefix sizes seen
    mutable std::vector<std::size_t> prefix_sizes;

    bool claims(const net::Url& url) const override { return url.path().starts_with(prefix); }
    void rewrite(const net::Url& url, SiteRequest& request) const override {
        if (on_rewrite) on_rewrite(url, request);
    }
    bool wants_body(const net::Url&, const net::HeaderPairs&) const override { return wants; }
    SiteStep inspect(const SiteAnswer& answer) const override {
        inspected.push_back(answer.url.serialize());
        prefix_sizes.push_back(answer.body_prefix.size());
        return on_inspect ? on_inspect(answer) : SiteStep(SiteFile{});
    }
};

struct Outcome {
    engine::ResolveResult result;
    std::string body;
    std::shared_ptr<net::AnsweringServerSlot> slot;

    std::string failure() const { return result ? std::string() : engine::failure_log_text(result.error()); }
};

class ResolvePages : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
    }

    net::Resolution at(std::string_view path, bool look_into = false) const {
        net::Resolution resolution;
        resolution.address = server_->url(path);
        resolution.look_into_plain_answers = look_into;
        return resolution;
    }

    Outcome resolve(net::Resolution resolution, SiteHandlerList handlers = {}, ClientSettings settings = {},
                    bool open_slot = false) const {
        platform::RuntimeOptions options;
        options.threads = 0;
        platform::Runtime rt(options);
        Outcome out;
        if (open_slot) out.slot = std::make_shared<net::AnsweringServerSlot>();
        DownloadClient client(rt.executor(), std::move(settings), nullptr);
        client.set_answering_slot(out.slot);
        auto task = [](DownloadClient& c, net::Resolution r, const SiteHandlerList& h,
                       Outcome& o) -> asio::awaitable<void> {
            auto resolving = resolve_link(c, std::move(r), SiteHandlers(h));
            o.result = co_await std::move(resolving);
            if (o.result && o.result->body) {
                auto reading = o.result->body->read_all(16 << 20);
                auto body = co_await std::move(reading);
                if (body) o.body = std::move(*body);
                o.result->body.reset();
            }
        }(client, std::move(resolution), handlers, out);
        auto finished = rt.run_on_this_thread(std::move(task));
        if (!finished) ADD_FAILURE() << platform::describe_exception(finished.error());
        return out;
    }

    std::unique_ptr<testing::HttpTestServer> server_;
};

TEST_F(ResolvePages, AShortMetaRefreshOnADownloadScriptIsFollowedALongOneIsNot) {
    struct Case {
        const char* seconds;
        bool followed;
    };
    const std::vector<Case> cases = {{"0", true}, {"5.5", true}, {"10", true}, {"11", false}, {"300", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        SetUp();
        server_->route("/download.php",
                       testing::html_page(testing::refresh_page("/files/a.bin?k=1", c.seconds)));
        server_->route("/files/a.bin", plain("the file", {{"Content-Type", "application/octet-stream"}}));
        const Outcome got = resolve(at("/download.php"));
        ASSERT_TRUE(got.result) << got.failure();
        EXPECT_EQ(server_->hits("/files/a.bin"), c.followed ? 1U : 0U);
        if (c.followed) {
            EXPECT_EQ(got.result->final_address, server_->url("/files/a.bin?k=1"));
            EXPECT_EQ(got.body, "the file");
            EXPECT_EQ(server_->requests().back().method, "GET");
        } else {
            // The page comes back whole, and the caller sees a page where a file was expected.
            EXPECT_EQ(got.result->final_address, server_->url("/download.php"));
            EXPECT_EQ(got.body, testing::refresh_page("/files/a.bin?k=1", c.seconds));
            const auto url = net::Url::parse(got.result->final_address);
            EXPECT_EQ(classify_answer(got.result->status, got.result->headers, *url, false, {}),
                      engine::DownloadFailure(engine::fail::GotWebPage{}));
        }
    }
}

TEST_F(ResolvePages, APageIsOnlyLookedIntoWhereAPageIsExpected) {
    // Deeper than a top-level script, or with a disposition: the answer is what was asked for.
    server_->route("/docs/page.php", testing::html_page(testing::refresh_page("/elsewhere")));
    auto attached = testing::html_page(testing::refresh_page("/elsewhere"));
    attached.headers.emplace_back("Content-Disposition", "attachment; filename=\"page.html\"");
    server_->route("/get.php", attached);
    for (const char* path : {"/docs/page.php", "/get.php"}) {
        SCOPED_TRACE(path);
        const Outcome got = resolve(at(path));
        ASSERT_TRUE(got.result) << got.failure();
        EXPECT_EQ(got.result->final_address, server_->url(path));
        EXPECT_EQ(got.body, testing::refresh_page("/elsewhere"));
    }
    EXPECT_EQ(server_->hits("/elsewhere"), 0U);
}

TEST_F(ResolvePages, RefreshesCountAsHopsAndALoopEnds) {
    server_->route("/loop.php", testing::html_page(testing::refresh_page("/loop.php")));
    const Outcome got = resolve(at("/loop.php"));
    ASSERT_FALSE(got.result);
    EXPECT_EQ(got.result.error(), engine::DownloadFailure::http({net::HttpErrorClass::Redirect, {}}));
    EXPECT_EQ(server_->hits("/loop.php"), static_cast<std::size_t>(kMaxRedirects + 1));
}

TEST_F(ResolvePages, AnUntypedAnswerIsLookedIntoOnlyWithTheSwitchInTheFirstHops) {
    const std::string page = "\r\n  <!DOCTYPE HTML><html><body>Sign in first</body></html>";
    const std::string refresh =
        "<html><head><meta http-equiv=Refresh content=\"0;URL='/real.bin'\"></head></html>";
    const std::string binary = random_bytes(300000, 3);
    server_->route("/page", plain(page));
    server_->route("/refresh", plain(refresh));
    server_->route("/binary", plain(binary));
    server_->route("/typed", plain(page, {{"Content-Type", "application/octet-stream"}}));
    server_->route("/real.bin", plain("real"));
    server_->route_redirect_chain("/one", 1, plain(page));
    server_->route_redirect_chain("/two", 2, plain(page));
    struct Case {
        const char* path;
        bool look_into;
        const char* outcome;  // "page" fails with GotWebPage, else the body that comes back
        std::string body;
    };
    const std::vector<Case> cases = {
        {"/page", true, "page", {}},
        {"/page", false, "body", page},
        {"/refresh", true, "body", "real"},
        {"/refresh", false, "body", refresh},
        {"/binary", true, "body", binary},
        {"/typed", true, "body", page},
        {"/one", true, "page", {}},
        {"/two", true, "body", page},  // the third hop is past the first two
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.look_into ? " looked into" : " not looked into"));
        const Outcome got = resolve(at(c.path, c.look_into));
        if (std::string_view(c.outcome) == "page") {
            ASSERT_FALSE(got.result);
            EXPECT_EQ(got.result.error(), engine::DownloadFailure(engine::fail::GotWebPage{}));
            continue;
        }
        ASSERT_TRUE(got.result) << got.failure();
        EXPECT_TRUE(got.body == c.body) << got.body.size() << " bytes";
    }
    // A body with the request is a form's answer: never looked into.
    net::Resolution posted = at("/page", true);
    posted.body = "a=1";
    const Outcome got = resolve(std::move(posted));
    ASSERT_TRUE(got.result) << got.failure();
    EXPECT_EQ(got.body, page);
}

TEST_F(ResolvePages, AHandlerRewritesPostsItsFormAndTakesTheFile) {
    const std::string file = random_bytes(100000, 5);
    server_->route("/host/file/abc", [] {
        auto reply = testing::html_page(testing::form_page("/host/confirm", {{"token", "t0k&n"}}));
        reply.headers.emplace_back("Set-Cookie", "warn=yes; Path=/");
        return reply;
    }());
    server_->route("/host/confirm", redirect_to("/host/dl/abc"));
    server_->route("/host/dl/abc",
                   plain(file, {{"Content-Type", "application/octet-stream"},
                                {"Content-Disposition", "attachment; filename=\"abc.bin\""}}));
    auto handler = std::make_shared<StubHandler>();
    handler->prefix = "/host/";
    handler->on_rewrite = [](const net::Url& url, SiteRequest& request) {
        // The host's preferred form of its share links.
        if (url.path().starts_with("/host/view/")) {
            request.address = net::Url::join(url, "/host/file/" + url.path().substr(11))->serialize();
        }
    };
    handler->on_inspect = [](const SiteAnswer& answer) -> SiteStep {
        if (answer.url.path() == "/host/file/abc") {
            EXPECT_NE(answer.body_prefix.find("name=\"token\""), std::string_view::npos);
            return SiteNext{SiteRequest{
                "/host/confirm", {{"Content-Type", "application/x-www-form-urlencoded"}}, "token=t0k%26n"}};
        }
        return SiteFile{};
    };
    net::Resolution resolution = at("/host/view/abc");
    resolution.headers = {{"Referer", "http://example.test/"}};
    const Outcome got = resolve(std::move(resolution), {handler});
    ASSERT_TRUE(got.result) << got.failure();
    EXPECT_EQ(got.result->final_address, server_->url("/host/dl/abc"));
    EXPECT_TRUE(got.body == file);
    EXPECT_EQ(server_->hits("/host/view/abc"), 0U);

    const auto seen = server_->requests();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0].path, "/host/file/abc");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].path, "/host/confirm");
    EXPECT_EQ(seen[1].body, "token=t0k%26n");
    EXPECT_EQ(seen[2].method, "GET");  // 302 after the post
    const auto heads = server_->request_heads();
    EXPECT_NE(heads[1].find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(heads[1].find("Cookie: warn=yes"), std::string::npos);
    EXPECT_NE(heads[1].find("Referer: http://example.test/"), std::string::npos);
    EXPECT_EQ(heads[2].find("Content-Type:"), std::string::npos);
    // The file was not HTML and the handler did not ask for its body: it judged it unread.
    EXPECT_EQ(
        handler->prefix_sizes,
        (std::vector<std::size_t>{testing::form_page("/host/confirm", {{"token", "t0k&n"}}).size(), 0}));
}

TEST_F(ResolvePages, AHandlersRefusalFailsAndItsLoopIsCut) {
    server_->route("/host/gone", testing::html_page("<html><body>This file was removed</body></html>"));
    server_->route("/host/again", testing::html_page("<html><body>Wait</body></html>"));
    auto handler = std::make_shared<StubHandler>();
    handler->prefix = "/host/";
    handler->on_inspect = [](const SiteAnswer& answer) -> SiteStep {
        if (answer.url.path() == "/host/gone") {
            return engine::DownloadFailure(
                engine::fail::Refused{engine::SiteError{engine::SiteErrorKind::NotTaken, "testhost", {}}});
        }
        return SiteNext{SiteRequest{"/host/again", {}, std::nullopt}};
    };
    const Outcome gone = resolve(at("/host/gone"), {handler});
    ASSERT_FALSE(gone.result);
    EXPECT_EQ(gone.result.error(), engine::DownloadFailure(engine::fail::Refused{
                                       engine::SiteError{engine::SiteErrorKind::NotTaken, "testhost", {}}}));

    const Outcome looping = resolve(at("/host/again"), {handler});
    ASSERT_FALSE(looping.result);
    EXPECT_EQ(looping.result.error(), engine::DownloadFailure::http({net::HttpErrorClass::Redirect, {}}));
    EXPECT_EQ(server_->hits("/host/again"), static_cast<std::size_t>(kMaxRedirects + 1));
}

TEST_F(ResolvePages, WhatAHandlerReadComesBackWhole) {
    // Larger than the handler's page limit: the bytes it looked at and those after them.
    const std::string file = random_bytes(kSitePageLimit + 700001, 9);
    server_->route("/host/big.bin", plain(file));
    auto handler = std::make_shared<StubHandler>();
    handler->prefix = "/host/";
    handler->wants = true;
    const Outcome got = resolve(at("/host/big.bin"), {handler});
    ASSERT_TRUE(got.result) << got.failure();
    EXPECT_EQ(got.body.size(), file.size());
    EXPECT_TRUE(got.body == file);
    EXPECT_EQ(handler->prefix_sizes, (std::vector<std::size_t>{kSitePageLimit}));
}

TEST_F(ResolvePages, AForbiddenAnswerNotesItsServerInAnOpenSlotOnly) {
    server_->route("/hop", redirect_to("/deny"));
    TestReply deny;
    deny.status = 403;
    server_->route("/deny", deny);
    server_->route("/fine", plain("ok"));

    const Outcome denied = resolve(at("/hop"), {}, {}, true);
    ASSERT_TRUE(denied.result) << denied.failure();
    EXPECT_EQ(denied.result->status, 403);
    const auto noted = denied.slot->take();
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted->first, "127.0.0.1");
    EXPECT_EQ(noted->second, asio::ip::make_address("127.0.0.1"));

    const Outcome fine = resolve(at("/fine"), {}, {}, true);
    ASSERT_TRUE(fine.result) << fine.failure();
    EXPECT_FALSE(fine.slot->take());

    const Outcome closed = resolve(at("/deny"));
    ASSERT_TRUE(closed.result) << closed.failure();
    EXPECT_EQ(closed.result->status, 403);
}

TEST_F(ResolvePages, AClientLeftUnboundForThisComputerMayNotLeaveIt) {
    net::BoundAdapter adapter;
    adapter.label = "eth-test";
    adapter.name = "eth-test";
    adapter.ipv4 = asio::ip::make_address_v4("192.0.2.10");
    ClientSettings settings;
    settings.connection.adapter = net::AdapterBinding::bound(adapter);
    settings.leave_unbound = true;
    settings.connection.fixed_addresses = {{"files.test", {asio::ip::make_address("127.0.0.1")}}};
    server_->route("/local", plain("here"));
    server_->route("/away", redirect_to("http://files.test:" + std::to_string(server_->port()) + "/local"));

    const Outcome local = resolve(at("/local"), {}, settings);
    ASSERT_TRUE(local.result) << local.failure();
    EXPECT_EQ(local.body, "here");

    const Outcome away = resolve(at("/away"), {}, settings);
    ASSERT_FALSE(away.result);
    EXPECT_EQ(away.result.error(),
              engine::DownloadFailure(net::fail::Adapter{net::AdapterError::unbound("eth-test")}));
    EXPECT_EQ(server_->hits("/local"), 1U);

    ClientSettings named;
    named.connection.adapter = net::AdapterBinding::named("wlan-gone");
    const Outcome down = resolve(at("/local"), {}, named);
    ASSERT_FALSE(down.result);
    EXPECT_EQ(down.result.error(),
              engine::DownloadFailure(net::fail::Adapter{net::AdapterError::down("wlan-gone")}));
}

TEST(PageHelpers, MetaRefreshTexts) {
    struct Case {
        const char* page;
        std::optional<double> seconds;
        const char* target;
    };
    const std::vector<Case> cases = {
        {R"(<meta http-equiv="refresh" content="0; url=/a">)", 0, "/a"},
        {R"(<META HTTP-EQUIV=" Refresh " CONTENT="3;URL='b.bin?x=1&amp;y=2'">)", 3, "b.bin?x=1&y=2"},
        {R"(<meta http-equiv="refresh" content="2, https://example.test/c">)", 2, "https://example.test/c"},
        {R"(<meta http-equiv="refresh" content="7">)", std::nullopt, ""},  // reloads itself
        {R"(<meta http-equiv="refresh" content="soon; url=/a">)", std::nullopt, ""},
        {R"(<meta name="refresh" content="0; url=/a">)", std::nullopt, ""},
        {R"(<meta http-equiv="refresh" content="1; url=/first"><meta http-equiv="refresh" content="0; url=/second">)",
         1, "/first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const auto found = find_meta_refresh(c.page);
        ASSERT_EQ(found.has_value(), c.seconds.has_value());
        if (!found) continue;
        EXPECT_EQ(found->seconds, *c.seconds);
        EXPECT_EQ(found->target, c.target);
    }
    EXPECT_TRUE(sniffs_as_html(" \n\t<!doctype html>"));
    EXPECT_TRUE(sniffs_as_html("<HTML lang=en>"));
    EXPECT_FALSE(sniffs_as_html("<?xml version=\"1.0\"?><html>"));
    EXPECT_FALSE(sniffs_as_html("PK\x03\x04"));
    EXPECT_FALSE(sniffs_as_html(""));
}

// Through a whole download: the bytes looked into are in the saved file, in their place.
class ResolvePagesDownload : public ResolvePages {
  protected:
    platform::Runtime runtime{"pages-test", 2};
    testing::TempDir dir{"pages"};
};

TEST_F(ResolvePagesDownload, TheSavedFileIsByteIdenticalAfterAHandlerOrTheSniffReadItsStart) {
    const std::string file = random_bytes(kSitePageLimit + 123457, 11);
    server_->route("/host/file.bin", plain(file));
    server_->route("/untyped.bin", plain(file));
    auto handler = std::make_shared<StubHandler>();
    handler->prefix = "/host/";
    handler->wants = true;
    const std::vector<std::pair<std::string, std::string>> cases = {{"/host/file.bin", "host.bin"},
                                                                    {"/untyped.bin", "untyped.bin"}};
    for (const auto& [path, name] : cases) {
        SCOPED_TRACE(path);
        const auto dest = dir.path() / name;
        auto options = quick_options();
        options.connections = 1;  // one answer read to its end: nothing may be asked for again
        options.site_handlers = {handler};
        auto handle = spawn_download(runtime, target_for(server_->url(path), dest), options);
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->size, file.size());
        EXPECT_TRUE(read_file(dest) == file);
        EXPECT_EQ(server_->hits(path), 1U);
    }
    EXPECT_EQ(handler->prefix_sizes.front(), kSitePageLimit);
}

}  // namespace
}  // namespace kzo::engine
