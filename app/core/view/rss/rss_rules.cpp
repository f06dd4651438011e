/*
 * Edits download rules and shows what they would do, using the same title matching for the message
 * and the preview. The caller asks for the rule's message first and hands its error flag to the
 * preview, which then stays empty. Ticking a feed changes only the rule's list; the `feeds_gone`
 * mark is settled in a separate step. An empty list of ticks means every feed.
 */
#include "app/core/view/rss/rss_rules.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

#include "app/core/view/scheduler.hpp"
#include "app/core/view/torrents/rss_match.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

std::size_t new_rule(model::RssStore& store, std::string name) {
    model::RssRule rule;
    rule.id = take_next_id(store);
    rule.name = std::move(name);
    rule.enabled = true;
    store.rules.push_back(std::move(rule));
    return store.rules.size() - 1;
}

std::optional<std::size_t> delete_rule(model::RssStore& store, std::size_t index) {
    if (index >= store.rules.size()) return std::nullopt;
    store.rules.erase(store.rules.begin() + static_cast<std::ptrdiff_t>(index));
    if (store.rules.empty()) return std::nullopt;
    // The rule that followed has moved into `index`; after deleting the last one the index steps
    // back to the new last.
    return std::min(index, store.rules.size() - 1);
}

std::vector<FeedTick> feed_ticks(const model::RssRule& rule, const std::vector<model::Feed>& feeds) {
    std::vector<FeedTick> ticks;
    ticks.reserve(feeds.size());
    for (const model::Feed& f : feeds)
        ticks.push_back(
            {f.id, feed_display_name(f), std::ranges::find(rule.feeds, f.id) != rule.feeds.end()});
    return ticks;
}

void toggle_feed_tick(model::RssRule& rule, std::uint64_t feed_id) {
    // The erase count tells whether the feed was ticked, so a second search is not needed. It
    // removes every copy of the id.
    if (std::erase(rule.feeds, feed_id) == 0) rule.feeds.push_back(feed_id);
}

std::optional<std::string_view> settle_feeds_gone(model::RssRule& rule) {
    // All three conditions are needed. Once the user switches the rule on or ticks a feed, the
    // mark is out of date and is cleared below; a rule switched on with nothing ticked then gets
    // the every-feed note.
    if (!rule.enabled && rule.feeds.empty() && rule.feeds_gone) return kFeedsGoneNote;
    rule.feeds_gone = false;
    if (rule.feeds.empty()) return kEveryFeedNote;
    return std::nullopt;
}

RuleMessage rule_message(const model::RssRule& rule) {
    using i18n::translate;
    // An empty title only tells whether the expressions compile; the episodes are judged on their own.
    const auto judged = rule_matches_title(rule, "");
    // Only a pattern failure is reported here. Other failures fall through, and a bad expression
    // takes precedence over bad episodes.
    if (const auto* f = std::get_if<MatchFailure>(&judged); f && f->kind == MatchFailure::Kind::Pattern)
        return {i18n::format_named(translate("Not a regular expression: {error}"), {{"error", f->text}}),
                true};
    // A string in the result means the episodes text could not be read.
    if (std::holds_alternative<std::string>(episode_ranges(rule.episodes)))
        return {std::string(translate("Episodes: like 1x2;1x5-8;2x1- (season x episode)")), true};
    return {std::string(translate("Words: all of them; | between alternatives; * and ?. Episodes: "
                                  "1x2;1x5-8;2x1-. Each episode once.")),
            false};
}

std::vector<PreviewItem> preview_items(const model::RssRule& rule, const model::RssStore& store,
                                       bool invalid) {
    std::vector<PreviewItem> items;
    if (invalid) return items;
    for (const model::Feed& feed : store.feeds) {
        if (!rule_watches_feed(rule.feeds, feed.id)) continue;
        std::string name;
        for (const model::Article& article : feed.articles) {
            const auto taken = rule_matches_title(rule, article.title);
            // A result that is not a bool is a failure to judge and counts as no match; the holds
            // test must come first, as std::get would throw.
            if (!std::holds_alternative<bool>(taken) || !std::get<bool>(taken)) continue;
            // Fetched at the first match, so feeds without one cost no name lookup, and then
            // reused for the feed's other articles.
            if (name.empty()) name = feed_display_name(feed);
            items.push_back({name, article});
        }
    }
    return items;
}

std::string preview_count_text(std::size_t n) {
    return i18n::plural_text(n, "Matches {n} article now (it adds new ones only):",
                             "Matches {n} articles now (it adds new ones only):");
}

std::string event_time_text(std::int64_t seconds) {
    const std::optional<LocalDateTime> local = date_time_cell(seconds);
    if (!local) return {};
    char text[8];
    // "HH:MM" and its null take 6 of the 8 bytes. 49,530 seconds give hour 13 and, from 825
    // minutes, minute 45: "13:45".
    std::snprintf(text, sizeof text, "%02u:%02u", local->seconds / 3600 % 24, local->seconds / 60 % 60);
    return text;
}

std::optional<std::string> event_line(const std::vector<model::RssLogEntry>& events) {
    if (events.empty()) return std::nullopt;
    const auto& [time, text] = events.back();
    // U+2066 opens a left-to-right isolate, which keeps the time in its own order when the event
    // text runs right to left.
    return i18n::isolate_text(U'\u2066', event_time_text(time)) + "  " + text;
}

}  // namespace kzo::app
