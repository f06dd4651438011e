// Feeds read from a loopback server as a site serves them (plain, gzip, chunked, redirected) and refused
// as the reader refuses them; an article's torrent that cannot be looked up says why.
#include <gtest/gtest.h>

#include <atomic>

#include "app/core/app_core.hpp"
#include "app/core/torrents/feeds/rss_tasks.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/eventually.hpp"
#include "testing/http_test_server.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using kzo::testing::TestReply;

const std::string kFeed =
    "<rss><channel><title>Lab</title><item><title>Show S01E01</title>"
    "<enclosure url='http://127.0.0.1/1.torrent' type='application/x-bittorrent'/></item></channel></rss>";

TestReply reply(std::string body) {
    return kzo::testing::reply(200, std::move(body), {{"Content-Type", "application/rss+xml"}});
}

// A feed of exactly `size` bytes, its padding in a comment.
std::string feed_of_size(std::size_t size) {
    const std::string head = "<rss><channel><title>Lab</title></channel><!--";
    const std::string tail = "--></rss>";
    return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

std::vector<RssEvent> wait_for(const std::shared_ptr<RssEvents>& events, std::size_t count) {
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            std::lock_guard hold(events->mutex);
            return events->value.size() >= count;
        },
        30s));
    std::lock_guard hold(events->mutex);
    return events->value;
}

TEST(FeedReading, EachReadingPushesTheFeedOrTheReasonItWasNotRead) {
    KZO_SKIP_WITHOUT_NETNS();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    auto& s = **server;
    TestReply zipped = reply(kFeed);
    zipped.gzip = true;
    TestReply chunked_over = reply(feed_of_size(kFeedLimit + 1));
    chunked_over.chunked = true;
    s.route("/feed", reply(kFeed));
    s.route("/zipped", zipped);
    s.route("/exact", reply(feed_of_size(kFeedLimit)));
    s.route("/over", reply(feed_of_size(kFeedLimit + 1)));
    s.route("/chunked-over", chunked_over);
    s.route("/page", reply("<html><body>sign in</body></html>"));
    s.route_redirect_chain("/moved", 2, reply(kFeed));
    struct Case {
        std::string address;
        std::string error;  // empty: read, titled "Lab"
        std::size_t articles = 0;
    };
    const Case cases[] = {
        {s.url("/feed"), "", 1},
        {s.url("/zipped"), "", 1},
        {s.url("/moved"), "", 1},
        {s.url("/exact"), "", 0},
        {s.url("/over"), "larger than a feed can be"},
        {s.url("/chunked-over"), "larger than a feed can be"},
        {s.url("/page"), "not an RSS or Atom feed (<html>)"},
        {s.url("/missing"), "?"},
        {"feeds/latest.xml", "feeds/latest.xml: not an absolute web address"},
        {"ftp://127.0.0.1/feed.xml", "ftp://127.0.0.1/feed.xml: not a web address"},
    };
    platform::Runtime runtime("rss test", 2);
    auto events = std::make_shared<RssEvents>();
    std::atomic<std::size_t> woken = 0;
    events->wake = [&] { ++woken; };
    std::uint64_t id = 0;
    for (const Case& c : cases) spawn_feed_read(runtime, ++id, c.address, {}, events);
    std::vector<RssEvent> got = wait_for(events, std::size(cases));
    ASSERT_EQ(got.size(), std::size(cases));
    // Each reading wakes the loop, which takes it in its next pass.
    EXPECT_TRUE(kzo::testing::eventually([&] { return woken == std::size(cases); }, 5s));
    for (const RssEvent& event : got) {
        const FeedRead& read = std::get<FeedRead>(event);
        ASSERT_GE(read.feed_id, 1u);
        const Case& c = cases[read.feed_id - 1];
        if (c.error.empty()) {
            const auto* feed = std::get_if<ReadFeed>(&read.outcome);
            ASSERT_TRUE(feed) << c.address << ": "
                              << job_failure_log_text(std::get<JobFailure>(read.outcome));
            EXPECT_EQ(feed->title, "Lab");
            EXPECT_EQ(feed->articles.size(), c.articles) << c.address;
        } else {
            const auto* failure = std::get_if<JobFailure>(&read.outcome);
            ASSERT_TRUE(failure) << c.address;
            const std::string error = job_failure_text(*failure);
            if (c.error == "?") {
                // The transport's own failure, kept for the log and the feed's line to say each their way.
                ASSERT_TRUE(failure->download()) << error;
                const auto* status = failure->download()->get<net::fail::Status>();
                ASSERT_TRUE(status) << error;
                EXPECT_EQ(status->code, 404);
                EXPECT_NE(error.find("404"), std::string::npos) << error;
            } else {
                EXPECT_EQ(error, c.error);
            }
        }
    }
}

