// The Download rules tab's edits of the store: ids from the shared counter, the selection after a delete,
// the feed ticks and the mark of removed feeds, the message under the episodes, the preview and the line
// of the newest event.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/core/view/rss/rss_edits.hpp"
#include "app/core/view/rss/rss_rules.hpp"

namespace kzo::app {
namespace {

model::Feed feed(std::uint64_t id, std::string title, std::vector<std::string> titles) {
    model::Feed f;
    f.id = id;
    f.url = "https://example.org/" + std::to_string(id);
    f.title = std::move(title);
    for (std::string& t : titles) f.articles.push_back({t, t, "magnet:?xt=" + t, "", "", std::nullopt});
    return f;
}

TEST(RuleEdits, IdsComeFromTheSharedCounterAndDeleteMovesTheSelection) {
    model::RssStore store;  // next id 0
    EXPECT_EQ(add_feed(store, "https://example.org/a")->id, 1u);
    EXPECT_EQ(new_rule(store, "New rule"), 0u);
    EXPECT_EQ(store.rules[0].id, 2u);
    EXPECT_EQ(store.next_id, 3u);
    EXPECT_TRUE(store.rules[0].enabled);
    EXPECT_EQ(store.rules[0].name, "New rule");
    store.next_id = 7;
    EXPECT_EQ(new_rule(store, "Second"), 1u);
    EXPECT_EQ(store.rules[1].id, 7u);
    EXPECT_EQ(store.next_id, 8u);

    struct Case {
        std::size_t rules, deleted;
        std::optional<std::size_t> selected;
        std::uint64_t selected_id;  // the id the selection lands on
    };
    const Case cases[] = {{1, 0, std::nullopt, 0}, {5, 1, 1, 3}, {5, 4, 3, 4}, {5, 0, 0, 2}};
    for (const Case& c : cases) {
        model::RssStore s;
        for (std::size_t i = 0; i < c.rules; ++i) (void)new_rule(s, "r");
        EXPECT_EQ(delete_rule(s, c.deleted), c.selected) << c.rules << " " << c.deleted;
        EXPECT_EQ(s.rules.size(), c.rules - 1);
        if (c.selected) {
            EXPECT_EQ(s.rules[*c.selected].id, c.selected_id);
        }
    }
}

TEST(FeedTicks, OrderOfTicksAndTheRemovedFeedsMark) {
    model::RssRule rule;
    rule.enabled = true;
    toggle_feed_tick(rule, 20);  // B
    toggle_feed_tick(rule, 10);  // A
    EXPECT_EQ(rule.feeds, (std::vector<std::uint64_t>{20, 10}));
    toggle_feed_tick(rule, 20);
    EXPECT_EQ(rule.feeds, (std::vector<std::uint64_t>{10}));
    const std::vector<model::Feed> feeds{feed(10, "A", {}), feed(20, "", {})};
    EXPECT_EQ(feed_ticks(rule, feeds),
              (std::vector<FeedTick>{{10, "A", true}, {20, "https://example.org/20", false}}));

    struct Case {
        bool enabled;
        bool ticked;
        bool gone_before;
        bool gone_after;
        std::optional<std::string_view> note;
    };
    const Case cases[] = {
        {true, false, true, false, kEveryFeedNote}, {true, false, false, false, kEveryFeedNote},
        {true, true, true, false, std::nullopt},    {false, true, true, false, std::nullopt},
        {false, false, true, true, kFeedsGoneNote}, {false, false, false, false, kEveryFeedNote},
    };
    for (const Case& c : cases) {
        model::RssRule r;
        r.enabled = c.enabled;
        if (c.ticked) r.feeds = {10};
        r.feeds_gone = c.gone_before;
        EXPECT_EQ(settle_feeds_gone(r), c.note) << c.enabled << c.ticked << c.gone_before;
        EXPECT_EQ(r.feeds_gone, c.gone_after) << c.enabled << c.ticked << c.gone_before;
    }
}

TEST(RuleMessageLine, NamesTheFaultOrGivesTheHint) {
    const std::string hint =
        "Words: all of them; | between alternatives; * and ?. Episodes: 1x2;1x5-8;2x1-. Each episode once.";
    const std::string episodes = "Episodes: like 1x2;1x5-8;2x1- (season x episode)";
    struct Case {
        const char* must;
        bool regex;
        const char* episodes;
        bool error;
        std::string starts;
    };
    const Case cases[] = {
        {"show (", true, "", true, "Not a regular expression: "},
        {"show (", false, "", false, hint},
        {"show", false, "1x2;1x5-8;2x1-", false, hint},
        {"show", false, "", false, hint},
        {"show", false, "abc", true, episodes},
        {"show", true, "abc", true, episodes},
        {"", false, "abc", true, episodes},
        {"show (", true, "abc", true, "Not a regular expression: "},
    };
    for (const Case& c : cases) {
        model::RssRule r;
        r.must = c.must;
        r.regex = c.regex;
        r.episodes = c.episodes;
        const RuleMessage m = rule_message(r);
        EXPECT_EQ(m.error, c.error) << c.must << " / " << c.episodes;
        EXPECT_TRUE(m.text.starts_with(c.starts)) << m.text;
        if (c.starts.starts_with("Not a")) {
            EXPECT_GT(m.text.size(), c.starts.size());
        }
    }
}

TEST(RulePreview, TakesStoredTitlesFeedByFeed) {
    model::RssStore store;
    store.feeds = {feed(1, "First", {"Show S01E01", "Other S01E01", "Show S01E02"}),
                   feed(2, "", {"Show S01E03"})};
    model::RssRule rule;
    rule.must = "show";
    rule.enabled = false;  // off previews like on
    auto items = preview_items(rule, store, false);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].feed, "First");
    EXPECT_EQ(items[0].article.title, "Show S01E01");
    EXPECT_EQ(items[1].article.title, "Show S01E02");
    EXPECT_EQ(items[2].feed, "https://example.org/2");
    // Each episode once: a done one is not shown.
    rule.done = {"S1E2"};
    EXPECT_EQ(preview_items(rule, store, false).size(), 2u);
    // A ticked feed limits the preview to its articles.
    rule.feeds = {2};
    items = preview_items(rule, store, false);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].article.title, "Show S01E03");
    // A rule whose message is an error previews nothing, even where its words would match.
    EXPECT_TRUE(preview_items(rule, store, true).empty());
    model::RssRule broken;
    broken.must = "show (";
    broken.regex = true;
    EXPECT_TRUE(rule_message(broken).error);
    EXPECT_TRUE(preview_items(broken, store, false).empty());
    EXPECT_EQ(preview_count_text(1), "Matches \u20661\u2069 article now (it adds new ones only):");
    EXPECT_EQ(preview_count_text(0), "Matches \u20660\u2069 articles now (it adds new ones only):");
}

