/*
 * Keeps the stored feeds and rules up to date and turns new articles into downloads. Reading a
 * feed and looking up a torrent go out through the seams, and their answers come back as events in
 * a locked queue shared through events_. handle_rss_events drains that queue on each pass: a feed
 * reading is merged into the store and its fresh articles are tried against the rules, while a
 * listed torrent is added or logged as not added. The same pass then starts the feeds that are due
 * and saves if a reading arrived.
 */
#include "app/core/torrents/feeds/rss_feeds.hpp"

#include <algorithm>
#include <unordered_set>

#include "app/core/app_core.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/list/event_log.hpp"
#include "app/core/view/torrents/known_torrents.hpp"
#include "app/core/view/torrents/rss_match.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// Isolating marks keep inserted text from reordering the words around it. Titles and names take
// their direction from their own first strong letter; folder paths are set left to right.
constexpr char32_t kFirstStrong = 0x2068;
constexpr char32_t kLeftToRight = 0x2066;

std::string named(std::string_view text) {
    return i18n::isolate_text(kFirstStrong, text);
}

// The pattern is translated before its values go in, so it must be the catalogue's text with its
// {names} intact. The values themselves are not translated.
std::string filled(std::string_view pattern, std::initializer_list<i18n::NamedValue> values) {
    return i18n::format_named(i18n::translate(pattern), values);
}

// The pointer goes into the store's vector, so it holds only until feeds are added or removed.
model::Feed* find_feed(model::RssStore& store, std::uint64_t id) {
    auto it = std::ranges::find(store.feeds, id, &model::Feed::id);
    return it == store.feeds.end() ? nullptr : &*it;
}

model::RssRule* find_rule(model::RssStore& store, std::uint64_t id) {
    auto it = std::ranges::find(store.rules, id, &model::RssRule::id);
    return it == store.rules.end() ? nullptr : &*it;
}

// Keeps the feed's title, seen ids and articles; the articles it had not seen before, in the feed's order.
std::vector<model::Article> take_articles(model::Feed& feed, ReadFeed read) {
    if (const std::string_view title = platform::trim_unicode_space(read.title); !title.empty())
        feed.title = std::string(title);
    // Taken before feed.seen is replaced, so freshness is judged against earlier readings. With a
    // and b seen and stored, a reading of c, b returns c, leaves seen as c, a, b and the articles
    // as c, b, a.
    const std::unordered_set<std::string> seen(feed.seen.begin(), feed.seen.end());
    std::vector<model::Article> fresh;
    std::vector<model::Article> articles;
    std::unordered_set<std::string> read_ids;
    for (model::Article& a : read.articles) {
        // An id the feed repeats is one article: its torrent is not looked up twice.
        if (!read_ids.insert(a.id).second) continue;
        if (!seen.contains(a.id)) fresh.push_back(a);
        articles.push_back(std::move(a));
    }
    std::vector<std::string> ids;
    for (const model::Article& a : fresh) ids.push_back(a.id);
    // New ids go in front, so the limit cuts from the old end.
    ids.insert(ids.end(), feed.seen.begin(), feed.seen.end());
    if (ids.size() > kFeedSeenLimit) ids.resize(kFeedSeenLimit);
    feed.seen = std::move(ids);
    // Articles that have dropped out of the feed stay behind the ones just read until the limit
    // pushes them out.
    for (model::Article& old : feed.articles)
        if (!read_ids.contains(old.id)) articles.push_back(std::move(old));
    if (articles.size() > kFeedArticleLimit) articles.resize(kFeedArticleLimit);
    feed.articles = std::move(articles);
    return fresh;
}

}  // namespace

void push_rss_event(RssEvents& events, RssEvent event) {
    std::function<void()> wake;
    {
        std::lock_guard hold(events.mutex);
        events.value.push_back(std::move(event));
        // The callback is copied under the lock and called after it is released, so it may itself
        // take the mutex. The event is already queued by then.
        wake = events.wake;
    }
    if (wake) wake();
}

void append_rss_log(std::vector<model::RssLogEntry>& log, std::int64_t time, std::string text) {
    log.emplace_back(time, std::move(text));
    // The newest entry is last, so the surplus is erased from the front. The size test also keeps
    // the subtraction from reaching before the beginning.
    if (log.size() > kRssLogLimit) log.erase(log.begin(), log.end() - kRssLogLimit);
}

std::int64_t feed_interval_seconds(std::uint32_t minutes) {
    // Widened before multiplying, since a large 32-bit count of minutes times 60 would not fit in
    // 32 bits.
    return static_cast<std::int64_t>(std::max(minutes, model::kMinRssMinutes)) * 60;
}

