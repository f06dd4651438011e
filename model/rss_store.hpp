#pragma once
// The RSS store "rss.json": feeds with their latest articles, download rules, the refresh interval, the
// shared id counter and the rules' log. Read once at start, written whole after every change.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/codec.hpp"
#include "json/error.hpp"
#include "json/record.hpp"
#include "model/savers.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::model {

inline constexpr std::string_view kRssFileName = "rss.json";
inline constexpr std::string_view kRssLogTarget = "kzo_app::rss";
inline constexpr std::uint32_t kDefaultRssMinutes = 30;
inline constexpr std::uint32_t kMinRssMinutes = 5;
// The most "rss.json" may hold: hundreds of feeds with their articles and rules. A save never writes more.
inline constexpr std::uint64_t kMostRssFileBytes = std::uint64_t{32} << 20;

struct Article {
    std::string id;
    std::string title;
    std::string torrent;
    std::string page;
    std::string date;
    std::optional<std::uint64_t> size;
    bool operator==(const Article&) const = default;
};

struct Feed {
    std::uint64_t id = 0;
    std::string url;
    std::string title;
    std::vector<Article> articles;
    std::vector<std::string> seen;
    std::optional<std::int64_t> fetched;
    std::optional<std::string> error;
    bool good = false;
    bool operator==(const Feed&) const = default;
};

struct RssRule {
    std::uint64_t id = 0;
    std::string name;
    bool enabled = false;
    std::string must;
    std::string must_not;
    bool regex = false;
    std::string episodes;
    std::vector<std::uint64_t> feeds;  // empty: every feed
    std::string folder;
    bool later = false;
    std::vector<std::string> done;
    bool feeds_gone = false;
    bool operator==(const RssRule&) const = default;
};

using RssLogEntry = std::pair<std::int64_t, std::string>;

struct RssStore {
    std::vector<Feed> feeds;
    std::vector<RssRule> rules;
    std::uint32_t minutes = kDefaultRssMinutes;
    std::uint64_t next_id = 0;
    std::vector<RssLogEntry> log;
    bool operator==(const RssStore&) const = default;

    bool empty() const { return feeds.empty() && rules.empty() && log.empty(); }
};

// The store a first start begins with: nothing, 30 minutes, next id 1.
RssStore default_rss_store();

// The whole text, pretty. Only whitespace may stand before the value: a byte-order mark does not read.
std::expected<std::string, json::Error> write_rss_store(const RssStore& store);
std::expected<RssStore, json::Error> read_rss_store(std::string_view text);
// good from a fetch that worked, next_id past every id, minutes at least 5.
void repair_rss_store(RssStore& store);

std::optional<std::filesystem::path> rss_file_path();
// Where a store that did not read is moved: rss.json.bad, replacing an older one.
std::filesystem::path rss_bad_path(const std::filesystem::path& rss);
// The name the saver writes before renaming it over rss.json.
std::filesystem::path rss_staging_path(const std::filesystem::path& rss);

struct LoadedRss {
    RssStore store = default_rss_store();
    std::optional<std::filesystem::path> kept_copy;  // a store that did not read, moved aside
};

// A file that can't be read (or isn't UTF-8) gives the defaults and stays as it is until the next save
// replaces it; one that doesn't parse is moved to rss.json.bad without a word.
LoadedRss load_rss_at_start(const std::optional<std::filesystem::path>& path);

// The saver's write: the safe save through "rss.json.tmp" beside the file.
platform::IoResult<void> write_rss_file(const std::filesystem::path& path, std::string_view bytes);
std::shared_ptr<FileSaver> spawn_rss_saver();

// Hands the store's text to the saver. False when nothing was handed over (no data folder, or the text
// could not be made: logged).
bool save_rss_store(FileSaver& saver, const RssStore& store,
                    const std::optional<std::filesystem::path>& path);

}  // namespace kzo::model

namespace kzo::json {

template <>
struct Record<model::Article> {
    static constexpr std::string_view name = "Article";
    static constexpr auto fields = std::to_array<Field<model::Article>>({
        field<&model::Article::id>("id").required(),
        field<&model::Article::title>("title").required(),
        field<&model::Article::torrent>("torrent").required(),
        field<&model::Article::page>("page"),
        field<&model::Article::date>("date"),
        field<&model::Article::size>("size"),
    });
};

template <>
struct Record<model::Feed> {
    static constexpr std::string_view name = "Feed";
    static constexpr auto fields = std::to_array<Field<model::Feed>>({
        field<&model::Feed::id>("id").required(),
        field<&model::Feed::url>("url").required(),
        field<&model::Feed::title>("title"),
        field<&model::Feed::articles>("articles"),
        field<&model::Feed::seen>("seen"),
        field<&model::Feed::fetched>("fetched"),
        field<&model::Feed::error>("error"),
        field<&model::Feed::good>("good"),
    });
};

template <>
struct Record<model::RssRule> {
    static constexpr std::string_view name = "Rule";
    static constexpr auto fields = std::to_array<Field<model::RssRule>>({
        field<&model::RssRule::id>("id").required(),
        field<&model::RssRule::name>("name").required(),
        field<&model::RssRule::enabled>("enabled").required(),
        field<&model::RssRule::must>("must"),
        field<&model::RssRule::must_not>("must_not"),
        field<&model::RssRule::regex>("regex"),
        field<&model::RssRule::episodes>("episodes"),
        field<&model::RssRule::feeds>("feeds"),
        field<&model::RssRule::folder>("folder"),
        field<&model::RssRule::later>("later"),
        field<&model::RssRule::done>("done"),
        field<&model::RssRule::feeds_gone>("feeds_gone").omit(Omit::WhenFalse),
    });
};

template <>
struct Record<model::RssStore> {
    static constexpr std::string_view name = "Store";
    static constexpr auto fields = std::to_array<Field<model::RssStore>>({
        field<&model::RssStore::feeds>("feeds"),
        field<&model::RssStore::rules>("rules"),
        field<&model::RssStore::minutes>("minutes"),
        field<&model::RssStore::next_id>("next_id"),
        field<&model::RssStore::log>("log"),
    });
};

}  // namespace kzo::json
