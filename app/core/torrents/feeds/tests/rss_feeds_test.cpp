// The RSS work of each pass on the fake clock: when feeds are read and read again after a failure, what a
// reading keeps, which rule takes a new article, and the activity log's line for every outcome of an add.
#include <gtest/gtest.h>

#include "app/core/torrents/feeds/rss_feeds.hpp"
#include "app/core/view/list/list_state.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// U+2068 opens a first-strong isolate and U+2069 closes it. The log lines put such invisible marks
// around inserted values, so an expected text without them would look the same in a failure
// message and still compare unequal.
constexpr std::string_view kFsi = "\u2068";
constexpr std::string_view kPdi = "\u2069";

std::string iso(std::string_view text) {
    return std::string(kFsi) + std::string(text) + std::string(kPdi);
}

std::int64_t unix_now(const platform::FakeClock& clock) {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
}

// Id, title and link follow from the arguments alone, so two calls with the same arguments give
// equal articles. The tests rely on that to compare whole articles and to make a feed repeat one.
// The default title, such as "Other 5", does not contain "show", so the rules used below leave it
// alone.
model::Article article(int n, std::string title = "") {
    model::Article a;
    a.id = "id-" + std::to_string(n);
    a.title = title.empty() ? "Other " + std::to_string(n) : std::move(title);
    a.torrent = "magnet:?xt=urn:btih:" + std::to_string(n);
    return a;
}

// The rule's feed list stays empty, which lets it take articles from whichever feed is read; a
// test that wants it tied to one feed sets `feeds` itself.
model::RssRule rule(std::uint64_t id, std::string name, std::string must) {
    model::RssRule r;
    r.id = id;
    r.name = std::move(name);
    r.enabled = true;
    r.must = std::move(must);
    return r;
}

// The hash is whatever the caller passes and is not computed from `bytes`, so a test can make a
// torrent equal to a listed one, or different from it, at will.
torrent::ListedTorrent listed_torrent(std::string hash) {
    torrent::ListedTorrent t;
    t.name = "Show";
    t.info_hash = std::move(hash);
    t.files = {{"Show/e1.mkv", 100, false}};
    t.bytes = "d4:infod4:name4:Showee";
    return t;
}

// The three seams record what they are asked instead of using the network or an engine. A test
// answers by pushing an event and running a pass, so everything happens on the test's thread and
// in a fixed order. `dir` is declared before `rss` and so outlives it, which keeps the folder
// there for the store's file.
struct RssWork : ::testing::Test {
    RssWork() {
        list.clock = &clock;
        model::Settings chosen = model::default_settings();
        // A rule without a folder of its own puts its downloads here, so lookups for such rules
        // must name this path.
        chosen.category_dirs = {{"Torrents", (dir.path() / "Torrents").string()}};
        settings = std::make_shared<const model::Settings>(std::move(chosen));
        RssSeams seams;
        // Nothing answers by itself: a feed stays in flight until the test pushes its FeedRead.
        seams.read = [this](std::uint64_t id, std::string url, std::shared_ptr<RssEvents>) {
            reads.emplace_back(id, std::move(url));
        };
        seams.look_up = [this](RssLookup lookup, std::shared_ptr<RssEvents>) {
            lookups.push_back(std::move(lookup));
        };
        // The request is recorded before the refusal is decided, so `adds` counts refused ones
        // too. The id uses the size after the push: if the first add is refused and the second
        // accepted, the new item gets 102. Ids from 101 up cannot collide with the item of id 1
        // that a test lists itself.
        seams.add = [this](AddTorrentResult result) -> std::optional<std::uint64_t> {
            adds.push_back(result);
            if (refuse_adds) return std::nullopt;
            model::Item item;
            item.id = 100 + adds.size();
            item.torrent = model::TorrentSpec{};
            item.torrent->hash = result.listing.hash;
            list.add_item(item);
            return item.id;
        };
        rss = std::make_unique<RssFeeds>(std::move(seams));
        model::LoadedRss loaded;
        model::Feed feed;
        feed.id = 1;
        feed.url = "http://127.0.0.1:1/feed.xml";
        // The blanks around this title are deliberate: a log line that names the feed must show
        // "Shows" without them. Feed 2 has no title, so that a reading can supply one.
        feed.title = " Shows ";
        loaded.store.feeds = {feed};
        feed.id = 2;
        feed.url = "http://127.0.0.1:1/other.xml";
        feed.title = "";
        loaded.store.feeds.push_back(feed);
        loaded.store.minutes = 30;
        rss->load(std::move(loaded), dir.path() / "rss.json");
    }
    // One turn of the loop: it takes in the events pushed so far and starts the readings that are
    // due. The time given is the fake clock's, in whole seconds, so a test decides exactly when a
    // feed falls due.
    void pass() {
        rss->handle_rss_events(RssPass{list, settings, downloads_folder_override, default_folder, {}},
                               unix_now(clock));
    }
    // The queue is shared with worker threads in real use, hence the mutex. It is released on
    // return, before the test runs the pass that takes the event.
    void push(RssEvent event) {
        std::lock_guard hold(rss->events()->mutex);
        rss->events()->value.push_back(std::move(event));
    }
    // The feed read well once with these articles, so that its next reading runs the rules.
    void read_once(std::uint64_t feed, std::vector<model::Article> articles) {
        push(FeedRead{feed, ReadFeed{"", std::move(articles)}});
        pass();
    }
    std::vector<std::string> log_texts() {
        std::vector<std::string> out;
        for (const auto& [time, text] : rss->store().log) out.push_back(text);
        return out;
    }

