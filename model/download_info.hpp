#pragma once
// How downloads are described to other programs (automation requests, the command line, the browser
// panel): the DownloadInfo view of a list item, the recent-downloads answer, state groups, the filter of
// the status listing and the newest-first order. Pure: these format, filter and sort what they are given.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/answers.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::model {

// The record and its exact JSON form are shared with the other programs.
using DownloadInfo = ipc::DownloadInfo;

// What a running download reports; none for a download without a live transfer.
struct LiveTransfer {
    double speed = 0;          // bytes per second
    std::uint64_t done = 0;    // bytes so far
    bool can_estimate = true;  // the run state allows a time-left estimate
};

// The full form (path and address as stored, `exists` as given) or the reduced one for the remote control
// (no path, no password in the address, no `exists`).
DownloadInfo build_download_info(const Item& item, const Settings& settings, bool reduced,
                                 std::optional<bool> exists, const std::optional<LiveTransfer>& live);

// The category key: the built-in English name, the user category's name, or "?" when it is gone.
std::string category_key(const CategoryKind& category, const Settings& settings);
// The address without its password (the user name stays).
std::string without_password(std::string_view url);

// "running" (Downloading), "done" (Complete), "failed" (Error); none for any other text. Exact comparison.
std::optional<std::string_view> state_group_name(std::string_view status);

struct CategoryInfo {
    std::string key;
    std::string name;
};

struct ApiFilter {
    std::optional<std::uint64_t> id;
    std::optional<std::string> status;
    std::optional<std::string> search;  // trimmed and lower-cased by the caller
    std::optional<std::string> category;
    std::vector<CategoryInfo> categories;
    std::optional<std::vector<std::uint64_t>> queue_ids;
};

bool matches_api_filter(const DownloadInfo& d, const ApiFilter& filter);
std::vector<DownloadInfo> filter_downloads(std::span<const DownloadInfo> downloads, const ApiFilter& filter);

// Stable, highest id first.
void sort_newest_first(std::vector<DownloadInfo>& downloads);

// The texts the command line prints when it cannot make a filter of its options.
std::string unknown_status_text(std::string_view given);
std::string unknown_queue_text(std::string_view given, std::span<const std::string> queue_names);

// Cut at Unicode white space, empty pieces dropped.
std::vector<std::string> split_search_words(std::string_view text);
// Lower case for searching: full Unicode lower-casing (a final capital sigma becomes "ς"), shared by the
// recent answer, the list filters and the command line's status search.
std::string search_lower(std::string_view text);

using ipc::RecentAnswer;
using ipc::RecentCounts;

inline constexpr std::size_t kRecentLimit = 200;
inline constexpr std::size_t kRecentMaxBytes = 512 * 1024;

void write_download_info(const DownloadInfo& info, json::Writer& w);
void write_downloads_field(json::Writer& w, std::span<const DownloadInfo> downloads);
void write_icons_field(json::Writer& w, const std::map<std::string, std::string>& icons);
// Compact; the empty text should writing fail.
std::string write_recent_summary(const RecentAnswer& answer);

// Steps of the recent-downloads answer that need no icon service: search, counts, state filter, order and
// limit. `all` are the full-form views of every list item.
RecentAnswer select_recent(std::vector<DownloadInfo> all, std::string_view search,
                           std::string_view state_filter, std::size_t limit, std::uint64_t total_speed);
// Drops the oldest downloads (and icons nobody names any more) until the text is at most 512 KiB.
std::string fit_recent_summary(RecentAnswer& answer);

using ipc::RecentActAnswer;
RecentActAnswer refused_act_answer(std::string why);
std::string write_act_answer(const RecentActAnswer& answer);

}  // namespace kzo::model
