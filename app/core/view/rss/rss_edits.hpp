#pragma once
// The RSS feeds window's Feeds tab without drawing: adding a feed by its typed address, removing one (its id
// leaves every rule; a rule left with none is switched off and marked), the check interval's box, the row
// texts, the empty notices and the status line, and the window's opening state. The edits change the store in
// place on its owning thread, as the window's edits ask (rss_store_edit.hpp); the caller saves it. Refusals
// are values, never a changed store.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/jobs/job_failure.hpp"
#include "model/rss_store.hpp"

namespace kzo::app {

inline constexpr std::string_view kFeedAddressRefused = "A feed's address starts with http:// or https://";
inline constexpr std::string_view kTypeFeedAddress = "Type a feed's address above and click Add feed.";
inline constexpr std::size_t kMinutesBoxDigits = 4;

// The id a new feed or rule gets: `next_id`, 1 in a new store; the counter moves past it.
std::uint64_t take_next_id(model::RssStore& store);
// The id of every feed, in store order.
std::vector<std::uint64_t> feed_ids(const std::vector<model::Feed>& feeds);

// "Add feed": the feed of that exact address taken, else a new one appended; its index and id.
struct FeedAdded {
    std::size_t index = 0;
    std::uint64_t id = 0;
    bool operator==(const FeedAdded&) const = default;
};
enum class FeedRefusal : std::uint8_t { Blank, NotWeb };
std::expected<FeedAdded, FeedRefusal> add_feed(model::RssStore& store, std::string_view typed);

// Removes the feed at `index` (every feed of its id) and its id from each rule; the selection after it.
std::optional<std::size_t> remove_feed(model::RssStore& store, std::size_t index);

// The minutes box after this frame's typing: ASCII digits only, the first four of them.
std::string minutes_box_text(std::string_view typed);
// The interval taken from the box when it reads 5 or more and differs; true when it changed.
bool take_minutes(model::RssStore& store, std::string_view box);

// The feed row: its display name, with " …" while it is being read.
std::string feed_row_text(const model::Feed& feed, bool being_read);

// The article list's empty notice (English texts) for the selected feed, or none selected.
struct EmptyNotice {
    std::string_view title;
    std::string_view text;
};
EmptyNotice articles_notice(const model::Feed* feed);

// The Feeds tab's status line, translated: `add_error` is the catalogue source of the address's refusal. A
// failed feed says why in the words of its `failure` of this run, else in the text its store kept.
enum class LineTone : std::uint8_t { Dimmed, Error };
struct StatusLine {
    std::string text;
    LineTone tone = LineTone::Dimmed;
    bool operator==(const StatusLine&) const = default;
};
StatusLine feeds_status_line(const std::optional<std::string_view>& add_error, const model::Feed* feed,
                             const model::Article* article, const JobFailure* failure = nullptr);

// The window as it opens: the first feed and rule selected when there are any, the interval as text, the
// Download rules tab when asked.
struct RssOpening {
    std::optional<std::size_t> feed;
    std::optional<std::size_t> rule;
    std::string minutes;
    bool rules_tab = false;
};
RssOpening rss_state(const model::RssStore& store, bool rules_page);

}  // namespace kzo::app