class BerlinTime : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) before_ = tz;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override {
        if (before_)
            ::setenv("TZ", before_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> before_;
};

// Each time shows with its own instant's offset: summer time before the change, winter time after.
TEST_F(BerlinTime, TheEventLineAcrossTheChangeOfTime) {
    struct Case {
        std::int64_t utc;
        const char* shown;
    };
    const Case cases[] = {
        {1729989900, "02:45"},  // 2024-10-27 00:45 UTC, summer time (+2)
        {1729993500, "02:45"},  // 01:45 UTC, winter time (+1): the hour shows twice
        {1730000700, "04:45"},  // 03:45 UTC
        {1711845900, "01:45"},  // 2024-03-31 00:45 UTC, winter time
        {1711846800, "03:00"},  // 01:00 UTC, summer time: 02:00 local never happens
        {0, "01:00"},          {-1, "00:59"},
    };
    for (const Case& c : cases) EXPECT_EQ(event_time_text(c.utc), c.shown) << c.utc;
    EXPECT_EQ(event_time_text(std::numeric_limits<std::int64_t>::max()), "");

    EXPECT_EQ(event_line({}), std::nullopt);
    const std::vector<model::RssLogEntry> events{{0, "old"}, {1729993500, "Added Show S01E02"}};
    EXPECT_EQ(event_line(events), "\u206602:45\u2069  Added Show S01E02");
    EXPECT_EQ(event_line({{std::numeric_limits<std::int64_t>::max(), "late"}}), "\u2066\u2069  late");
}

// A stored time past the calendar's years shows no time, and the calendar's last second still shows one.
TEST_F(BerlinTime, ATimeBeyondTheCalendarShowsNoTime) {
    struct Case {
        std::int64_t utc;
        const char* shown;
    };
    const Case cases[] = {
        {10'000'000'000'000, ""},      {-10'000'000'000'000, ""},
        {8'210'266'876'799, "00:59"},   // 262142-12-31 23:59:59 UTC, the calendar's last second
        {8'210'266'876'800, ""},        // a second later
        {-8'334'601'228'800, "00:53"},  // -262143-01-01 00:00:00 UTC, the first, in local mean time
        {-8'334'601'228'801, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(event_time_text(c.utc), c.shown) << c.utc;
    EXPECT_EQ(event_line({{10'000'000'000'000, "far"}}), "\u2066\u2069  far");
}

}  // namespace
}  // namespace kzo::app