    kzo::testing::TempDir dir{"rss"};
    platform::FakeClock clock;
    ListState list;
    std::shared_ptr<const model::Settings> settings;
    std::optional<std::string> downloads_folder_override;
    fs::path default_folder;
    std::unique_ptr<RssFeeds> rss;
    std::vector<std::pair<std::uint64_t, std::string>> reads;
    std::vector<RssLookup> lookups;
    std::vector<AddTorrentResult> adds;
    bool refuse_adds = false;
};

// Five minutes is the floor: 0 and 5 both give 300 seconds, while 6 gives 360. A feed fetched at
// 1000 with an interval of 300 is due from 1300 on, that second included. A time before the last
// fetch also counts as due; otherwise a clock set back would silence the feed until it had caught
// up.
TEST(FeedSchedule, IntervalsAndDueFeeds) {
    EXPECT_EQ(feed_interval_seconds(0), 300);
    EXPECT_EQ(feed_interval_seconds(5), 300);
    EXPECT_EQ(feed_interval_seconds(6), 360);
    model::Feed feed;
    EXPECT_TRUE(feed_due(feed, 1000, 300));  // never read
    feed.fetched = 1000;
    EXPECT_FALSE(feed_due(feed, 1299, 300));
    EXPECT_TRUE(feed_due(feed, 1300, 300));
    EXPECT_TRUE(feed_due(feed, 999, 300));  // the clock went back
}

TEST(RssLog, TheFiftyNewestLinesStay) {
    std::vector<model::RssLogEntry> log;
    for (int i = 0; i < 51; ++i) append_rss_log(log, i, "line " + std::to_string(i));
    ASSERT_EQ(log.size(), 50u);
    EXPECT_EQ(log.front(), (model::RssLogEntry{1, "line 1"}));
    EXPECT_EQ(log.back(), (model::RssLogEntry{50, "line 50"}));
}

