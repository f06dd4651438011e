// The Feeds tab's edits of the RSS store: adding by the typed address, removing with the rules rewired,
// the interval's box, the row texts, the empty notices, the status line and the opening state.
#include <gtest/gtest.h>

#include "app/core/view/rss/rss_edits.hpp"

namespace kzo::app {
namespace {

// Sets only the id, address and title. The fetch time, error and articles keep the model's
// defaults, so a feed made here counts as not fetched yet until a test sets them.
model::Feed feed(std::uint64_t id, std::string url, std::string title = "") {
    model::Feed f;
    f.id = id;
    f.url = std::move(url);
    f.title = std::move(title);
    return f;
}

// An enabled rule. An empty list makes it a rule on every feed, not on none, which is why a
// removal has to tell such a rule from one that has just lost its last feed.
model::RssRule watching(std::uint64_t id, std::vector<std::uint64_t> feeds) {
    model::RssRule r;
    r.id = id;
    r.enabled = true;
    r.feeds = std::move(feeds);
    return r;
}

TEST(AddFeed, TrimsTakesTheSameAddressAndRefusesWhatIsNoWebAddress) {
    model::RssStore store;  // a new store: next id 0
    auto added = add_feed(store, "  https://example.org/feed.xml \t");
    ASSERT_TRUE(added);
    // The answer is the row first, then the id. A counter still at 0 hands out 1, so the first
    // feed gets id 1 and the counter moves on to 2.
    EXPECT_EQ(*added, (FeedAdded{0, 1}));
    EXPECT_EQ(store.feeds[0].url, "https://example.org/feed.xml");
    EXPECT_EQ(store.next_id, 2u);
    EXPECT_FALSE(store.feeds[0].fetched);

    // The same address is the same feed; in capitals it is another, as addresses compare as typed.
    EXPECT_EQ(*add_feed(store, "https://example.org/feed.xml"), (FeedAdded{0, 1}));
    EXPECT_EQ(*add_feed(store, "HTTPS://example.org/feed.xml"), (FeedAdded{1, 2}));
    EXPECT_EQ(store.feeds.size(), 2u);
    EXPECT_EQ(store.feeds[1].url, "HTTPS://example.org/feed.xml");

    struct Case {
        const char* typed;
        FeedRefusal refusal;
    };
    const Case refused[] = {
        {"example.org/feed.xml", FeedRefusal::NotWeb},
        {"ftp://example.org/feed.xml", FeedRefusal::NotWeb},
        {"http://", FeedRefusal::NotWeb},
        {"https:", FeedRefusal::NotWeb},
        {"   ", FeedRefusal::Blank},
        {"", FeedRefusal::Blank},
    };
    // Taken with both feeds listed, so the comparison after the loop shows that no refused text
    // appended a feed or used up an id.
    const model::RssStore before = store;
    for (const Case& c : refused) {
        auto answer = add_feed(store, c.typed);
        // An assertion that stops the test, because error() may be read only when the answer holds
        // no feed.
        ASSERT_FALSE(answer) << c.typed;
        EXPECT_EQ(answer.error(), c.refusal) << c.typed;
    }
    EXPECT_EQ(store, before);
}

TEST(RemoveFeed, RewiresTheRulesAndMovesTheSelection) {
    model::RssStore store;
    store.feeds = {feed(1, "http://a/"), feed(2, "http://b/"), feed(3, "http://c/")};
    // One rule for each outcome of removing feed 2: it watches that feed alone, that feed and
    // another, or every feed through an empty list.
    store.rules = {watching(10, {2}), watching(11, {2, 3}), watching(12, {})};
    EXPECT_EQ(remove_feed(store, 1), 1u);  // row 2 of 3: the feed that was row 3
    EXPECT_EQ(feed_ids(store.feeds), (std::vector<std::uint64_t>{1, 3}));
    // Left with no feed: switched off and marked; a rule watching others keeps them; one watching every
    // feed is not touched.
    EXPECT_FALSE(store.rules[0].enabled);
    EXPECT_TRUE(store.rules[0].feeds_gone);
    EXPECT_TRUE(store.rules[0].feeds.empty());
    EXPECT_EQ(store.rules[1].feeds, (std::vector<std::uint64_t>{3}));
    EXPECT_TRUE(store.rules[1].enabled);
    EXPECT_TRUE(store.rules[2].enabled);
    EXPECT_FALSE(store.rules[2].feeds_gone);

    EXPECT_EQ(remove_feed(store, 1), 0u);  // the last of 2: the new last
    // This takes the only feed left, so there is no row to select, unlike the call before it,
    // which still had row 0 to fall back on.
    EXPECT_EQ(remove_feed(store, 0), std::nullopt);
    EXPECT_TRUE(store.feeds.empty());
    EXPECT_EQ(remove_feed(store, 0), std::nullopt);  // a stale index changes nothing
}

TEST(MinutesBox, KeepsDigitsAndTakesFiveOrMore) {
    struct Case {
        const char* typed;
        const char* box;
        std::uint32_t minutes;  // from 30
        bool saved;
    };
    // The box and the store are judged apart. "3" stays in the box while the store keeps 30, as it
    // is under five. "12345" is cut to four digits and saved as 1234. "0005" keeps its zeros in
    // the box but counts as 5. "30" is valid yet not saved, because the store already holds it.
    // Digits of other scripts are dropped like letters, which leaves an empty box.
    const Case cases[] = {
        {"3", "3", 30, false},     {"10", "10", 10, true}, {"12345", "1234", 1234, true},
        {"1a2", "12", 12, true},   {"", "", 30, false},    {"30", "30", 30, false},
        {"0005", "0005", 5, true}, {"٣٥x", "", 30, false},
    };
    for (const Case& c : cases) {
        model::RssStore store;
        store.minutes = 30;
        // The typed text is cleaned first and the store reads the cleaned box, so "1a2" becomes
        // "12" and then 12 minutes.
        const std::string box = minutes_box_text(c.typed);
        EXPECT_EQ(box, c.box) << c.typed;
        EXPECT_EQ(take_minutes(store, box), c.saved) << c.typed;
        EXPECT_EQ(store.minutes, c.minutes) << c.typed;
    }
}

TEST(FeedsTabTexts, RowsNoticesAndTheStatusLine) {
    // A title of spaces counts as none, so the row falls back to the address. The true passed
    // below adds the ellipsis.
    model::Feed unread = feed(1, "https://example.org/rss", "  ");
    EXPECT_EQ(feed_row_text(unread, true), "https://example.org/rss \u2026");
    model::Feed read = feed(2, "https://example.org/rss", " Shows ");
    EXPECT_EQ(feed_row_text(read, false), "Shows");

    EXPECT_EQ(articles_notice(nullptr).title, "No feed chosen");
    EXPECT_EQ(articles_notice(&unread).title, "Not fetched yet");
    // Any fetch time moves the notice from "Not fetched yet" to "No articles", as the feed's
    // article list is still empty.
    read.fetched = 100;
    EXPECT_EQ(articles_notice(&read).title, "No articles");

    // A copy of the feed already fetched, so it differs from `read` by its stored error alone.
    model::Feed failed = read;
    failed.error = "HTTP 404";
    model::Article dated{"a", "Show S01E02", "magnet:?xt=1", "", "Mon, 1 Jan", std::nullopt};
    model::Article undated = dated;
    undated.date.clear();
    const JobFailure busy = engine::DownloadFailure(net::fail::Throttled{503, std::nullopt});
    using L = LineTone;
    struct Case {
        std::optional<std::string> add_error;
        const model::Feed* feed;
        const model::Article* article;
        StatusLine line;
        const JobFailure* failure = nullptr;  // the feed's of this run
    };
    const Case cases[] = {
        {"refused", &failed, &dated, {"refused", L::Error}},
        {std::nullopt, &failed, &dated, {"Mon, 1 Jan  \u00b7  Show S01E02", L::Dimmed}},
        {std::nullopt, &failed, &undated, {"Show S01E02", L::Dimmed}},
        {std::nullopt, &failed, nullptr, {"Could not be read: HTTP 404", L::Error}},
        {std::nullopt,
         &failed,
         nullptr,
         {"Could not be read: \u2068the server is busy (\u2066503 Service Unavailable\u2069); try again "
          "later\u2069",
          L::Error},
         &busy},
        {std::nullopt, &read, nullptr, {"\u20660\u2069 articles", L::Dimmed}, &busy},
        {"A feed's address starts with http:// or https://",
         &failed,
         nullptr,
         {"A feed's address starts with http:// or https://", L::Error},
         &busy},
        {std::nullopt, &read, nullptr, {"\u20660\u2069 articles", L::Dimmed}},
        {std::nullopt, &unread, nullptr, {"Not fetched yet", L::Dimmed}},
        {std::nullopt, nullptr, nullptr, {"Type a feed's address above and click Add feed.", L::Dimmed}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(feeds_status_line(c.add_error, c.feed, c.article, c.failure), c.line) << c.line.text;
}

TEST(RssOpeningState, SelectsTheFirstFeedAndRuleAndShowsTheInterval) {
    model::RssStore store;
    store.minutes = 45;
    RssOpening empty = rss_state(store, false);
    EXPECT_EQ(empty.feed, std::nullopt);
    EXPECT_EQ(empty.rule, std::nullopt);
    EXPECT_EQ(empty.minutes, "45");
    EXPECT_FALSE(empty.rules_tab);
    // The opening selection is by row, not by id: feed 1 and rule 2 are both expected as 0 below.
    store.feeds = {feed(1, "http://a/")};
    store.rules = {watching(2, {})};
    RssOpening full = rss_state(store, true);
    EXPECT_EQ(full.feed, 0u);
    EXPECT_EQ(full.rule, 0u);
    EXPECT_TRUE(full.rules_tab);
}

}  // namespace
}  // namespace kzo::app
