// Feeds read from a loopback server as a site serves them (plain, gzip, chunked, redirected) and refused
// as the reader refuses them; an article's torrent that cannot be looked up says why.
#include <gtest/gtest.h>

#include <atomic>

#include "app/core/app_core.hpp"
#include "app/core/torrents/feeds/rss_tasks.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "i18n/active_language.hpp"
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

// One item with a torrent enclosure, so a reading that goes well gives the title "Lab" and exactly
// one article, however the bytes were transferred.
const std::string kFeed =
    "<rss><channel><title>Lab</title><item><title>Show S01E01</title>"
    "<enclosure url='http://127.0.0.1/1.torrent' type='application/x-bittorrent'/></item></channel></rss>";

TestReply reply(std::string body) {
    return kzo::testing::reply(200, std::move(body), {{"Content-Type", "application/rss+xml"}});
}

// A feed of exactly `size` bytes, its padding in a comment.
std::string feed_of_size(std::size_t size) {
    // Head and tail take 46 and 9 bytes, so a size of 100 leaves 45 for the padding. A size under
    // 55 would wrap the unsigned subtraction. The padding is a letter because two hyphens in a row
    // are not allowed inside an XML comment.
    const std::string head = "<rss><channel><title>Lab</title></channel><!--";
    const std::string tail = "--></rss>";
    return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

// Turns German on for a scope. The destructor restores English even when a failed ASSERT leaves
// the test early. It does not remember the language before, so scopes must not be nested, and a
// copy would switch back too soon.
struct German {
    German() { i18n::apply_language_choice("de"); }
    ~German() { i18n::set_active_language(i18n::kEnglishIndex); }
    German(const German&) = delete;
    German& operator=(const German&) = delete;
};

// The status is wrapped in U+2066 and U+2069, which do not show when printed but count in the
// exact comparisons below.
constexpr const char* kBusy = "the server is busy (\u2066429 Too Many Requests\u2069); try again later";
constexpr const char* kBusyGerman =
    "der Server ist ausgelastet (\u2066429 Too Many Requests\u2069); versuchen Sie es sp\u00e4ter noch "
    "einmal";

// Polls for up to 30 seconds and returns a copy, so the caller can walk the events without holding
// the lock while the originals stay queued. On a timeout the copy is shorter than asked for. The
// callers therefore assert the size before they use it; an ASSERT cannot stand here because the
// function returns a value.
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
    // A chunked reply does not announce its length, so its size can be checked only against the
    // bytes as they arrive. The plain reply of the same size covers the other way.
    TestReply chunked_over = reply(feed_of_size(kFeedLimit + 1));
    chunked_over.chunked = true;
    s.route("/feed", reply(kFeed));
    s.route("/zipped", zipped);
    // The limit is inclusive: exactly kFeedLimit bytes are read, and one byte more is refused.
    s.route("/exact", reply(feed_of_size(kFeedLimit)));
    s.route("/over", reply(feed_of_size(kFeedLimit + 1)));
    s.route("/chunked-over", chunked_over);
    s.route("/page", reply("<html><body>sign in</body></html>"));
    s.route_redirect_chain("/moved", 2, reply(kFeed));
    struct Case {
        std::string address;
        // A "?" stands for a failure of the transport itself, which is checked by its status code
        // and not by its full text.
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
    // Two workers run the readings side by side, so the results arrive in no fixed order and must
    // be matched to their cases by feed id.
    platform::Runtime runtime("rss test", 2);
    auto events = std::make_shared<RssEvents>();
    std::atomic<std::size_t> woken = 0;
    // Set before the first reading is spawned, because the workers call it from their own threads;
    // the counter is atomic for the same reason.
    events->wake = [&] { ++woken; };
    std::uint64_t id = 0;
    // Ids start at 1, so the case of a result is at index id - 1: feed 5 is cases[4], the plain
    // reply that is one byte too large.
    for (const Case& c : cases) spawn_feed_read(runtime, ++id, c.address, {}, events);
    std::vector<RssEvent> got = wait_for(events, std::size(cases));
    ASSERT_EQ(got.size(), std::size(cases));
    // Each reading wakes the loop, which takes it in its next pass.
    EXPECT_TRUE(kzo::testing::eventually([&] { return woken == std::size(cases); }, 5s));
    for (const RssEvent& event : got) {
        const FeedRead& read = std::get<FeedRead>(event);
        // An id of 0 would wrap the index below, so it must be ruled out first.
        ASSERT_GE(read.feed_id, 1u);
        const Case& c = cases[read.feed_id - 1];
        if (c.error.empty()) {
            // The outcome is either the feed or a failure. Asking with get_if lets a wrong one be
            // reported with its address and its reason instead of throwing.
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
                // The failure still holds the typed status, so the code can be compared as a
                // number and need not be picked out of the text.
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

// The reading's own refusals, and the server's, are said in the interface language; the log keeps English.
TEST(FeedReading, ARefusalReadsGermanWhileGermanIsActive) {
    KZO_SKIP_WITHOUT_NETNS();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    auto& s = **server;
    s.route("/busy", kzo::testing::reply(429, "slow down", {}));
    // The body is a good feed in plain text, so the refusal can only come from the encoding named
    // in the header.
    s.route("/brotli", kzo::testing::reply(200, kFeed, {{"Content-Encoding", "br"}}));
    s.route("/broken", kzo::testing::reply(200, "not gzip at all", {{"Content-Encoding", "gzip"}}));
    s.route("/page", reply("<html><body>sign in</body></html>"));
    s.route("/doctype", reply("<!DOCTYPE rss SYSTEM 'x'><rss><channel/></rss>"));
    // The text breaks off inside the title, after 24 bytes, and the expected position 23 is the
    // last of them counted from zero. In German only the words around the parser's message change;
    // the message itself stays as it is.
    s.route("/cut", reply("<rss><channel><title>cut"));
    struct Case {
        std::string address;
        std::string english;
        std::string german;
        // Only the busy server needs this, since its log line is shorter than the sentence shown
        // to the user. The initializer lets the other cases leave the field out.
        std::string logged = std::string();  // empty: the English shown
    };
    const Case cases[] = {
        {s.url("/busy"), kBusy, kBusyGerman, "server busy (429 Too Many Requests)"},
        {s.url("/brotli"), "the server sent it encoded as br",
         "der Server hat die Daten als br codiert gesendet"},
        {s.url("/broken"), "the server sent broken gzip data",
         "der Server hat fehlerhafte gzip-Daten gesendet"},
        {s.url("/page"), "not an RSS or Atom feed (<html>)", "kein RSS- oder Atom-Feed (<html>)"},
        {s.url("/doctype"), "a document type declaration is not allowed",
         "eine Dokumenttyp-Deklaration ist nicht erlaubt"},
        {s.url("/cut"), "Start-end tags mismatch at byte 23", "Start-end tags mismatch bei Byte 23"},
        {"feeds/latest.xml", "feeds/latest.xml: not an absolute web address",
         "feeds/latest.xml: keine absolute Webadresse"},
        {"ftp://127.0.0.1/feed.xml", "ftp://127.0.0.1/feed.xml: not a web address",
         "ftp://127.0.0.1/feed.xml: keine Webadresse"},
    };
    platform::Runtime runtime("rss test", 2);
    auto events = std::make_shared<RssEvents>();
    std::uint64_t id = 0;
    for (const Case& c : cases) spawn_feed_read(runtime, ++id, c.address, {}, events);
    // The readings have finished while English was active. The German texts checked below
    // therefore show that a failure is put into words when it is asked for, not when it happens.
    const std::vector<RssEvent> got = wait_for(events, std::size(cases));
    ASSERT_EQ(got.size(), std::size(cases));
    for (const RssEvent& event : got) {
        const FeedRead& read = std::get<FeedRead>(event);
        const Case& c = cases[read.feed_id - 1];
        const auto* failure = std::get_if<JobFailure>(&read.outcome);
        ASSERT_TRUE(failure) << c.address;
        EXPECT_EQ(job_failure_text(*failure), c.english);
        // The English check must come before this line. The scope then lasts to the end of the
        // loop's turn, so the log text is taken while German is active and must still be English.
        // The next event starts in English again.
        const German german;
        EXPECT_EQ(job_failure_text(*failure), c.german);
        EXPECT_EQ(job_failure_log_text(*failure), c.logged.empty() ? c.english : c.logged);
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
        std::string german;
    };
    // The links fail at three stages: there is none, it is of a kind that cannot be used, or its
    // file is one byte over the limit once fetched.
    const Case cases[] = {
        {"", "the article names no torrent", "der Artikel nennt keinen Torrent"},
        {"ed2k://|file|x|1|h|/", "ed2k://|file|x|1|h|/: not a torrent or magnet link",
         "ed2k://|file|x|1|h|/: kein Torrent- oder Magnet-Link"},
        {(*server)->url("/huge.torrent"), "larger than a torrent file can be",
         "größer, als eine Torrent-Datei sein darf"},
    };
    platform::Runtime runtime("rss test", 2);
    auto lookups = std::make_shared<platform::WaitingWorkers>("rss lookups", 4);
    auto events = std::make_shared<RssEvents>();
    // None of the three cases gets as far as having a torrent to list, so a context with nothing
    // set up in it is enough.
    auto context = std::make_shared<TorrentContext>();
    std::uint64_t rule = 0;
    for (const Case& c : cases) {
        RssLookup lookup;
        lookup.article.title = "Show";
        lookup.article.torrent = c.link;
        // The rule's id serves as the key back to the case: id 3 is cases[2], the file that is too
        // large. The title, feed id and folder are the same for all lookups and must come back
        // unchanged in the event.
        lookup.rule_id = ++rule;
        lookup.feed_id = 9;
        lookup.folder = "/srv/shows";
        spawn_rss_lookup(runtime, lookups, context, std::move(lookup), {}, 5s, events);
    }
    std::vector<RssEvent> got = wait_for(events, std::size(cases));
    ASSERT_EQ(got.size(), std::size(cases));
    for (const RssEvent& event : got) {
        const TorrentListed& listed = std::get<TorrentListed>(event);
        EXPECT_EQ(listed.title, "Show");
        EXPECT_EQ(listed.feed_id, 9u);
        EXPECT_EQ(listed.folder, std::filesystem::path("/srv/shows"));
        ASSERT_TRUE(std::holds_alternative<JobFailure>(listed.outcome));
        const JobFailure& failure = std::get<JobFailure>(listed.outcome);
        EXPECT_EQ(job_failure_text(failure), cases[listed.rule_id - 1].error);
        // As with the readings, English is checked before the switch, and the log text after it,
        // where it must still equal the English one.
        const German german;
        EXPECT_EQ(job_failure_text(failure), cases[listed.rule_id - 1].german);
        EXPECT_EQ(job_failure_log_text(failure), cases[listed.rule_id - 1].error);
    }
}

// The feeds' services over a bare core on the fake clock, with one feed of that address read every five
// minutes; the store is saved in `dir`.
struct ReadsOnTheClock {
    // Declared first and so destroyed last: the folder is still there while the services go down.
    kzo::testing::TempDir dir{"rss-pass"};
    std::shared_ptr<platform::Runtime> runtime =
        std::make_shared<platform::Runtime>(platform::RuntimeOptions{"rss-rt", 2, "rss-blk", 2, {}});
    std::shared_ptr<TorrentContext> context = std::make_shared<TorrentContext>();
    TorrentServices services{runtime, context};
    platform::FakeClock clock;
    AppCore core;

    explicit ReadsOnTheClock(const std::string& address) {
        // The callback holds `this`, so the object must stay where it was built.
        context->torrents_folder = [this] { return std::optional(dir.path() / "torrents"); };
        services.attach(core.core_parts());
        core.clock = &clock;
        core.settings = std::make_shared<const model::Settings>(model::default_settings());
        model::LoadedRss loaded;
        model::Feed feed;
        feed.id = 1;
        feed.url = address;
        loaded.store.feeds = {feed};
        // Five minutes is also the shortest interval the schedule allows, so the feed falls due
        // 300 seconds after a reading.
        loaded.store.minutes = 5;
        services.rss().load(std::move(loaded), dir.path() / "rss.json");
    }
    // Passes until the reading in flight has come back.
    void settle() {
        EXPECT_TRUE(kzo::testing::eventually(
            [&] {
                // A tick both starts a due reading and takes in a finished one, so it has to run
                // again at each poll. The fake clock stands still meanwhile, so a feed just read
                // is not due again and the wait can end. When nothing is due, the first tick
                // leaves nothing in flight and the wait ends at once.
                services.run_torrent_tick();
                return services.rss().feeds_in_flight().empty();
            },
            30s));
    }
};

TEST(RssInThePass, AFeedThatFailedIsReadAgainOnlyOnceItsIntervalHasPassedOnTheClock) {
    KZO_SKIP_WITHOUT_NETNS();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    auto& s = **server;
    TestReply missing;
    missing.status = 404;
    // The first request gets the 404 and the second the feed, so the server's hit count tells
    // which answer the services have seen.
    s.route_sequence("/feed", {missing, reply(kFeed)});
    ReadsOnTheClock on(s.url("/feed"));
    TorrentServices& services = on.services;
    platform::FakeClock& clock = on.clock;
    // A reference into the store: later ticks change what it shows, with no need to fetch it
    // again.
    const model::Feed& kept = services.rss().store().feeds[0];
    // Passes until the reading in flight has come back; the server's count of readings then.
    auto settle = [&] {
        on.settle();
        return s.hits("/feed");
    };
    EXPECT_EQ(settle(), 1u);
    EXPECT_NE(kept.error.value_or("").find("404"), std::string::npos) << kept.error.value_or("");
    EXPECT_FALSE(kept.good);
    // At 299 seconds the feed is not due, so settling makes no request and the count stays 1. One
    // second later, at exactly 300, it is read again.
    clock.advance(5min - 1s);
    EXPECT_EQ(settle(), 1u);
    clock.advance(1s);
    services.run_torrent_tick();
    EXPECT_EQ(settle(), 2u);
    EXPECT_TRUE(kept.good);
    EXPECT_FALSE(kept.error);
    EXPECT_EQ(kept.title, "Lab");
    services.rss().wait_saved();
    // Read only after the wait above, so the file holds the good reading and not the failed one
    // before it.
    auto saved = model::read_rss_store(platform::read_file(on.dir.path() / "rss.json").value_or(""));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->feeds[0].good);
    EXPECT_EQ(saved->feeds[0].articles.size(), 1u);
    // Shut down while the core is still there: `core` is declared after `services` and is
    // therefore destroyed before it.
    services.shutdown();
}

// A refused reading keeps its failure as the value it was until a good one: its line follows the interface
// language, while the store keeps the text as it was worded then, and saves it.
TEST(RssInThePass, ARefusedFeedKeepsItsFailureUntilItIsReadAgain) {
    KZO_SKIP_WITHOUT_NETNS();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    auto& s = **server;
    s.route_sequence("/feed", {kzo::testing::reply(429, "slow down", {}), reply(kFeed)});
    ReadsOnTheClock on(s.url("/feed"));
    TorrentServices& services = on.services;
    platform::FakeClock& clock = on.clock;
    const model::Feed& kept = services.rss().store().feeds[0];
    auto settle = [&] { on.settle(); };
    settle();
    // The failures are kept by feed id, apart from the store, which holds only the text.
    const auto failed = services.rss().feed_failures().find(1);
    ASSERT_NE(failed, services.rss().feed_failures().end());
    // Refers into the map's entry, which the good reading further down removes, so it must not be
    // used after the clock is advanced.
    const JobFailure& failure = failed->second;
    ASSERT_TRUE(failure.download() && failure.download()->get<net::fail::Throttled>())
        << job_failure_log_text(failure);
    EXPECT_EQ(kept.error, kBusy) << "worded as it failed";
    {
        const German german;
        EXPECT_EQ(job_failure_text(failure), kBusyGerman);
        // The stored text was worded when the reading failed, in English, and changing the
        // language does not reword it. The same text is then expected in the saved file.
        EXPECT_EQ(kept.error, kBusy);
    }
    services.rss().wait_saved();
    auto saved = model::read_rss_store(platform::read_file(on.dir.path() / "rss.json").value_or(""));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->feeds[0].error, kBusy);

    // Exactly one interval, so the next tick starts the second reading. Its success must clear the
    // kept failure and the stored text together.
    clock.advance(5min);
    settle();
    EXPECT_EQ(s.hits("/feed"), 2u);
    EXPECT_TRUE(services.rss().feed_failures().empty());
    EXPECT_FALSE(kept.error);
    services.shutdown();
}

}  // namespace
}  // namespace kzo::app
