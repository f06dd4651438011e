/*
 * Edits the feeds and the check interval in the store, and words the Feeds tab from it. Each edit
 * validates its input before its first change, so a refused one leaves the store as it was. A rule
 * with an empty feed list means every feed, and removal takes care not to widen a rule by
 * accident. The text functions only read what they are given and share no state.
 */
#include "app/core/view/rss/rss_edits.hpp"

#include <algorithm>
#include <charconv>

#include "app/core/view/torrents/rss_match.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

std::uint64_t take_next_id(model::RssStore& store) {
    // A counter of 0 is read as 1, so 0 is never handed out as an id.
    const std::uint64_t id = store.next_id == 0 ? 1 : store.next_id;
    store.next_id = id + 1;
    return id;
}

std::vector<std::uint64_t> feed_ids(const std::vector<model::Feed>& feeds) {
    std::vector<std::uint64_t> ids;
    ids.reserve(feeds.size());
    for (const model::Feed& f : feeds) ids.push_back(f.id);
    return ids;
}

std::expected<FeedAdded, FeedRefusal> add_feed(model::RssStore& store, std::string_view typed) {
    const std::string_view t = platform::trim_unicode_space(typed);
    if (t.empty()) return std::unexpected(FeedRefusal::Blank);
    // The parser lowers the scheme, so one typed in capitals passes; the address is kept as typed.
    const std::optional<net::Url> url = net::Url::parse(t);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty())
        return std::unexpected(FeedRefusal::NotWeb);
    // The comparison is exact, so addresses that differ in letter case are separate feeds. A match
    // returns before take_next_id, so adding a known address uses up no id.
    const auto same = std::ranges::find(store.feeds, t, &model::Feed::url);
    if (same != store.feeds.end())
        return FeedAdded{static_cast<std::size_t>(same - store.feeds.begin()), same->id};
    model::Feed feed;
    feed.id = take_next_id(store);
    feed.url = std::string(t);
    store.feeds.push_back(std::move(feed));
    return FeedAdded{store.feeds.size() - 1, store.feeds.back().id};
}

std::optional<std::size_t> remove_feed(model::RssStore& store, std::size_t index) {
    if (index >= store.feeds.size()) return std::nullopt;
    // Copied out because the erase below destroys the feed it came from, and the rules still need
    // the id.
    const std::uint64_t id = store.feeds[index].id;
    std::erase_if(store.feeds, [&](const model::Feed& f) { return f.id == id; });
    for (model::RssRule& rule : store.rules) {
        // An empty list means the rule watches every feed. Without this skip such a rule would
        // look as if it had just lost its last feed and be switched off.
        if (rule.feeds.empty()) continue;
        std::erase(rule.feeds, id);
        if (!rule.feeds.empty()) continue;
        // Left on, a rule whose list {3} has just become {} would start watching every remaining
        // feed. `feeds_gone` records why it is off, for settle_feeds_gone.
        rule.enabled = false;
        rule.feeds_gone = true;
    }
    if (store.feeds.empty()) return std::nullopt;
    // The same index now holds the feed that followed. Removing index 2 of three feeds leaves two,
    // so the selection moves to 1.
    return std::min(index, store.feeds.size() - 1);
}

std::string minutes_box_text(std::string_view typed) {
    std::string out;
    for (char c : typed) {
        // Other characters are skipped, not treated as the end: "1a2 345" gives "1234".
        if (c < '0' || c > '9') continue;
        if (out.size() == kMinutesBoxDigits) break;
        out.push_back(c);
    }
    return out;
}

bool take_minutes(model::RssStore& store, std::string_view box) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(box.data(), box.data() + box.size(), value);
    // The whole box must be one number: "30x" stops early and is refused, as is a value too large
    // for 32 bits.
    if (box.empty() || ec != std::errc() || end != box.data() + box.size()) return false;
    // A number below the minimum is ignored, not raised to it, so the old interval stays while
    // "30" is still only "3".
    if (value < model::kMinRssMinutes || value == store.minutes) return false;
    store.minutes = value;
    return true;
}

std::string feed_row_text(const model::Feed& feed, bool being_read) {
    std::string text = feed_display_name(feed);
    if (being_read) text += " \u2026";
    return text;
}

EmptyNotice articles_notice(const model::Feed* feed) {
    if (!feed) return {"No feed chosen", "Choose a feed to see its articles."};
    if (!feed->fetched) return {"Not fetched yet", "Its articles show here once the feed is read."};
    return {"No articles", "This feed has no articles right now."};
}

StatusLine feeds_status_line(const std::optional<std::string_view>& add_error, const model::Feed* feed,
                             const model::Article* article, const JobFailure* failure) {
    using i18n::translate;
    // The order sets the priority: a refused address hides the selected article, and an article
    // hides the state of its feed.
    if (add_error) return {std::string(translate(*add_error)), LineTone::Error};
    if (article) {
        if (article->date.empty()) return {article->title, LineTone::Dimmed};
        return {article->date + "  \u00b7  " + article->title, LineTone::Dimmed};
    }
    if (!feed) return {std::string(translate(kTypeFeedAddress)), LineTone::Dimmed};
    if (feed->error) {
        // `failure` matters only for a feed whose `error` is set; it replaces the stored text with
        // the words for this run's failure.
        const std::string error = failure ? job_failure_text(*failure) : *feed->error;
        return {i18n::format_named(translate("Could not be read: {error}"), {{"error", error}}),
                LineTone::Error};
    }
    if (feed->fetched)
        return {i18n::plural_text(feed->articles.size(), "{n} article", "{n} articles"), LineTone::Dimmed};
    return {std::string(translate("Not fetched yet")), LineTone::Dimmed};
}

RssOpening rss_state(const model::RssStore& store, bool rules_page) {
    RssOpening o;
    // Left unset for an empty list, so a selection that is set always points at a row.
    if (!store.feeds.empty()) o.feed = 0;
    if (!store.rules.empty()) o.rule = 0;
    o.minutes = std::to_string(store.minutes);
    o.rules_tab = rules_page;
    return o;
}

}  // namespace kzo::app