TEST_F(RssWork, FeedsAreReadWhenDueOnceAtATimeAndAFailureWaitsAnInterval) {
    pass();
    using Read = std::pair<std::uint64_t, std::string>;
    EXPECT_EQ(reads,
              (std::vector<Read>{{1, "http://127.0.0.1:1/feed.xml"}, {2, "http://127.0.0.1:1/other.xml"}}));
    // Still being read: no second task, whatever the clock says.
    clock.advance(2h);
    // Two hours is four times the interval, so only the readings still in flight hold back a
    // second one. Asking for feed 1 directly is held back in the same way.
    pass();
    rss->start_feed_fetch(1);
    EXPECT_EQ(reads.size(), 2u);
    EXPECT_EQ(rss->feeds_in_flight(), (std::set<std::uint64_t>{1, 2}));

    // The interval counts from the pass that takes the result, not from when the reading began two
    // hours earlier. A failure sets `fetched` as well; without that the feed would be due again in
    // the very next pass.
    const std::int64_t failed_at = unix_now(clock);
    push(FeedRead{1, PlainText{"connection refused"}});
    push(FeedRead{2, ReadFeed{"Other", {article(1)}}});
    pass();
    const model::Feed& one = rss->store().feeds[0];
    EXPECT_EQ(one.error, "connection refused");
    EXPECT_EQ(one.fetched, failed_at);
    EXPECT_FALSE(one.good);
    EXPECT_TRUE(rss->store().feeds[1].good);
    EXPECT_EQ(rss->store().feeds[1].title, "Other");
    EXPECT_TRUE(rss->feeds_in_flight().empty());
    EXPECT_EQ(reads.size(), 2u);

    // Thirty minutes after the failure, not before, both are read again.
    clock.advance(30min - 1s);
    pass();
    EXPECT_EQ(reads.size(), 2u);
    clock.advance(1s);
    pass();
    EXPECT_EQ(reads.size(), 4u);
    // A clock set back makes a feed due at once.
    push(FeedRead{1, ReadFeed{}});
    // Feed 2's second reading is still unanswered here, so it cannot start another. Only feed 1,
    // just read, is free to react to the clock, which is why the count goes from 4 to 5 and not to
    // 6.
    pass();
    clock.set_system(clock.system_now() - 1h);
    pass();
    EXPECT_EQ(reads.size(), 5u);
    EXPECT_EQ(reads.back().first, 1u);

    // What changed is saved.
    rss->wait_saved();
    // The file may be read only once the pending save is done, or it could still hold an earlier
    // state.
    auto saved = model::read_rss_store(platform::read_file(dir.path() / "rss.json").value_or(""));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->feeds[0].good);
    EXPECT_EQ(saved->feeds[1].articles, (std::vector<model::Article>{article(1)}));
}

TEST_F(RssWork, AFirstReadingOnlyRecordsAndTheNextOneTriesTheRulesOnNewArticles) {
    rss->store().rules = {rule(7, "Shows", "show")};
    std::vector<model::Article> thirty;
    for (int i = 0; i < 30; ++i) thirty.push_back(article(i, "Show " + std::to_string(i)));
    read_once(1, thirty);
    // A reference into the store, so the checks further down see what each later pass made of the
    // feed.
    const model::Feed& feed = rss->store().feeds[0];
    EXPECT_TRUE(feed.good);
    EXPECT_EQ(feed.articles.size(), 30u);
    EXPECT_EQ(feed.seen.size(), 30u);
    EXPECT_TRUE(lookups.empty());

    std::vector<model::Article> next = thirty;
    // The new article goes in among the known ones, not in front, so it must be found by its id
    // and not by its place. It keeps index 3 in the result, and its second copy at the end adds
    // neither an article nor a lookup.
    next.insert(next.begin() + 3, article(30, "Show S01E05 720p"));
    next.push_back(article(30, "Show S01E05 720p"));  // repeated by the feed: one article
    push(FeedRead{1, ReadFeed{"", next}});
    pass();
    EXPECT_EQ(feed.articles.size(), 31u);
    EXPECT_EQ(feed.articles[3], article(30, "Show S01E05 720p"));
    EXPECT_EQ(feed.seen.front(), "id-30");
    EXPECT_EQ(feed.seen.size(), 31u);
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].article.id, "id-30");
    EXPECT_EQ(lookups[0].rule_id, 7u);
    EXPECT_EQ(lookups[0].feed_id, 1u);
    EXPECT_EQ(lookups[0].folder, dir.path() / "Torrents");
    // The episode is noted in a normal form, S01E05 becoming S1E5. The differently written title
    // of article 31 below gives the same key and is therefore not looked up again.
    EXPECT_EQ(rss->store().rules[0].done, (std::vector<std::string>{"S1E5"}));

    // The same episode again, in another article: that rule has it already.
    push(FeedRead{1, ReadFeed{"", {article(31, "Show.S01E05.1080p")}}});
    pass();
    EXPECT_EQ(lookups.size(), 1u);
    // Old articles stay behind the read ones, at most 200; seen ids at most 1000.
    std::vector<model::Article> many;
    // These 1300 articles exceed both limits at once, and the read ones come first: 200 articles
    // and 1000 ids are kept, each list starting at id-1000. The older "Show" articles are pushed
    // out.
    for (int i = 1000; i < 2300; ++i) many.push_back(article(i));
    push(FeedRead{1, ReadFeed{"", many}});
    pass();
    EXPECT_EQ(feed.articles.size(), 200u);
    EXPECT_EQ(feed.articles.front().id, "id-1000");
    EXPECT_EQ(feed.seen.size(), 1000u);
    EXPECT_EQ(feed.seen.front(), "id-1000");
}

