#pragma once
// The answer records of the automation API: the exact bytes the main program writes and the one set of
// reading rules that the command line, the MCP server and the browser host share.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.hpp"

namespace kzo::ipc {

struct ErrorAnswer {
    std::string error;
    std::optional<std::string> code;
    bool operator==(const ErrorAnswer&) const = default;
};

struct PairAnswer {
    std::string code;
    std::uint32_t minutes = 0;
    std::vector<std::string> urls;
    std::string qr;
    bool operator==(const PairAnswer&) const = default;
};

struct DownloadInfo {
    std::uint64_t id = 0;
    std::string file;
    std::string url;
    std::string path;
    std::string status;
    std::optional<std::uint64_t> size;  // null when unknown
    std::uint64_t downloaded = 0;
    std::uint64_t speed = 0;
    std::optional<std::string> added;  // null when unknown
    std::string category;
    std::optional<std::string> error;
    std::optional<std::uint64_t> left;
    std::optional<bool> exists;
    std::optional<std::int64_t> finished;
    std::optional<std::string> kind;
    bool redownload = false;
    std::optional<std::string> icon;
    bool operator==(const DownloadInfo&) const = default;
};

struct QueueInfo {
    std::string name;
    bool running = false;
    std::vector<std::uint64_t> ids;
    bool operator==(const QueueInfo&) const = default;
};

struct CategoryInfo {
    std::string key;
    std::string name;
    bool operator==(const CategoryInfo&) const = default;
};

struct ListAnswer {
    std::vector<DownloadInfo> downloads;
    std::uint64_t speed = 0;
    std::vector<QueueInfo> queues;
    std::vector<CategoryInfo> categories;
    std::optional<std::uint64_t> free;  // null until measured
    bool operator==(const ListAnswer&) const = default;
};

// The browser panel's recent downloads, as the main program answers them and the browser host passes
// them on.
struct RecentCounts {
    std::uint64_t all = 0;
    std::uint64_t running = 0;
    std::uint64_t done = 0;
    std::uint64_t failed = 0;
    bool operator==(const RecentCounts&) const = default;
};

struct RecentAnswer {
    std::vector<DownloadInfo> downloads;
    RecentCounts counts;
    std::uint64_t running = 0;
    std::uint64_t speed = 0;
    std::map<std::string, std::string> icons;  // key -> picture, written in key order
    bool share = false;
    bool operator==(const RecentAnswer&) const = default;
};

struct RecentActAnswer {
    bool done = false;
    std::optional<std::string> why;
    bool operator==(const RecentActAnswer&) const = default;
};

// Compact JSON, members in their record's order, optional members left out or written as null by the
// record's rules.
std::string write_error_json(std::string_view error, const std::optional<std::string>& code);
std::string write_pair_answer(const PairAnswer& answer);
std::string write_download_info(const DownloadInfo& info);
std::string write_list_answer(const ListAnswer& answer);

// Each reads one answer text (object or positional array form); a failure is the JSON reader's text with
// " at line L column C" where the place is known.
std::expected<ErrorAnswer, std::string> read_error_answer(std::string_view text);
std::expected<PairAnswer, std::string> read_pair_answer(std::string_view text);
std::expected<ListAnswer, std::string> read_list_answer(std::string_view text);
std::expected<DownloadInfo, std::string> read_download_info(std::string_view text);
// One JSON array of records, in array order (the browser host reads a summary's "downloads" with it).
std::expected<std::vector<DownloadInfo>, std::string> read_download_infos(std::string_view text);
std::expected<std::vector<QueueInfo>, std::string> read_queue_infos(std::string_view text);
std::expected<std::vector<CategoryInfo>, std::string> read_category_infos(std::string_view text);
// Every member may be left out (its empty value); a name given twice in "icons" keeps its last value.
std::expected<RecentAnswer, std::string> read_recent_answer(std::string_view text);
std::expected<RecentActAnswer, std::string> read_recent_act_answer(std::string_view text);

}  // namespace kzo::ipc

namespace kzo::json {
// A download's view is also written inside other answers (the browser panel's recent downloads).
template <>
struct Codec<ipc::DownloadInfo> {
    static std::expected<ipc::DownloadInfo, Error> read(const Value& v, const ReadOptions& options);
    static void write(const ipc::DownloadInfo& in, Writer& w);
};
template <>
struct Codec<ipc::RecentAnswer> {
    static std::expected<ipc::RecentAnswer, Error> read(const Value& v, const ReadOptions& options);
    static void write(const ipc::RecentAnswer& in, Writer& w);
};
template <>
struct Codec<ipc::RecentCounts> {
    static std::expected<ipc::RecentCounts, Error> read(const Value& v, const ReadOptions& options);
    static void write(const ipc::RecentCounts& in, Writer& w);
};
template <>
struct Codec<ipc::RecentActAnswer> {
    static std::expected<ipc::RecentActAnswer, Error> read(const Value& v, const ReadOptions& options);
    static void write(const ipc::RecentActAnswer& in, Writer& w);
};
}  // namespace kzo::json