bool feed_due(const model::Feed& feed, std::int64_t now, std::int64_t interval) {
    // A feed is due if it was never fetched, if the clock has gone back behind its last fetch, or
    // once the interval is over. Fetched at 1000 with an interval of 1800, it is due from 2800,
    // and also at 900.
    return !feed.fetched || now < *feed.fetched || now - *feed.fetched >= interval;
}

RssFeeds::RssFeeds(RssSeams seams) : seams_(std::move(seams)) {}

// Replaces the store and forgets the failures of the old one. The saver is started with the first
// path and kept through later loads; until there is one, save does nothing and wait_saved answers
// true at once.
void RssFeeds::load(model::LoadedRss loaded, std::optional<fs::path> path) {
    loaded_ = std::move(loaded);
    failures_.clear();
    path_ = std::move(path);
    if (path_ && !saver_) saver_ = model::spawn_rss_saver();
}

void RssFeeds::save() {
    if (saver_) (void)model::save_rss_store(*saver_, loaded_.store, path_);
}

bool RssFeeds::wait_saved(std::optional<std::chrono::steady_clock::time_point> deadline) {
    return !saver_ || saver_->wait_saved(deadline);
}

void RssFeeds::start_feed_fetch(std::uint64_t feed_id) {
    const model::Feed* feed = find_feed(loaded_.store, feed_id);
    // The insert comes last so that a missing feed or reader leaves no mark. A marked feed is not
    // read again until its FeedRead event clears it, so the reader has to post one on failure too.
    if (!feed || !seams_.read || !in_flight_.insert(feed_id).second) return;
    seams_.read(feed_id, feed->url, events_);
}

void RssFeeds::handle_rss_events(const RssPass& in, std::int64_t now) {
    std::vector<RssEvent> events;
    {
        std::lock_guard hold(events_->mutex);
        // The queue is emptied under the lock and worked through outside it. Events posted
        // meanwhile wait for a later pass.
        events = std::exchange(events_->value, {});
        if (!events_->wake) events_->wake = in.repaint;
    }
    bool changed = false;
    for (RssEvent& event : events) {
        if (auto* read = std::get_if<FeedRead>(&event)) {
            // The call stands before "|| changed"; the other way round, short-circuiting would
            // skip every reading after the first.
            changed = take_feed_read(in, std::move(*read), now) || changed;
        } else {
            take_listed(in, std::move(std::get<TorrentListed>(event)), now);
        }
    }
    const std::int64_t interval = feed_interval_seconds(loaded_.store.minutes);
    // The ids are gathered first, so no reader is called while the feeds are being iterated. A
    // feed still being read can be due again here, because fetched is set only when the answer
    // arrives; in_flight_ stops the second read.
    std::vector<std::uint64_t> due;
    for (const model::Feed& feed : loaded_.store.feeds)
        if (feed_due(feed, now, interval)) due.push_back(feed.id);
    for (std::uint64_t id : due) start_feed_fetch(id);
    if (changed) save();
}

// Merges one answer into its feed, which may have been removed while it was being read. Returns
// whether the store should be saved.
bool RssFeeds::take_feed_read(const RssPass& in, FeedRead read, std::int64_t now) {
    in_flight_.erase(read.feed_id);
    model::Feed* feed = find_feed(loaded_.store, read.feed_id);
    if (!feed) return true;
    // Set for failures as well, so a failing feed waits out the full interval before it is tried
    // again.
    feed->fetched = now;
    if (auto* failure = std::get_if<JobFailure>(&read.outcome)) {
        log::warn(model::kRssLogTarget,
                  "rss: feed " + std::to_string(feed->id) + ": " + job_failure_log_text(*failure));
        // The file keeps the text as it has always read; the window words the value as it draws.
        feed->error = job_failure_text(*failure);
        failures_.insert_or_assign(feed->id, std::move(*failure));
        return true;
    }
    // Remembered before it is set, for the test below. A failure leaves good as it was, so a feed
    // that worked before still has its rules applied to the first reading after an outage.
    const bool was_good = feed->good;
    feed->good = true;
    feed->error.reset();
    failures_.erase(feed->id);
    std::vector<model::Article> fresh = take_articles(*feed, std::move(std::get<ReadFeed>(read.outcome)));
    // A feed's first good reading only records what it holds: nothing of its past is downloaded.
    if (was_good) apply_rules(in, *feed, fresh);
    return true;
}

