/*
 * Looks an address up with yt-dlp and, when the answer shows only generic knowledge of the page,
 * fetches the page itself and looks up the video it declares. In lookup_with_declared,
 * should_consult_page decides whether to go on, fetch_declared loads the declarations and
 * choose_declared_video picks at most one; a step that yields nothing leaves the first answer
 * standing. browser_request builds the engine's request both for that fetch and for
 * probe_direct_size, so both follow the same header and site rules. Both also need engine.runtime
 * and give nothing when it is null.
 */
#include "tools/runs/declared_lookup.hpp"

#include <asio/ip/address.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/net/http/header_fields.hpp"
#include "engine/resolve/inspect.hpp"
#include "engine/task/network_options.hpp"
#include "json/reader.hpp"
#include "model/site_rules.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/helper_texts.hpp"
#include "tools/runs/lookup_source.hpp"
#include "tools/video/site_addresses.hpp"

namespace kzo::tools {

namespace {

constexpr std::string_view kLogTarget = "kzo_tools::declared";
// Counted in characters by cut_characters, not in bytes.
constexpr std::size_t kTitleLimit = 300;

// The bytes of the white-space character at text[i] (Unicode White_Space, so a no-break space counts), 0
// when another character stands there.
std::size_t space_at(std::string_view text, std::size_t i) {
    const std::size_t n = platform::next_code_point(text, i).length;
    return platform::trim_unicode_space(text.substr(i, n)).empty() ? n : 0;
}

std::size_t skip_space(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        const std::size_t n = space_at(text, i);
        if (n == 0) break;
        i += n;
    }
    return i;
}

// Moves by whole code points, so the position it gives is a character's start or the text's end
// and the text can be cut there.
std::size_t skip_word(std::string_view text, std::size_t i) {
    while (i < text.size() && space_at(text, i) == 0) i += platform::next_code_point(text, i).length;
    return i;
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool all_alnum(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::string_view trim(std::string_view s) {
    return platform::trim_unicode_space(s);
}

// The mask 0xF0 keeps the upper four bits of the second byte, so 172.16 to 172.31 match while
// 172.32 gives 32 and does not. The other ranges are 10.x, 127.x, 192.168.x, the link-local
// 169.254.x and 0.0.0.0.
bool is_private_v4(const asio::ip::address_v4& a) {
    auto b = a.to_bytes();
    return b[0] == 10 || b[0] == 127 || (b[0] == 172 && (b[1] & 0xF0) == 16) ||
           (b[0] == 192 && b[1] == 168) || (b[0] == 169 && b[1] == 254) || a.is_unspecified();
}

// Rewrites a plain Vimeo page address to its player's: "/123" becomes "/video/123" on the player
// host, and "/123/ab4" becomes "/video/123?h=ab4". Empty path parts are dropped, so a trailing
// slash changes nothing; a path of another shape gives none.
std::optional<std::string> vimeo_player(const net::Url& url) {
    std::string host = platform::to_ascii_lower(url.host());
    if (host != "vimeo.com" && host != "www.vimeo.com") return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view path = url.path();
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (parts.size() == 1 && all_digits(parts[0]))
        return "https://player.vimeo.com/video/" + std::string(parts[0]);
    if (parts.size() == 2 && all_digits(parts[0]) && all_alnum(parts[1]))
        return "https://player.vimeo.com/video/" + std::string(parts[0]) + "?h=" + std::string(parts[1]);
    return std::nullopt;
}

// Steps by the length that each lead byte announces, so the cut does not split a character of
// valid UTF-8: 300 two-byte letters keep 600 bytes. The min holds the position inside the text
// when its last sequence is cut short.
std::string cut_characters(std::string_view text, std::size_t limit) {
    std::size_t count = 0, i = 0;
    while (i < text.size() && count < limit) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        i = std::min(text.size(), i + len);
        ++count;
    }
    return std::string(text.substr(0, i));
}

std::string site_key(const net::Url& page) {
    std::string host = platform::to_ascii_lower(page.host());
    asio::error_code ec;
    // An IPv6 host stands in brackets in an address, and make_address does not take them.
    asio::ip::make_address(host.starts_with('[') ? host.substr(1, host.size() - 2) : host, ec);
    if (!ec) return {};
    std::vector<std::string> labels;
    for (std::size_t start = 0;;) {
        std::size_t dot = host.find('.', start);
        labels.push_back(host.substr(start, dot == std::string::npos ? dot : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (labels.size() < 2) return {};
    if (labels.size() == 2) return alnum_key(labels[0]);
    static constexpr std::string_view kSeconds[] = {"co",  "com", "org", "net", "gov",
                                                    "edu", "ac",  "or",  "ne",  "go"};
    const std::string& second = labels[labels.size() - 2];
    bool country = labels.back().size() == 2 &&
                   std::find(std::begin(kSeconds), std::end(kSeconds), second) != std::end(kSeconds);
    return alnum_key(country ? labels[labels.size() - 3] : second);
}

}  // namespace

// Judges the text alone and looks no name up: apart from localhost and names below it, only a
// literal IP address can count as private. Trailing dots go first, so "localhost." matches too.
bool is_private_host(std::string_view host) {
    std::string h = platform::to_ascii_lower(host);
    while (!h.empty() && h.back() == '.') h.pop_back();
    if (h == "localhost" || h.ends_with(".localhost")) return true;
    if (h.starts_with('[') && h.ends_with(']')) h = h.substr(1, h.size() - 2);
    asio::error_code ec;
    asio::ip::address a = asio::ip::make_address(h, ec);
    if (ec) return false;
    if (a.is_v4()) return is_private_v4(a.to_v4());
    const asio::ip::address_v6 v6 = a.to_v6();
    if (v6.is_v4_mapped()) return is_private_v4(asio::ip::make_address_v4(asio::ip::v4_mapped, v6));
    auto b = v6.to_bytes();
    // Besides ::1 and ::, this covers the unique local range fc00::/7 (first byte FC or FD) and
    // the link-local range fe80::/10, where the mask 0xC0 keeps the top two bits of the second
    // byte.
    return v6.is_loopback() || v6.is_unspecified() || (b[0] & 0xFE) == 0xFC ||
           (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
}

// A separator counts only with white space on both sides and text after it: "A - B" gives (1, 4),
// while "Wi-Fi" gives nothing. The scan begins by skipping a word, so a separator at the very
// start of the text is taken as a word.
std::vector<std::pair<std::size_t, std::size_t>> title_separators(std::string_view text) {
    // "::" must stand before ":", because the first match ends the search: with ":" first, "a ::
    // b" would find no white space after the first colon and lose its separator.
    static constexpr std::string_view kSeparators[] = {"::", ":", "|", "-", "–", "—", "·", "•", "»"};
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::size_t i = skip_space(text, 0);
    while (i < text.size()) {
        i = skip_word(text, i);
        const std::size_t word_end = i;
        i = skip_space(text, i);
        if (i == word_end || i >= text.size()) continue;
        for (std::string_view sep : kSeparators) {
            if (!text.substr(i).starts_with(sep)) continue;
            const std::size_t after = i + sep.size();
            const std::size_t next = skip_space(text, after);
            if (next > after && next < text.size()) {
                found.emplace_back(word_end, next);
                // Goes on from the text after the separator, which is then skipped as a word. In
                // "A - - B" the second dash is therefore such a word and not a further separator.
                i = next;
            }
            break;
        }
    }
    return found;
}

// Takes the site's name off the end of a title, then off its start: on example.com both "My clip -
// example" and "example | My clip" become "My clip". Only the last and the first separator are
// looked at, so separators inside the title itself survive.
std::string declared_title(std::string_view name, const net::Url& page) {
    const std::string_view whole = trim(name);
    const std::string site = site_key(page);
    if (site.empty()) return std::string(whole);
    std::string n(whole);
    auto seps = title_separators(n);
    if (!seps.empty()) {
        std::string_view after = std::string_view(n).substr(seps.back().second);
        // The first word is compared as well, so an ending such as "example video portal" is cut
        // off whole.
        const std::string_view first_word = after.substr(0, skip_word(after, 0));
        if (alnum_key(after) == site || alnum_key(first_word) == site)
            n = std::string(trim(std::string_view(n).substr(0, seps.back().first)));
    }
    // The positions are byte offsets into n, which the cut above may have shortened, so they have
    // to be found again.
    seps = title_separators(n);
    if (!seps.empty() && alnum_key(std::string_view(n).substr(0, seps.front().first)) == site)
        n = std::string(trim(std::string_view(n).substr(seps.front().second)));
    // A name that would be cut down to nothing is given back whole.
    return n.empty() ? std::string(whole) : n;
}

std::optional<DeclaredVideo> choose_declared_video(const engine::PageVideos& videos, const net::Url& page) {
    // The first list that is not empty decides alone: if its entries turn out unusable, the later
    // lists are not tried.
    const std::vector<engine::PageVideo>* list = nullptr;
    for (const auto* l : {&videos.structured_data, &videos.open_graph, &videos.player_card})
        if (!l->empty()) {
            list = l;
            break;
        }
    if (!list) return std::nullopt;
    // A single entry is taken whether or not it is marked as main. Among several, exactly one must
    // be marked; with none or two the choice would be a guess, so there is no answer.
    const engine::PageVideo* chosen = list->size() == 1 ? &list->front() : nullptr;
    if (!chosen) {
        auto main =
            std::find_if(list->begin(), list->end(), [](const engine::PageVideo& v) { return v.main; });
        if (main == list->end() ||
            std::any_of(main + 1, list->end(), [](const engine::PageVideo& v) { return v.main; }))
            return std::nullopt;
        chosen = &*main;
    }
    std::string address = chosen->address;
    auto url = net::Url::parse(address);
    if (!url) return std::nullopt;
    if (auto player = vimeo_player(*url); player && net::Url::parse(*player)) {
        address = *player;
        url = net::Url::parse(address);
    }
    // The page's own address, compared without the page's fragment, would only repeat the first
    // look-up. A private host is refused when the page's host is not private itself, so a public
    // page cannot send the look-up into the local network, while a page on a local server may
    // declare a video there.
    std::string page_text = page.serialize();
    std::string page_plain = page_text.substr(0, page_text.find('#'));
    if ((url->scheme() != "http" && url->scheme() != "https") || url->serialize() == page_plain ||
        url->serialize().size() > 4096 || (is_private_host(url->host()) && !is_private_host(page.host())) ||
        !check_argument(url->serialize()))
        return std::nullopt;
    DeclaredVideo video{url->serialize(), page_text, std::nullopt};
    if (chosen->title) {
        std::string title = cut_characters(declared_title(*chosen->title, page), kTitleLimit);
        // A title of nothing but white space is left out, so the title yt-dlp finds stays in
        // place.
        if (!trim(title).empty()) video.title = std::move(title);
    }
    return video;
}

// Of the failures only "Unsupported URL" leads to the page; other errors are reported as they are.
// A playlist counts as a page yt-dlp knew.
bool should_consult_page(const net::Url& address, const std::expected<PageLookup, ProcError>& first) {
    if (address.scheme() != "http" && address.scheme() != "https") return false;
    if (is_video_page_address(address)) return false;
    if (!first) return fmt_proc_error(first.error()).find("Unsupported URL") != std::string::npos;
    if (std::holds_alternative<PagePlaylist>(first->kind)) return false;
    for (const std::string& line : first->output.err) {
        std::string lower = platform::to_ascii_lower(line);
        // Both texts must be on the same line of the error output. Without such a line, the
        // record's extractor_key decides below.
        if (lower.find("[generic]") != std::string::npos &&
            lower.find("generic information extractor") != std::string::npos)
            return true;
    }
    auto value = json::parse(first->output.out);
    if (!value || !value->is_object()) return false;
    const json::Value* key = value->find("extractor_key");
    return key && key->is_string() && platform::equal_ignoring_ascii_case(*key->if_string(), "generic");
}

EngineContext engine_context(platform::Runtime* runtime,
                             std::shared_ptr<const engine::NetworkOptions> network) {
    // The options are read from *network before the pointer is moved into out; the other way round
    // it would be null here and the defaults would be used.
    EngineContext out{runtime, engine::download_options_from(network ? *network : engine::NetworkOptions{}),
                      nullptr};
    out.network = std::move(network);
    return out;
}

engine::EngineRequest browser_request(const BrowserData& context, const EngineContext& engine,
                                      const net::Url& address) {
    engine::EngineRequest request;
    request.options = engine.options;
    request.runtime = engine.runtime;
    // A value that is not valid in a header is left out, and the request goes on without it.
    if (context.referer && net::valid_header_value(*context.referer))
        request.headers.emplace_back("Referer", *context.referer);
    if (context.cookies && net::valid_header_value(*context.cookies))
        request.headers.emplace_back("Cookie", *context.cookies);
    // Runs on the headers gathered so far, so it has to follow the referer and the cookies and
    // come before the user agent.
    if (engine.network)
        engine::apply_site_settings(
            model::site_settings_for(engine.network->site_rules, engine.network->conn_exceptions,
                                     address.parts()),
            request.headers, request.options);
    if (context.user_agent && !trim(*context.user_agent).empty()) {
        request.options.user_agent = *context.user_agent;
        request.options.default_agent = false;
    }
    return request;
}

namespace {

// The page's declarations, or none after 30 s or any failure.
std::optional<engine::PageVideos> fetch_declared(const net::Url& page, const BrowserData& context,
                                                 const EngineContext& engine) {
    // The watchdog thread and the call below share the cancel token. The call blocks this thread
    // until the fetch ends by itself or the token cancels it after 30 seconds.
    if (!engine.runtime) return std::nullopt;
    const engine::EngineRequest request = browser_request(context, engine, page);
    platform::CancelToken cancel;
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // Waiting with the predicate covers a fetch that ends before this thread starts to wait:
        // done is already true and the wait returns at once. Only a real timeout cancels.
        if (!done_changed.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) cancel.cancel();
    });
    auto found = engine.runtime->run_on_this_thread(
        engine::find_declared_videos(page, request.headers, request.options, cancel));
    {
        // done is set under the mutex so that the change cannot fall between the watchdog's test
        // and its sleep, where the notification would be lost and the watchdog would sleep out its
        // 30 seconds.
        std::lock_guard lock(mutex);
        done = true;
    }
    done_changed.notify_all();
    // The watchdog holds references to this function's locals, so it must have ended before any
    // return.
    watchdog.join();
    // A result that arrives just as the time runs out is dropped as well.
    if (!found || !*found || cancel.is_cancelled()) return std::nullopt;
    return std::move(**found);
}

}  // namespace

DeclaredLookup lookup_with_declared(const std::filesystem::path& ytdlp, std::string_view address,
                                    const BrowserData& context, const EngineContext& engine,
                                    const RunSettings& settings) {
    DeclaredLookup answer{lookup_page(ytdlp, address, context, settings), std::nullopt};
    auto page = net::Url::parse(address);
    if (!page || !should_consult_page(*page, answer.lookup)) return answer;
    auto videos = fetch_declared(*page, context, engine);
    if (!videos) return answer;
    auto declared = choose_declared_video(*videos, *page);
    if (!declared) return answer;
    log::info(kLogTarget, "the page declares its video (page " + std::string(address) + ", video " +
                              declared->video + ")");
    // lookup_source gets the page's address together with the browser's data, so that the second
    // run names the page it came from.
    auto second = lookup_page(ytdlp, declared->video, lookup_source(declared->page, context), settings);
    if (!second) {
        std::string text = fmt_proc_error(second.error());
        log::info(kLogTarget, "the page's declared video: " + text + " (video " + declared->video + ")");
        // When yt-dlp does not support the declared address either, the first answer is given. Any
        // other error of the second run replaces the first answer, even one that had succeeded.
        if (text.find("Unsupported URL") != std::string::npos) return answer;
        return DeclaredLookup{std::move(second), std::nullopt};
    }
    // A declaration stands for one video, so a playlist behind it is discarded.
    if (std::holds_alternative<PagePlaylist>(second->kind)) return answer;
    if (declared->title) {
        // std::get throws unless the look-up holds a VideoInfo; the playlist case has left the
        // function just above.
        VideoInfo& info = std::get<VideoInfo>(second->kind);
        info.title = *declared->title;
        info.generic_page = true;
    }
    return DeclaredLookup{std::move(second), std::move(declared)};
}

std::optional<std::uint64_t> probe_direct_size(const EngineContext& engine, std::string_view address,
                                               const BrowserData& context) {
    auto url = net::Url::parse(address);
    if (!url || !engine.runtime) return std::nullopt;
    engine::EngineRequest request = browser_request(context, engine, *url);
    // The origin is added here and not in browser_request, so the fetch of a page's declarations
    // goes out without it.
    if (context.origin && net::valid_header_value(*context.origin))
        request.headers.emplace_back("Origin", *context.origin);
    auto answer = engine.runtime->run_on_this_thread(engine::inspect_download(std::move(request), *url));
    if (!answer || !*answer) return std::nullopt;
    // The size is taken out before the answer is closed.
    std::optional<std::uint64_t> size = (*answer)->size;
    (*answer)->close();
    return size;
}

void fill_direct_size(VideoInfo& info, const EngineContext& engine, std::string_view address,
                      const BrowserData& context) {
    // One format with a known size is enough to skip the request. Otherwise a single answer serves
    // the whole list, as a direct file is the same file under each of its formats.
    if (!info.direct || info.formats.empty()) return;
    for (const Format& f : info.formats)
        if (f.size) return;
    std::optional<std::uint64_t> size = probe_direct_size(engine, address, context);
    if (!size) return;
    for (Format& f : info.formats) {
        f.size = size;
        f.approx = false;
    }
}

}  // namespace kzo::tools
