#include "engine/resolve/declared_videos.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/request/client.hpp"
#include "engine/request/first_request.hpp"
#include "engine/request/html_tree.hpp"
#include "engine/resolve/fetch_page.hpp"
#include "engine/resolve/page.hpp"
#include "json/reader.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

std::string without_fragment(const net::Url& url) {
    std::string text = url.serialize();
    if (const auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
    return text;
}

// An http or https address the text leads to from the page, without its fragment.
std::optional<std::string> resolve_on(const net::Url& page, std::string_view text) {
    text = platform::trim_ascii_whitespace(text);
    if (text.empty()) return std::nullopt;
    const auto url = net::Url::join(page, text);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty())
        return std::nullopt;
    return without_fragment(*url);
}

std::optional<std::string> clean_title(std::string_view text) {
    std::string title = collapse_white_space(decode_html_text(text));
    if (title.empty()) return std::nullopt;
    return title;
}

void add(std::vector<PageVideo>& list, PageVideo video) {
    for (auto& known : list) {
        if (known.address == video.address) {
            known.main = known.main || video.main;
            return;
        }
    }
    list.push_back(std::move(video));
}

bool names_video_object(const json::Value& type) {
    if (const auto* text = type.if_string()) {
        const std::string_view t = *text;
        return t == "VideoObject" || t.ends_with(":VideoObject") || t.ends_with("/VideoObject");
    }
    if (const auto* items = type.if_array()) {
        for (const auto& item : *items) {
            if (item.if_string() && names_video_object(item)) return true;
        }
    }
    return false;
}

// A text, an object's "@id" or "url", or the first usable member of an array.
std::optional<std::string> address_of(const net::Url& page, const json::Value& value) {
    if (const auto* text = value.if_string()) return resolve_on(page, *text);
    if (value.is_object()) {
        for (const char* key : {"@id", "url"}) {
            if (const auto* member = value.find(key); member && member->if_string()) {
                if (auto address = resolve_on(page, *member->if_string())) return address;
            }
        }
        return std::nullopt;
    }
    if (const auto* items = value.if_array()) {
        for (const auto& item : *items) {
            if (auto address = address_of(page, item)) return address;
        }
    }
    return std::nullopt;
}

void collect_videos(const net::Url& page, const std::string& page_address, const json::Value& value,
                    bool under_main_entity, std::vector<PageVideo>& out) {
    if (const auto* items = value.if_array()) {
        for (const auto& item : *items) collect_videos(page, page_address, item, under_main_entity, out);
        return;
    }
    const auto* members = value.if_object();
    if (!members) return;
    const auto* type = value.find("@type");
    if (type && names_video_object(*type)) {
        std::optional<std::string> address;
        if (const auto* content = value.find("contentUrl")) address = address_of(page, *content);
        if (!address) {
            if (const auto* embed = value.find("embedUrl")) address = address_of(page, *embed);
        }
        if (address) {
            PageVideo video{*address, std::nullopt, under_main_entity};
            for (const char* key : {"url", "mainEntityOfPage"}) {
                if (const auto* own = value.find(key)) {
                    if (address_of(page, *own) == page_address) video.main = true;
                }
            }
            for (const char* key : {"name", "headline"}) {
                const auto* text = value.find(key);
                if (!text || !text->if_string()) continue;
                if ((video.title = clean_title(*text->if_string()))) break;
            }
            add(out, std::move(video));
        }
    }
    for (const auto& member : *members) {
        collect_videos(page, page_address, member.value, member.key == "mainEntity", out);
    }
}

bool is_ld_json(std::string_view type) {
    type = type.substr(0, type.find(';'));
    return platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(type), "application/ld+json");
}

struct GraphGroup {
    std::optional<std::string> url;
    std::optional<std::string> secure_url;
    std::optional<std::string> type;
};

}  // namespace

