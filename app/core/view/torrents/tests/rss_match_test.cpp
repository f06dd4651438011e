// Which article titles a download rule takes: words and wildcards, regular expressions, episode ranges and
// each episode once.
#include <gtest/gtest.h>

#include "app/core/view/torrents/rss_match.hpp"

namespace kzo::app {
namespace {

// With regex false, the must and must_not texts are words and wildcards; with true, the same two
// texts are regular expressions.
model::RssRule rule(std::string must, std::string must_not = "", bool regex = false,
                    std::string episodes = "") {
    model::RssRule r;
    r.must = std::move(must);
    r.must_not = std::move(must_not);
    r.regex = regex;
    r.episodes = std::move(episodes);
    return r;
}

// A failure reads as false here, the same as a title that is refused, so the tests about failures
// look at the variant itself.
bool takes(const model::RssRule& r, std::string_view title) {
    auto answer = rule_matches_title(r, title);
    return std::holds_alternative<bool>(answer) && std::get<bool>(answer);
}

TEST(RuleMatchesTitle, WordsWildcardsAndExpressions) {
    struct Case {
        model::RssRule rule;
        const char* title;
        bool taken;
    };
    // Words may stand in any order and inside longer words, and "|" parts alternatives: "foo|bar
    // baz" wants foo, or both bar and baz. An empty must text takes any title not excluded, but a
    // lone "|" takes none. "*" may stand for nothing ("ac"), "?" needs one character. In "abxbc"
    // the star of "a*bc" has to pass over the first b, since x follows it, and cover "bx".
    const Case cases[] = {
        {rule("foo bar"), "Bar of Foo", true},
        {rule("foo bar"), "foobarium", true},
        {rule("foo bar"), "Foo only", false},
        {rule("foo|bar baz"), "a foo here", true},
        {rule("foo|bar baz"), "baz and BAR", true},
        {rule("foo|bar baz"), "bar alone", false},
        {rule("|"), "anything", false},
        {rule("", "cam"), "Webcam Show", false},
        {rule("", "cam"), "Show", true},
        {rule("s0?e1*"), "Show S01E12", true},
        {rule("a*c"), "abbbc", true},
        {rule("a*c"), "ac", true},
        {rule("?"), "x", true},
        {rule("?"), "", false},
        {rule("a*bc"), "abxbc", true},
        {rule("a*b*c"), "xaxbxcx", true},
        {rule("a?c"), "abd abc", true},
        {rule("a*c*d"), "abcabc", false},
        {rule("*"), "", true},
        {rule("^the show", "", true), "The Show S01E01", true},
        {rule("^the show", "  ", true), "A The Show", false},
        {rule("^été s\\d+", "", true), "ÉTÉ S01", true},
    };
    for (const Case& c : cases) EXPECT_EQ(takes(c.rule, c.title), c.taken) << c.rule.must << " / " << c.title;
    auto broken = rule_matches_title(rule("(", "", true), "any title");
    ASSERT_TRUE(std::holds_alternative<MatchFailure>(broken));
    EXPECT_EQ(std::get<MatchFailure>(broken).kind, MatchFailure::Kind::Pattern);
    EXPECT_FALSE(std::get<MatchFailure>(broken).text.empty());
}

// The rules tab words its message by what failed: an expression that does not compile, or the episodes.
TEST(RuleMatchesTitle, TellsAnExpressionFaultFromAnEpisodeFault) {
    using K = MatchFailure::Kind;
    struct Case {
        model::RssRule rule;
        const char* title;
        K kind;
    };
    // The title matches "show" and "^show", so only the faulty part can fail. The second rule has
    // both faults, a must_not text that does not compile and bad episodes: the expression is the
    // one reported.
    const Case cases[] = {
        {rule("(", "", true), "Show S01E02", K::Pattern},
        {rule("show", "[", true, "abc"), "Show S01E02", K::Pattern},
        {rule("show", "", false, "abc"), "Show S01E02", K::Episodes},
        {rule("^show", "", true, "1x"), "Show S01E02", K::Episodes},
    };
    for (const Case& c : cases) {
        auto answer = rule_matches_title(c.rule, c.title);
        ASSERT_TRUE(std::holds_alternative<MatchFailure>(answer)) << c.rule.must << " / " << c.rule.episodes;
        EXPECT_EQ(std::get<MatchFailure>(answer).kind, c.kind) << c.rule.must << " / " << c.rule.episodes;
    }
    // The same expression asked again answers the same from its kept compiled form.
    EXPECT_TRUE(takes(rule("^show s\\d+", "", true), "Show S01"));
    EXPECT_TRUE(takes(rule("^show s\\d+", "", true), "show s9"));
    // The kept form holds nothing over from earlier titles: after two matches, "^" still refuses a
    // title that starts otherwise.
    EXPECT_FALSE(takes(rule("^show s\\d+", "", true), "A show S01"));
}

// Titles come from feeds: patterns that make a backtracking matcher go back without bound are answered at
// once (these took minutes before).
TEST(RuleMatchesTitle, PatternsThatBacktrackWithoutBoundAnswerAtOnce) {
    // Sixty letters can be cut into runs in 2^59 ways, and "(a+)+b" fails only after a
    // backtracking matcher has tried them, as no b ever comes.
    const std::string as(60, 'a');
    EXPECT_FALSE(takes(rule("(a+)+b", "", true), as));
    EXPECT_FALSE(takes(rule("(a|aa)*c", "", true), as));
    EXPECT_FALSE(takes(rule("a*a*a*a*a*a*a*a*c"), as + as));
    // The same pattern with its c present is taken, so the quick answer does not come from
    // refusing such patterns outright.
    EXPECT_TRUE(takes(rule("a*a*a*a*a*a*a*a*c"), as + "c"));
}

TEST(EpisodeRanges, TheGrammarAndItsFailures) {
    auto parsed = episode_ranges("1x2;1x5-8;2x1-");
    // A single episode is a range from itself to itself (2 to 2). An open end has false in front
    // and 0 as its last number; a bare season such as "3" means the same as "3x1-".
    ASSERT_TRUE(std::holds_alternative<std::vector<EpisodeRange>>(parsed));
    EXPECT_EQ(std::get<std::vector<EpisodeRange>>(parsed),
              (std::vector<EpisodeRange>{{true, 1, 2, 2}, {true, 1, 5, 8}, {false, 2, 1, 0}}));
    EXPECT_EQ(std::get<std::vector<EpisodeRange>>(episode_ranges("3")),
              (std::vector<EpisodeRange>{{false, 3, 1, 0}}));
    EXPECT_EQ(std::get<std::vector<EpisodeRange>>(episode_ranges(" 1 x 5 - 8 ;; ")),
              (std::vector<EpisodeRange>{{true, 1, 5, 8}}));
    EXPECT_TRUE(std::get<std::vector<EpisodeRange>>(episode_ranges("  ")).empty());
    // The good item in front shows that one bad item fails the whole filter and that the message
    // quotes only the bad one. 4294967296 is 2^32, one more than 32 bits hold.
    for (const char* bad : {"1x8-5", "x5", "1x", "1-", "1x2-3-4", "ax1", "+", "4294967296x1"})
        EXPECT_EQ(std::get<std::string>(episode_ranges(std::string("2x1;") + bad)),
                  std::string("not an episode filter: ") + bad);

    const model::RssRule ranged = rule("", "", false, "1x2;1x5-8;2x1-");
    // S03E01 passes because the open "2x1-" runs on into later seasons, not just to the end of
    // season 2.
    for (const char* yes : {"Show S01E02", "Show.S01E06", "Show S02E09", "Show S03E01"})
        EXPECT_TRUE(takes(ranged, yes));
    // Episode 3 falls between the ranges and 9 after them. A title without a number is refused
    // only because the rule has episodes, as the last check shows.
    for (const char* no : {"Show S01E03", "Show S01E09", "Show without a number"})
        EXPECT_FALSE(takes(ranged, no));
    EXPECT_TRUE(takes(rule(""), "Show without a number"));
}

TEST(TitleEpisode, TheFirstSeasonAndEpisodeTheTitleNames) {
    using Episode = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(title_episode("The.Show.S01E02.1080p"), Episode({1, 2}));
    EXPECT_EQ(title_episode("The Show 1x02"), Episode({1, 2}));
    // Three digits before the "x" name no season, while the S and E form below takes a season of
    // four.
    EXPECT_EQ(title_episode("The Show 123x45"), Episode());
    EXPECT_EQ(title_episode("News S2024E100"), Episode({2024, 100}));
    EXPECT_EQ(title_episode("s03-e04 and S05E06"), Episode({3, 4}));
    EXPECT_EQ(episode_key(1, 2), "S1E2");

    model::RssRule once = rule("");
    // Keys carry no leading zeros, so "S1E2" has to stop a title that writes S01E02.
    once.done = {"S1E2"};
    EXPECT_FALSE(takes(once, "Show S01E02"));
    EXPECT_TRUE(takes(once, "Show S01E03"));
}

TEST(FeedNames, TitleFirstThenTheAddressAndEmptyFeedListsWatchEverything) {
    model::Feed feed;
    feed.url = "https://news.example.org/rss";
    feed.title = "   ";
    EXPECT_EQ(feed_display_name(feed), feed.url);
    feed.title = "  News ";
    EXPECT_EQ(feed_display_name(feed), "News");
    // An empty list means every feed, not none; once it names a feed, the others are left out.
    EXPECT_TRUE(rule_watches_feed({}, 7));
    EXPECT_TRUE(rule_watches_feed({3, 7}, 7));
    EXPECT_FALSE(rule_watches_feed({3}, 7));
}

}  // namespace
}  // namespace kzo::app
