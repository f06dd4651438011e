#pragma once
// The request record that travels over the IPC line, and its nested records.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::ipc {

// One cookie as the browser's cookies interface reports it.
struct BrowserCookie {
    std::string name;
    std::string value;
    std::string domain;
    bool host_only = false;  // also read as "hostOnly"
    std::string path;
    bool secure = false;
    std::optional<double>
        expires;  // also read as "expirationDate"; written as null when absent or not finite
    bool operator==(const BrowserCookie&) const = default;
};

struct VideoLookup {
    std::string address;
    std::optional<std::string> title;
    std::optional<std::string> store_id;
    bool operator==(const VideoLookup&) const = default;
};

struct VideoPick {
    std::string token;
    std::uint64_t choice = 0;
    std::optional<std::string> store_id;
    bool operator==(const VideoPick&) const = default;
};

struct LinksPart {
    std::string batch;
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    bool operator==(const LinksPart&) const = default;
};

struct RecentAsk {
    std::string filter;
    std::string search;
    std::uint64_t limit = 0;
    std::vector<std::string> have;
    std::uint32_t px = 0;
    bool operator==(const RecentAsk&) const = default;
};

struct RecentAct {
    std::string act;
    std::uint64_t id = 0;
    bool operator==(const RecentAct&) const = default;
};

// The `client` the browser host names; its hand-offs wait for their outcome, so the browser keeps a download
// the program did not take.
inline constexpr std::string_view kBrowserClient = "browser";
// The `client` of the command line's adds.
inline constexpr std::string_view kConsoleClient = "console";

// Members in declaration order (the order a client writes them).
struct IpcRequest {
    std::optional<std::string> url;         // 1
    std::optional<std::string> dir;         // 2
    std::optional<std::string> name;        // 3
    std::optional<std::string> checksum;    // 4, left out when absent
    bool later = false;                     // 5
    bool silent = false;                    // 6
    bool start_queue = false;               // 7
    std::optional<std::string> referer;     // 8
    std::optional<std::string> page_url;    // 9, left out when absent
    std::optional<std::string> origin;      // 10, left out when absent
    std::optional<std::string> cookies;     // 11
    std::vector<BrowserCookie> cookie_jar;  // 12, left out when empty
    std::optional<std::string> user_agent;  // 13
    std::optional<std::string> final_url;   // 14
    std::optional<std::uint64_t> size;      // 15
    std::optional<std::string> mime;        // 16
    std::optional<std::string> post;        // 17
    std::optional<std::string> post_type;   // 18
    bool is_private = false;                // 19, key "private"
    bool browser_handoff = false;           // 20, left out when false
    std::optional<std::string> proxy;       // 21
    std::optional<std::string> proxy_pac;   // 22
    bool proxy_login = false;               // 23
    std::optional<std::string> query;       // 24
    std::optional<bool> api;                // 25
    std::optional<std::string> action;      // 26
    std::vector<std::uint64_t> ids;         // 27
    std::optional<std::string> category;    // 28
    std::optional<std::string> queue;       // 29
    // Never on a line: set only by the remote control, in memory.
    bool from_remote = false;
    std::optional<std::filesystem::path> torrent_file;
    std::optional<std::string> torrent_data;       // the bytes of a .torrent file a phone uploaded
    bool pair = false;                             // 30
    bool exit = false;                             // 31
    bool startup = false;                          // 32
    bool hidden = false;                           // 33
    std::optional<std::string> show;               // 34
    std::optional<std::string> video_page;         // 35
    std::optional<std::string> video_title;        // 36
    std::optional<std::uint32_t> video_part_from;  // 37, left out when absent
    std::optional<VideoLookup> video_lookup;       // 38
    std::optional<std::string> video_poll;         // 39
    std::optional<VideoPick> video_pick;           // 40
    std::optional<std::string> panel_hide_site;    // 41
    std::optional<std::string> panel_show_site;    // 42
    bool video_direct = false;                     // 43
    std::optional<std::string> show_download;      // 44
    std::vector<std::string> links;                // 45
    std::optional<LinksPart> links_part;           // 46, left out when absent
    std::vector<std::string> page_images;          // 47, left out when empty
    std::optional<std::string> exclude_site;       // 48
    std::optional<std::string> include_site;       // 49, left out when absent
    std::optional<RecentAsk> recent;               // 50, left out when absent
    std::optional<RecentAct> recent_act;           // 51, left out when absent
    // 52, left out when false: an add an assistant asks for, answered with its outcome and gated by the
    // automation switch, since web pages can steer an assistant.
    bool assistant = false;
    // 53, left out when absent: the program that sent it, when it says (kBrowserClient, kConsoleClient).
    std::optional<std::string> client;

    bool operator==(const IpcRequest&) const = default;
};

// The request line: token, optional id, and the request's members at the same level.
struct Envelope {
    std::string token;
    std::optional<std::string> id;
    IpcRequest request;
};

// True when the request waits for an answer rather than handing something over.
bool is_query(const IpcRequest& request);

// Reads one request line (without its line feed and trailing carriage returns).
// The error text is the JSON reader's; callers answer "denied" and never show it.
std::expected<Envelope, std::string> parse_envelope(std::string_view line);

// One line of compact JSON, without the line feed.
std::string write_envelope(const Envelope& envelope);

}  // namespace kzo::ipc
