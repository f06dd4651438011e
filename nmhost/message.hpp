#pragma once
// The one record the browser extension sends: every framed body is one Message.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/request.hpp"

namespace kzo::nmhost {

// A download the extension left to the browser by itself.
struct Notice {
    std::string why;
    std::string site;
    std::string name;
};

struct LookupAsk {
    std::string page;
    std::optional<std::string> src;
    std::optional<std::string> title;
    std::optional<std::string> referrer;
    std::optional<std::string> store_id;
};

struct PollAsk {
    std::string token;
};

struct PickAsk {
    std::string token;
    std::uint64_t choice = 0;
    std::optional<std::string> store_id;
};

// The Referer and Origin with which the page fetched its media.
struct FetchedWith {
    std::optional<std::string> referer;
    std::optional<std::string> origin;
};

// Members in their declared order, which is also the order of the array form.
struct Message {
    bool rules = false;
    bool hello = false;
    std::optional<std::string> v;
    std::string url;
    std::optional<std::string> referrer;
    std::optional<std::string> page_url;
    std::optional<std::string> cookies;
    std::vector<ipc::BrowserCookie> cookie_jar;
    std::optional<std::string> user_agent;
    std::vector<std::string> brands;
    std::optional<std::string> filename;
    bool name_guessed = false;
    std::optional<std::string> final_url;
    std::optional<std::uint64_t> size;
    std::optional<std::string> mime;
    std::optional<std::string> post;
    std::optional<std::string> post_type;
    bool is_private = false;
    std::optional<std::string> proxy;
    std::optional<std::string> proxy_pac;
    bool proxy_login = false;
    bool is_explicit = false;
    bool panel = false;
    bool video = false;
    std::optional<std::string> src;
    std::optional<std::string> title;
    bool direct = false;
    std::optional<std::uint32_t> part;
    std::optional<std::string> show_download;
    std::optional<std::string> show_site;
    std::optional<std::string> hide_site;
    bool open_options = false;
    std::optional<std::string> page;
    std::vector<std::string> links;
    std::optional<ipc::LinksPart> links_part;
    std::vector<std::string> page_images;
    std::optional<std::string> exclude_site;
    std::optional<std::string> include_site;
    bool open = false;
    std::optional<Notice> declined;
    std::optional<LookupAsk> video_lookup;
    std::optional<PollAsk> video_poll;
    std::optional<PickAsk> video_pick;
    FetchedWith fetched_with;
    std::optional<ipc::RecentAsk> recent;
    std::optional<ipc::RecentAct> download_act;
};

// Strict: a repeated key, a wrong type, a null where none is allowed, trailing text or nesting deeper than
// 128 levels fails with the reader's text and " at line L column C". Unknown keys are skipped.
std::expected<Message, std::string> read_message(std::string_view body);

}  // namespace kzo::nmhost
