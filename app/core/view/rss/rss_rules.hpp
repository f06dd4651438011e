#pragma once
// The RSS feeds window's Download rules tab without drawing: new and deleted rules, the feed ticks and the
// `feeds_gone` mark they settle, the message under the Episodes box, the preview of what a rule takes among
// the stored articles, and the line of the newest RSS event. Rules are edited in place in the store on its
// owning thread, as the window's edits ask (rss_store_edit.hpp); the caller saves it. Nothing here fails: a
// rule that cannot judge titles previews none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/rss/rss_edits.hpp"
#include "model/rss_store.hpp"

namespace kzo::app {

inline constexpr std::string_view kRulesHint =
    "A rule adds the new articles whose titles it matches, as they come.";
inline constexpr std::string_view kEveryFeedNote = "None ticked: every feed.";
inline constexpr std::string_view kFeedsGoneNote = "Off: the feeds it watched were removed.";

// "New rule": appended last, on, named `name` (stored as given), with the next id; its index.
std::size_t new_rule(model::RssStore& store, std::string name);
// Removes the rule at `index`; the selection after it (the rule that followed, else the new last).
std::optional<std::size_t> delete_rule(model::RssStore& store, std::size_t index);

// The tick list: every feed in store order, with whether the rule watches it by name.
struct FeedTick {
    std::uint64_t id = 0;
    std::string name;
    bool ticked = false;
    bool operator==(const FeedTick&) const = default;
};
std::vector<FeedTick> feed_ticks(const model::RssRule& rule, const std::vector<model::Feed>& feeds);
// A ticked feed is taken out where it stands; an unticked one goes last.
void toggle_feed_tick(model::RssRule& rule, std::uint64_t feed_id);
// Clears `feeds_gone` unless the rule is off with nothing ticked; the note (English) to show, if any.
std::optional<std::string_view> settle_feeds_gone(model::RssRule& rule);

// The line under the Episodes box, translated: an expression or episode fault, else the hint.
struct RuleMessage {
    std::string text;
    bool error = false;
    bool operator==(const RuleMessage&) const = default;
};
RuleMessage rule_message(const model::RssRule& rule);

// What the rule would take among the stored articles now: feeds in store order, articles in stored order;
// none while the rule's message is an error. The rule's `enabled` flag is not consulted.
struct PreviewItem {
    std::string feed;  // its display name
    model::Article article;
};
std::vector<PreviewItem> preview_items(const model::RssRule& rule, const model::RssStore& store,
                                       bool invalid);
std::string preview_count_text(std::size_t n);

// "%H:%M" of the instant in local time, with that instant's own offset; empty when it is no date.
std::string event_time_text(std::int64_t seconds);
// The newest event: its time isolated left to right, two spaces, its text; none without events.
std::optional<std::string> event_line(const std::vector<model::RssLogEntry>& events);

}  // namespace kzo::app
