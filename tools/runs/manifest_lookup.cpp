/*
 * Fetches an HLS master playlist, then the first media playlist it names, and has
 * manifest_video_info describe the two texts. lookup_manifest builds one PlaylistFetch and passes
 * it by reference to both fetches, so what the first learns about origins still binds the second.
 * Each fetch walks its redirects itself, which lets every hop decide anew which browser headers go
 * along. The order is fixed, because the second address is resolved against the place the first
 * text was finally served from.
 */
#include "tools/runs/manifest_lookup.hpp"

#include <asio/this_coro.hpp>

#include <memory>
#include <utility>

#include "engine/net/http/header_fields.hpp"
#include "engine/request/client.hpp"
#include "engine/request/direct_resolver.hpp"
#include "engine/request/first_request.hpp"
#include "platform/text/text.hpp"
#include "tools/manifest/manifest_info.hpp"
#include "tools/manifest/master_playlist.hpp"

namespace kzo::tools {

namespace {

// What both fetches of one look-up share: the first address's origin, and whether every request so far
// stayed on it (the browser's cookie, referer and origin go only while it did).
struct PlaylistFetch {
    Origin start;
    // Only ever goes from true to false: a redirect that leaves the origin and comes back does not
    // bring the cookie back.
    bool same_origin = true;
    BrowserData context;
    EngineContext engine;
};

struct FetchedPlaylist {
    net::Url address;  // where the text was served from, after redirects
    std::string text;
};

// Tab and printable ASCII pass, as does an empty value; bytes from 0x80 up are refused.
bool printable_header(std::string_view value) {
    for (const unsigned char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

// 300 and 304 are left out, so a fetch that meets one ends with none and looks for no Location.
bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The browser's headers for one request, each trimmed and only when not blank; false for a value no
// header may carry.
bool add_browser_headers(const PlaylistFetch& fetch, net::HeaderPairs& headers) {
    // Off the origin this is still success: the request goes out, only without these three
    // headers.
    if (!fetch.same_origin) return true;
    const std::pair<const char*, const std::optional<std::string>*> sent[] = {
        {"Cookie", &fetch.context.cookies},
        {"Referer", &fetch.context.referer},
        {"Origin", &fetch.context.origin}};
    for (const auto& [name, text] : sent) {
        if (!*text) continue;
        const std::string_view value = platform::trim_ascii_whitespace(**text);
        if (value.empty()) continue;
        // One unusable value gives up the whole fetch; it is not dropped while the others are
        // sent.
        if (!net::valid_header_value(value)) return false;
        headers.emplace_back(name, std::string(value));
    }
    return true;
}

// A 200's body when it is plain UTF-8 text of at most kManifestReadLimit bytes.
asio::awaitable<std::optional<std::string>> playlist_body(const net::Resolved& answer) {
    if (const auto type = net::header_value(answer.headers, "Content-Type")) {
        if (!printable_header(*type)) co_return std::nullopt;
        const std::string lower = platform::to_ascii_lower(*type);
        // The value is taken up to the end of the header. "text/plain; charset=UTF-8" passes after
        // lowercasing, while a quoted value or one followed by another parameter gives none.
        // Without any charset the checks on the body decide alone.
        if (const std::size_t at = lower.find("charset="); at != std::string::npos) {
            const std::string_view charset =
                platform::trim_ascii_whitespace(std::string_view(lower).substr(at + 8));
            if (charset != "utf-8" && charset != "utf8") co_return std::nullopt;
        }
    }
    std::string body;
    // An answer without a body leaves the text empty and goes through the same checks.
    if (answer.body) {
        auto read = co_await answer.body->read_all(kManifestReadLimit);
        if (!read) co_return std::nullopt;
        body = std::move(*read);
    }
    if (body.starts_with("\xEF\xBB\xBF")) co_return std::nullopt;
    // substr stops at the end of the text, so a body shorter than 1024 bytes is searched whole.
    if (std::string_view(body).substr(0, 1024).find("<meta") != std::string_view::npos)
        co_return std::nullopt;
    if (!platform::is_valid_utf8(body)) co_return std::nullopt;
    co_return body;
}

// One playlist, its redirects followed here (at most kPlaylistRedirects), one request at a time.
asio::awaitable<std::optional<FetchedPlaylist>> fetch_playlist_text(PlaylistFetch& fetch, net::Url address,
                                                                    platform::CancelToken cancel) {
    auto executor = co_await asio::this_coro::executor;
    // With a limit of 5 this makes up to six requests, the first and five redirects; a redirect as
    // the sixth answer ends the loop with none.
    for (int requests = 0; requests <= kPlaylistRedirects; ++requests) {
        if (address.scheme() != "http" && address.scheme() != "https") co_return std::nullopt;
        // Must run before add_browser_headers, or the first request to a new origin would still
        // carry the cookie.
        if (!(address_origin(address) == fetch.start)) fetch.same_origin = false;
        // browser_request is given the user agent alone, which goes to every origin; cookie,
        // referer and origin are left to add_browser_headers.
        BrowserData agent_only;
        agent_only.user_agent = fetch.context.user_agent;
        engine::EngineRequest request = browser_request(agent_only, fetch.engine, address);
        if (!add_browser_headers(fetch, request.headers)) co_return std::nullopt;
        engine::DownloadClient client(executor, engine::client_settings(request.options),
                                      std::make_shared<net::ServerInfo>());
        auto base = client.request_for(address);
        if (!base) co_return std::nullopt;
        net::Resolution one;
        one.address = address.serialize();
        one.headers = engine::first_request_headers(request.options, std::move(request.headers));
        auto sending = engine::direct_resolver(client.transport(), std::move(*base))(std::move(one));
        auto answer = co_await engine::resolve_cancellable(std::move(sending), cancel);
        // The token is looked at again after the wait, so an answer that arrives together with a
        // cancel is dropped.
        if (!answer || cancel.is_cancelled()) co_return std::nullopt;
        if (answer->status == 200) {
            auto body = co_await playlist_body(*answer);
            if (!body || cancel.is_cancelled()) co_return std::nullopt;
            co_return FetchedPlaylist{std::move(address), std::move(*body)};
        }
        if (!is_redirect(answer->status)) co_return std::nullopt;
        const auto location = net::header_value(answer->headers, "Location");
        if (!location || !printable_header(*location)) co_return std::nullopt;
        // A relative Location is resolved against the address of this hop, not the one the fetch
        // began with.
        const auto next = resolve_playlist_address(address, *location);
        const auto parsed = next ? net::Url::parse(*next) : std::nullopt;
        if (!parsed) co_return std::nullopt;
        address = *parsed;
    }
    co_return std::nullopt;
}

}  // namespace

asio::awaitable<std::optional<VideoInfo>> lookup_manifest(std::string address, BrowserData context,
                                                          EngineContext engine,
                                                          platform::CancelToken cancel) {
    // Checked before engine is moved into the PlaylistFetch below.
    if (!engine.runtime || !is_manifest_address(address)) co_return std::nullopt;
    const auto url = net::Url::parse(address);
    if (!url) co_return std::nullopt;
    PlaylistFetch fetch{address_origin(*url), true, std::move(context), std::move(engine)};
    const auto master = co_await fetch_playlist_text(fetch, *url, cancel);
    if (!master) co_return std::nullopt;
    // The base is the address after redirects, so a relative variant address follows the master
    // playlist to where it was served.
    const auto media_address = first_media_address(master->text, master->address);
    const auto media_url = media_address ? net::Url::parse(*media_address) : std::nullopt;
    if (!media_url) co_return std::nullopt;
    // A master playlist that moved to another origin has cleared the browser's data for this one too.
    const auto media = co_await fetch_playlist_text(fetch, *media_url, cancel);
    if (!media) co_return std::nullopt;
    co_return manifest_video_info(master->text, master->address, media->text);
}

}  // namespace kzo::tools