PageVideos declared_videos_in(const net::Url& page, std::string_view html) {
    PageVideos out;
    const std::string page_address = without_fragment(page);
    std::vector<GraphGroup> groups;
    std::optional<std::string> og_title;
    std::optional<std::string> twitter_title;
    std::optional<std::optional<std::string>> player;  // the first twitter:player tag, resolved or not
    HtmlTree(html).each_element([&](const HtmlElement& element) {
        if (element.tag() == "script") {
            const auto type = element.attribute("type");
            if (!type || !is_ld_json(*type)) return;
            auto parsed = json::parse(platform::trim_ascii_whitespace(element.own_text()));
            if (parsed) collect_videos(page, page_address, *parsed, false, out.structured_data);
            return;
        }
        if (element.tag() != "meta") return;
        auto key = element.attribute("property");
        if (!key) key = element.attribute("name");
        const auto content = element.attribute("content");
        if (!key || !content) return;
        const std::string name = platform::to_ascii_lower(platform::trim_ascii_whitespace(*key));
        const std::string value(platform::trim_ascii_whitespace(*content));
        if (name == "og:video" || name == "og:video:url") {
            if (!groups.empty() && !groups.back().url) {
                groups.back().url = value;
            } else {
                groups.push_back(GraphGroup{value, std::nullopt, std::nullopt});
            }
        } else if (name == "og:video:secure_url" || name == "og:video:type") {
            if (groups.empty()) groups.emplace_back();
            (name == "og:video:type" ? groups.back().type : groups.back().secure_url) = value;
        } else if (name == "og:title") {
            if (!og_title) og_title = clean_title(value).value_or(std::string());
        } else if (name == "twitter:title") {
            if (!twitter_title) twitter_title = clean_title(value).value_or(std::string());
        } else if (name == "twitter:player") {
            if (!player) player.emplace(resolve_on(page, value));
        }
    });
    const auto title_of = [](const std::optional<std::string>& text) -> std::optional<std::string> {
        if (!text || text->empty()) return std::nullopt;
        return text;
    };
    for (const auto& group : groups) {
        if (group.type && platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(*group.type),
                                                              "application/x-shockwave-flash")) {
            continue;
        }
        std::optional<std::string> address;
        if (group.secure_url) address = resolve_on(page, *group.secure_url);
        if (!address && group.url) address = resolve_on(page, *group.url);
        if (address) add(out.open_graph, PageVideo{*address, title_of(og_title), false});
    }
    if (player && *player) {
        auto title = title_of(twitter_title);
        if (!title) title = title_of(og_title);
        add(out.player_card, PageVideo{**player, std::move(title), false});
    }
    return out;
}

asio::awaitable<std::expected<PageVideos, engine::DownloadFailure>> find_declared_videos(
    net::Url page, net::HeaderPairs headers, DownloadOptions options, platform::CancelToken cancel) {
    auto executor = co_await asio::this_coro::executor;
    DownloadClient client(executor, client_settings(options), std::make_shared<net::ServerInfo>());
    auto opening = open_page(client, options, std::move(headers), page, cancel);
    auto resolved = co_await std::move(opening);
    if (!resolved) co_return std::unexpected(std::move(resolved.error()));
    const auto final_url = net::Url::parse(resolved->final_address).value_or(page);
    const auto announced = resolved->body ? resolved->body->answer().content_length : std::nullopt;
    if ((announced && *announced > kDeclaredVideoPageLimit) || !resolved->body) co_return PageVideos{};
    // The body's read waits for the stop too: a stalled page never outlives the look-up's limit.
    using namespace asio::experimental::awaitable_operators;
    if (cancel.is_cancelled()) co_return std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
    auto race = read_body_limited(*resolved->body, kDeclaredVideoPageLimit) || cancel.wait();
    auto outcome = co_await std::move(race);
    if (outcome.index() != 0) co_return std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
    auto& text = std::get<0>(outcome);
    if (!text) co_return std::unexpected(std::move(text.error()));
    co_return declared_videos_in(final_url, *text);
}

}  // namespace kzo::engine