// Gives each fresh article to the first rule in store order that is enabled, watches the feed and
// matches the title; later rules do not get it. A match result that is not a bool counts as no
// match.
void RssFeeds::apply_rules(const RssPass& in, const model::Feed& feed,
                           const std::vector<model::Article>& fresh) {
    for (const model::Article& article : fresh) {
        auto taker = std::ranges::find_if(loaded_.store.rules, [&](const model::RssRule& rule) {
            if (!rule.enabled || !rule_watches_feed(rule.feeds, feed.id)) return false;
            auto matches = rule_matches_title(rule, article.title);
            return std::holds_alternative<bool>(matches) && std::get<bool>(matches);
        });
        if (taker == loaded_.store.rules.end()) continue;
        // The episode is noted when the rule takes the article, before the torrent is looked up
        // and whether or not it is added in the end. A key already in the list is not repeated.
        if (auto episode = title_episode(article.title)) {
            std::string key = episode_key(episode->first, episode->second);
            if (std::ranges::find(taker->done, key) == taker->done.end())
                taker->done.push_back(std::move(key));
        }
        if (!seams_.look_up) continue;
        RssLookup lookup{article, taker->id, feed.id, rule_folder(in, *taker),
                         known_torrents(in.list.items())};
        seams_.look_up(std::move(lookup), events_);
    }
}

// The rule's own folder comes first, then the override for downloads, then the folder of the
// category. A folder of nothing but white space counts as unset.
fs::path RssFeeds::rule_folder(const RssPass& in, const model::RssRule& rule) const {
    if (const std::string_view own = platform::trim_unicode_space(rule.folder); !own.empty())
        return fs::path(own);
    if (in.downloads_folder_override) return fs::path(*in.downloads_folder_override);
    const model::CategoryKind category{in.settings->one_folder ? model::Category::General
                                                               : model::Category::Torrents};
    return category_folder(*in.settings, category, in.default_download_folder);
}

// Decides what becomes of a looked-up torrent. Each outcome writes one line to the RSS log and
// saves, except when the rule has been removed meanwhile: then the answer is dropped without a
// trace.
void RssFeeds::take_listed(const RssPass& in, TorrentListed listed, std::int64_t now) {
    const model::RssRule* rule = find_rule(loaded_.store, listed.rule_id);
    if (!rule) return;
    const std::string title = named(listed.title);
    const std::string rule_name = named(rule->name);
    auto& log_lines = loaded_.store.log;
    const auto* torrent = std::get_if<torrent::ListedTorrent>(&listed.outcome);
    // A magnet of a torrent the list has is that, whatever its listing answered.
    const std::string hash = platform::to_ascii_lower(torrent ? torrent->info_hash : listed.hash);
    // Checked again although the lookup was given the known torrents, because the list may have
    // changed since. It comes before the failure test so that a torrent already present is not
    // logged as an error.
    if (!hash.empty() && known_torrents(in.list.items()).contains(hash)) {
        append_rss_log(log_lines, now, filled("{title}: already in the list", {{"title", title}}));
        save();
        return;
    }
    if (auto* failure = std::get_if<JobFailure>(&listed.outcome)) {
        log::warn(model::kRssLogTarget,
                  "rss: rule " + rule->name + ": " + listed.title + ": " + job_failure_log_text(*failure));
        const std::string error = job_failure_text(*failure);
        append_rss_log(log_lines, now,
                       filled("{title}: not added: {error}", {{"title", title}, {"error", error}}));
        save();
        return;
    }
    if (!listed.existing.empty()) {
        log::warn(model::kRssLogTarget, "rss: rule " + rule->name + ": " + listed.title +
                                            ": its files are already in " + listed.folder.string());
        const std::string folder = i18n::isolate_text(kLeftToRight, listed.folder.string());
        append_rss_log(log_lines, now,
                       filled("{title}: not added: files of its names are already in {folder}",
                              {{"title", title}, {"folder", folder}}));
        save();
        return;
    }
    // The failure return above is what makes the listing non-null here, so that test has to stay
    // ahead of this.
    AddTorrentResult result;
    result.listing = listing_from(*torrent);
    result.folder = listed.folder;
    result.start_now = !rule->later;
    // Without an add seam there is no id, which is logged like a refused add.
    const std::optional<std::uint64_t> id = seams_.add ? seams_.add(std::move(result)) : std::nullopt;
    // Only a download that is in the list was added: a refused add says so.
    if (!id) {
        append_rss_log(log_lines, now, filled("{title}: not added", {{"title", title}}));
        save();
        return;
    }
    append_rss_log(log_lines, now,
                   filled("{title}: added by {rule}", {{"title", title}, {"rule", rule_name}}));
    save();
    in.list.edit(*id, [&](model::Item& item) {
        // The feed is looked up by id because it may be gone by now; its name is then left empty.
        const model::Feed* feed = find_feed(loaded_.store, listed.feed_id);
        const std::string feed_name = feed ? feed_display_name(*feed) : std::string();
        add_log_line(item,
                     filled("Added by the RSS rule {rule} from {feed}",
                            {{"rule", rule_name}, {"feed", feed_name.empty() ? "" : named(feed_name)}}),
                     *in.list.clock);
    });
}

}  // namespace kzo::app