TEST_F(RssWork, TheFirstRuleThatTakesAnArticleWinsAndRulesKeepToTheirFeeds) {
    // The rules ahead of "First" each drop out for another reason on feed 1: one watches feed 2
    // only, one is disabled, and one has a pattern that is no valid expression. None of them may
    // stop the search, and "Second" must not get an article that "First" has taken.
    model::RssRule elsewhere = rule(1, "Elsewhere", "show");
    elsewhere.feeds = {2};
    model::RssRule off = rule(2, "Off", "show");
    off.enabled = false;
    model::RssRule broken = rule(3, "Broken", "(");
    broken.regex = true;
    model::RssRule first = rule(4, "First", "show");
    // The blanks must be gone from the folder that the lookup receives.
    first.folder = "  /srv/shows  ";
    first.later = true;
    rss->store().rules = {elsewhere, off, broken, first, rule(5, "Second", "show")};
    // An empty reading is enough to count as the feed's first, so the rules run on the next one.
    read_once(1, {});
    read_once(1, {article(1, "Show S02E01"), article(2, "Weather")});
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].rule_id, 4u);
    EXPECT_EQ(lookups[0].folder, fs::path("/srv/shows"));
    // On the other feed the rule that watches it takes the article first.
    read_once(2, {});
    read_once(2, {article(3, "Show S03E01")});
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups[1].rule_id, 1u);

    // Its `later` adds the torrent without starting it, into the rule's folder.
    push(TorrentListed{"Show S02E01", listed_torrent("aaaa"), 4, 1, "/srv/shows", {}});
    // The event brings only the rule's id, 4, so `later` is taken from the stored rule when the
    // torrent is added.
    pass();
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_FALSE(adds[0].start_now);
    EXPECT_EQ(adds[0].folder, fs::path("/srv/shows"));
    EXPECT_EQ(adds[0].listing.hash, "aaaa");
    EXPECT_TRUE(adds[0].create_folder);
    EXPECT_FALSE(adds[0].only_files);
    // Added as the user's own: its progress window opens when it starts, in the window program.
    EXPECT_FALSE(adds[0].no_progress_window);
    EXPECT_FALSE(adds[0].magnet);
}

// A reading's failure arrives as the transport's: the feed's line says it in the interface language, the log
// in English.
TEST_F(RssWork, AFailedReadingIsTranslatedForTheFeedAndEnglishInTheLog) {
    pass();
    i18n::apply_language_choice("de");
    log::Capture capture;
    push(FeedRead{1, engine::DownloadFailure(net::fail::Status{404})});
    pass();
    // The text is copied and English restored before the first ASSERT, since a failed ASSERT
    // leaves the test at once and would leave German on for the tests after it.
    const std::optional<std::string> shown = rss->store().feeds[0].error;
    i18n::set_active_language(i18n::kEnglishIndex);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->starts_with("der Server hat mit ")) << *shown;
    EXPECT_NE(shown->find("404"), std::string::npos) << *shown;
    const std::string logged = capture.text();
    EXPECT_NE(logged.find("rss: feed 1: server answered 404"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("der Server"), std::string::npos) << logged;
    // The failure itself is kept for the window until a reading goes well.
    ASSERT_TRUE(rss->feed_failures().contains(1));
    EXPECT_EQ(rss->feed_failures().at(1), JobFailure(engine::DownloadFailure(net::fail::Status{404})));
    EXPECT_FALSE(rss->feed_failures().contains(2));
    push(FeedRead{1, ReadFeed{"", {}}});
    pass();
    EXPECT_FALSE(rss->feed_failures().contains(1));
    EXPECT_FALSE(rss->store().feeds[0].error);
}

