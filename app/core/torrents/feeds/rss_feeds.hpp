#pragma once
// The RSS side of the torrent work: the store of rss.json, the feeds being read, and each pass's handling of
// what the readings and torrent look-ups pushed. A feed's first good reading only records its articles;
// from then on the new articles of each reading go to the download rules, and the first rule that takes
// one has its torrent looked up and added to the list. Every outcome is a line of the activity log.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/core/ports/app_face.hpp"
#include "app/core/torrents/feeds/rss_feed.hpp"
#include "app/core/torrents/torrent_start.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/list/list_state.hpp"
#include "app/core/view/torrents/torrent_records.hpp"
#include "model/rss_store.hpp"
#include "model/settings.hpp"

namespace kzo::app {

inline constexpr std::size_t kRssLogLimit = 50;
inline constexpr std::size_t kFeedSeenLimit = 1000;
inline constexpr std::size_t kFeedArticleLimit = 200;

// One reading of a feed: what it gave, or why it gave nothing.
struct FeedRead {
    std::uint64_t feed_id = 0;
    std::variant<ReadFeed, JobFailure> outcome;
};

// A matched article's torrent as the engine listed it, or why it could not.
struct TorrentListed {
    std::string title;
    std::variant<torrent::ListedTorrent, JobFailure> outcome = JobFailure(PlainText{});
    std::uint64_t rule_id = 0;
    std::uint64_t feed_id = 0;
    std::filesystem::path folder;                 // where the rule puts it
    std::vector<std::filesystem::path> existing;  // its files already there, found beside the loop
    std::string hash = std::string();             // a magnet's info hash, known before any listing
};

using RssEvent = std::variant<FeedRead, TorrentListed>;

// What the tasks push, taken whole by the next pass.
struct RssEvents {
    std::mutex mutex;
    std::vector<RssEvent> value;
    std::function<void()> wake;  // asks the loop for a pass
};
// Appends the event and wakes the loop.
void push_rss_event(RssEvents& events, RssEvent event);

// An article a rule took: to be looked up beside the loop, which pushes one TorrentListed.
struct RssLookup {
    model::Article article;
    std::uint64_t rule_id = 0;
    std::uint64_t feed_id = 0;
    std::filesystem::path folder;
    std::set<std::string> known;  // the list's torrents, for a session the look-up starts
};

// What the RSS work asks of the program: the torrent services start the tasks and add the torrents; tests
// record the calls.
struct RssSeams {
    // Starts reading the feed's address; the task pushes one FeedRead.
    std::function<void(std::uint64_t feed_id, std::string url, std::shared_ptr<RssEvents> events)> read;
    std::function<void(RssLookup lookup, std::shared_ptr<RssEvents> events)> look_up;
    // Adds the torrent as the Add torrent window would; the new download's id, none when refused.
    std::function<std::optional<std::uint64_t>(AddTorrentResult result)> add;
};

// What a pass over the feeds reads and changes beside them; the references outlive it.
struct RssPass {
    ListState& list;  // the torrents it has, and the log line of a download a rule added
    const std::shared_ptr<const model::Settings>& settings;
    const std::optional<std::string>& downloads_folder_override;
    const std::filesystem::path& default_download_folder;
    Repaint repaint;  // for the tasks, once an answer is in
};

// Appends the line and keeps the newest 50.
void append_rss_log(std::vector<model::RssLogEntry>& log, std::int64_t time, std::string text);
// The reading interval: `minutes` × 60 seconds, five minutes at least.
std::int64_t feed_interval_seconds(std::uint32_t minutes);
// Never read, the clock went back, or the interval has passed since the last reading.
bool feed_due(const model::Feed& feed, std::int64_t now, std::int64_t interval);

class RssFeeds {
  public:
    explicit RssFeeds(RssSeams seams);

    // The store read at start and where it is saved; no path keeps it in memory only.
    void load(model::LoadedRss loaded, std::optional<std::filesystem::path> path);
    // One pass: the readings and look-ups that came back, then a reading of every feed that is due.
    // `now` is the wall clock in Unix seconds.
    void handle_rss_events(const RssPass& in, std::int64_t now);
    // Starts a reading unless one runs for that feed.
    void start_feed_fetch(std::uint64_t feed_id);

    model::RssStore& store() { return loaded_.store; }
    const std::set<std::uint64_t>& feeds_in_flight() const { return in_flight_; }
    // Why each feed whose last reading of this run failed was not read, kept as the value it was: the
    // store's "error" holds the text as it was worded then, for older versions and the next start.
    const std::map<std::uint64_t, JobFailure>& feed_failures() const { return failures_; }
    const std::shared_ptr<RssEvents>& events() const { return events_; }
    // Hands the store to its saver.
    void save();
    // Waits for the saver (at exit and in tests), at most until the deadline; false when it passed first.
    bool wait_saved(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

  private:
    // True when the store changed; the articles rules took are looked up.
    bool take_feed_read(const RssPass& in, FeedRead read, std::int64_t now);
    void apply_rules(const RssPass& in, const model::Feed& feed, const std::vector<model::Article>& fresh);
    void take_listed(const RssPass& in, TorrentListed listed, std::int64_t now);
    std::filesystem::path rule_folder(const RssPass& in, const model::RssRule& rule) const;

    RssSeams seams_;
    model::LoadedRss loaded_;
    std::optional<std::filesystem::path> path_;
    std::shared_ptr<model::FileSaver> saver_;
    std::set<std::uint64_t> in_flight_;
    std::map<std::uint64_t, JobFailure> failures_;
    std::shared_ptr<RssEvents> events_ = std::make_shared<RssEvents>();
};

}  // namespace kzo::app