TEST(RssLookup, AnArticleWithoutATorrentItCanFetchIsNotAdded) {
    KZO_SKIP_WITHOUT_NETNS();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    (*server)->route("/huge.torrent", reply(std::string(torrent::kMaxTorrentFileBytes + 1, 'd')));
    struct Case {
        std::string link;
        std::string error;
    };
    const Case cases[] = {
        {"", "the article names no torrent"},
        {"ed2k://|file|x|1|h|/", "ed2k://|file|x|1|h|/: not a torrent or magnet link"},
        {(*server)->url("/huge.torrent"), "larger than a torrent file can be"},
    };
    platform::Runtime runtime("rss test", 2);
    auto events = std::make_shared<RssEvents>();
    auto context = std::make_shared<TorrentContext>();
    std::uint64_t rule = 0;
    for (const Case& c : cases) {
        RssLookup lookup;
        lookup.article.title = "Show";
        lookup.article.torrent = c.link;
        lookup.rule_id = ++rule;
        lookup.feed_id = 9;
        lookup.folder = "/srv/shows";
        spawn_rss_lookup(runtime, context, std::move(lookup), {}, 5s, events);
    }
    std::vector<RssEvent> got = wait_for(events, std::size(cases));
    ASSERT_EQ(got.size(), std::size(cases));
    for (const RssEvent& event : got) {
        const TorrentListed& listed = std::get<TorrentListed>(event);
        EXPECT_EQ(listed.title, "Show");
        EXPECT_EQ(listed.feed_id, 9u);
        EXPECT_EQ(listed.folder, std::filesystem::path("/srv/shows"));
        ASSERT_TRUE(std::holds_alternative<JobFailure>(listed.outcome));
        EXPECT_EQ(job_failure_text(std::get<JobFailure>(listed.outcome)), cases[listed.rule_id - 1].error);
    }
}

TEST(RssInThePass, AFeedThatFailedIsReadAgainOnlyOnceItsIntervalHasPassedOnTheClock) {
    KZO_SKIP_WITHOUT_NETNS();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    auto& s = **server;
    TestReply missing;
    missing.status = 404;
    s.route_sequence("/feed", {missing, reply(kFeed)});
    kzo::testing::TempDir dir("rss-pass");
    auto runtime =
        std::make_shared<platform::Runtime>(platform::RuntimeOptions{"rss-rt", 2, "rss-blk", 2, {}});
    auto context = std::make_shared<TorrentContext>();
    context->torrents_folder = [&] { return std::optional(dir.path() / "torrents"); };
    TorrentServices services(runtime, context);
    platform::FakeClock clock;
    AppCore core;
    services.attach(core.core_parts());
    core.clock = &clock;
    core.settings = std::make_shared<const model::Settings>(model::default_settings());
    model::LoadedRss loaded;
    model::Feed feed;
    feed.id = 1;
    feed.url = s.url("/feed");
    loaded.store.feeds = {feed};
    loaded.store.minutes = 5;
    services.rss().load(std::move(loaded), dir.path() / "rss.json");
    const model::Feed& kept = services.rss().store().feeds[0];
    // Passes until the reading in flight has come back; the server's count of readings then.
    auto settle = [&] {
        EXPECT_TRUE(kzo::testing::eventually(
            [&] {
                services.run_torrent_tick();
                return services.rss().feeds_in_flight().empty();
            },
            30s));
        return s.hits("/feed");
    };
    EXPECT_EQ(settle(), 1u);
    EXPECT_NE(kept.error.value_or("").find("404"), std::string::npos) << kept.error.value_or("");
    EXPECT_FALSE(kept.good);
    clock.advance(5min - 1s);
    EXPECT_EQ(settle(), 1u);
    clock.advance(1s);
    services.run_torrent_tick();
    EXPECT_EQ(settle(), 2u);
    EXPECT_TRUE(kept.good);
    EXPECT_FALSE(kept.error);
    EXPECT_EQ(kept.title, "Lab");
    services.rss().wait_saved();
    auto saved = model::read_rss_store(platform::read_file(dir.path() / "rss.json").value_or(""));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->feeds[0].good);
    EXPECT_EQ(saved->feeds[0].articles.size(), 1u);
    services.shutdown();
}

}  // namespace
}  // namespace kzo::app