TEST_F(RssWork, EachOutcomeOfALookedUpTorrentHasItsLine) {
    rss->store().rules = {rule(7, "Shows", "show")};
    model::Item listed;
    listed.id = 1;
    listed.torrent = model::TorrentSpec{};
    // Upper case on purpose: the events below carry "bbbb", so a listed torrent must be recognised
    // whatever the case of its hash.
    listed.torrent->hash = "BBBB";
    list.add_item(listed);
    struct Case {
        TorrentListed event;
        bool refuse = false;
        std::string line;  // empty: no line
    };
    const fs::path folder = dir.path() / "Torrents";
    // A path is isolated as left-to-right with U+2066, unlike the other values, which use U+2068.
    const std::string lri_folder = "\u2066" + folder.string() + std::string(kPdi);
    // B2 has no listing to take a hash from, so its hash comes in the event's last field and turns
    // a failure into "already in the list". C names a file that exists. F names rule 99, which is
    // not in the store, so it is dropped without an add or a line.
    Case cases[] = {
        {{"A", PlainText{"no peers sent its metadata"}, 7, 1, folder, {}},
         false,
         // Beside an isolated name, every value is isolated.
         iso("A") + ": not added: " + iso("no peers sent its metadata")},
        {{"B", listed_torrent("bbbb"), 7, 1, folder, {}}, false, iso("B") + ": already in the list"},
        // A magnet of a listed torrent that the engine would not list again.
        {{"B2", PlainText{"the torrent was started instead of listed"}, 7, 1, folder, {}, "bbbb"},
         false,
         iso("B2") + ": already in the list"},
        {{"C", listed_torrent("cccc"), 7, 1, folder, {folder / "Show" / "e1.mkv"}},
         false,
         iso("C") + ": not added: files of its names are already in " + lri_folder},
        {{"D", listed_torrent("dddd"), 7, 1, folder, {}}, true, iso("D") + ": not added"},
        {{"E", listed_torrent("eeee"), 7, 1, folder, {}}, false, iso("E") + ": added by " + iso("Shows")},
        {{"F", listed_torrent("ffff"), 99, 1, folder, {}}, false, ""},
    };
    for (Case& c : cases) {
        const std::size_t lines = rss->store().log.size();
        refuse_adds = c.refuse;
        push(std::move(c.event));
        pass();
        if (c.line.empty()) {
            EXPECT_EQ(rss->store().log.size(), lines);
        } else {
            ASSERT_EQ(rss->store().log.size(), lines + 1) << c.line;
            EXPECT_EQ(rss->store().log.back().second, c.line);
            EXPECT_EQ(rss->store().log.back().first, unix_now(clock));
        }
    }
    // Only D (refused) and E reached the add; E's download says where it came from.
    ASSERT_EQ(adds.size(), 2u);
    // The two items are the one listed at the start and E. D was recorded by the seam but refused,
    // so it left no item.
    ASSERT_EQ(list.items().size(), 2u);
    const model::Item& added = list.items().back();
    EXPECT_EQ(added.torrent->hash, "eeee");
    ASSERT_FALSE(added.log.empty());
    // The first name is the rule's and the second the feed's, whose stored title is " Shows " with
    // blanks.
    EXPECT_EQ(added.log.back().second, "Added by the RSS rule " + iso("Shows") + " from " + iso("Shows"));
}

}  // namespace
}  // namespace kzo::app
