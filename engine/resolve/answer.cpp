#include "engine/resolve/answer.hpp"

#include <algorithm>
#include <ctime>

#include <asio/ip/address.hpp>

#include "engine/failure/download_failure.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/mime.hpp"
#include "engine/net/http/request.hpp"
#include "engine/sites/site_addresses.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

bool has_header(const net::HeaderPairs& headers, std::string_view name) {
    return net::header_value(headers, name).has_value();
}

std::optional<std::uint64_t> whole_seconds(std::string_view text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), the form servers send, or one of the two obsolete
// forms HTTP still asks recipients to read ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994").
std::optional<std::chrono::system_clock::time_point> http_date(std::string_view text) {
    static constexpr const char* kForms[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                             "%a %b %d %H:%M:%S %Y"};
    const std::string copy(text);
    for (const char* form : kForms) {
        std::tm tm{};
        const char* end = strptime(copy.c_str(), form, &tm);
        if (!end || *end != '\0') continue;
        const std::time_t t = timegm(&tm);
        if (t == static_cast<std::time_t>(-1)) return std::nullopt;
        return std::chrono::system_clock::from_time_t(t);
    }
    return std::nullopt;
}

bool sensitive(std::string_view name) {
    return platform::equal_ignoring_ascii_case(name, "Cookie") ||
           platform::equal_ignoring_ascii_case(name, "Authorization") ||
           platform::equal_ignoring_ascii_case(name, "Proxy-Authorization");
}

}  // namespace

bool is_bot_check(std::uint16_t status, const net::HeaderPairs& headers) {
    if (status != 403) return false;
    if (const auto mitigated = net::header_value(headers, "cf-mitigated")) {
        if (visible_ascii(*mitigated) && platform::equal_ignoring_ascii_case(*mitigated, "challenge"))
            return true;
    }
    if (const auto server = net::header_value(headers, "Server")) {
        if (visible_ascii(*server) &&
            platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(*server), "AkamaiGHost") &&
            content_type_of(headers)) {
            return true;
        }
    }
    return false;
}

std::optional<std::chrono::seconds> retry_after(const net::HeaderPairs& headers,
                                                std::chrono::system_clock::time_point now) {
    const auto value = net::header_value(headers, "Retry-After");
    if (!value) return std::nullopt;
    const std::string_view text = platform::trim_ascii_whitespace(*value);
    if (const auto seconds = whole_seconds(text)) return std::chrono::seconds(*seconds);
    if (const auto date = http_date(text)) {
        if (*date <= now) return std::chrono::seconds(0);
        return std::chrono::duration_cast<std::chrono::seconds>(*date - now);
    }
    return std::nullopt;
}

bool expects_page_first(const net::Url& url, SiteHandlers handlers) {
    for (const auto& handler : handlers) {
        if (handler && handler->claims(url)) return true;
    }
    const std::string& path = url.path();
    // One segment, a script's extension: "/download.php?id=...".
    if (path.size() < 2 || path.find('/', 1) != std::string::npos) return false;
    return is_page_extension(path);
}

std::optional<engine::DownloadFailure> classify_answer(std::uint16_t status, const net::HeaderPairs& headers,
                                                       const net::Url& url, bool strict_html,
                                                       SiteHandlers handlers) {
    if (status == 200 || status == 206) {
        if (content_type_of(headers) && !has_header(headers, "Content-Disposition") &&
            (strict_html || expects_page_first(url, handlers))) {
            return engine::DownloadFailure(engine::fail::GotWebPage{});
        }
        return std::nullopt;
    }
    if (status == 429 || status == 503)
        return engine::DownloadFailure(net::fail::Throttled{status, retry_after(headers)});
    if (is_bot_check(status, headers)) return engine::DownloadFailure(engine::fail::BotCheck{});
    return engine::DownloadFailure(net::fail::Status{status});
}

std::optional<net::Url> redirect_target(std::uint16_t status, const net::HeaderPairs& headers,
                                        const net::Url& from) {
    // 304 too: a server that sends a Location with one means the place.
    if (status < 300 || status > 399) return std::nullopt;
    const auto location = net::header_value(headers, "Location");
    const auto printable = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 32 && b <= 126);
    };
    if (!location || !std::all_of(location->begin(), location->end(), printable)) return std::nullopt;
    auto next = net::Url::join(from, *location);
    if (!next || (next->scheme() != "http" && next->scheme() != "https")) return std::nullopt;
    return next;
}

net::HeaderPairs carry_headers_to(const net::HeaderPairs& headers, const net::Url& from, const net::Url& to) {
    const bool same_place =
        (platform::equal_ignoring_ascii_case(from.host(), to.host()) && from.port() == to.port()) ||
        sites::same_file_host(sites::SiteAddresses{}, from, to);
    const bool leaves_https = from.scheme() == "https" && to.scheme() != "https";
    if (same_place && !leaves_https) return headers;
    net::HeaderPairs out;
    for (const auto& header : headers) {
        if (!sensitive(header.first)) out.push_back(header);
    }
    return out;
}

net::HeaderPairs redirect_headers(const net::HeaderPairs& headers, const net::Url& from, const net::Url& to,
                                  const net::HeaderPairs& answer_headers, bool with_answer_cookies) {
    net::HeaderPairs carried = carry_headers_to(headers, from, to);
    const bool same_host = platform::equal_ignoring_ascii_case(from.host(), to.host()) ||
                           sites::same_file_host(sites::SiteAddresses{}, from, to);
    const bool leaves_https = from.scheme() == "https" && to.scheme() != "https";
    if (with_answer_cookies && same_host && !leaves_https)
        add_cookie_header(carried, net::set_cookie_lines(answer_headers));
    return carried;
}

void add_cookie_header(net::HeaderPairs& headers, const std::vector<std::string>& lines) {
    std::string cookies(net::header_value(headers, "Cookie").value_or(""));
    for (const auto& line : lines) {
        std::string_view pair(line);
        pair = pair.substr(0, pair.find(';'));
        pair = platform::trim_ascii_whitespace(pair);
        if (pair.empty()) continue;
        if (!cookies.empty()) cookies += "; ";
        cookies += pair;
    }
    if (!cookies.empty()) set_header(headers, "Cookie", std::move(cookies));
}

void remove_header(net::HeaderPairs& headers, std::string_view name) {
    std::erase_if(
        headers, [&](const auto& header) { return platform::equal_ignoring_ascii_case(header.first, name); });
}

void set_header(net::HeaderPairs& headers, std::string_view name, std::string value) {
    remove_header(headers, name);
    headers.emplace_back(std::string(name), std::move(value));
}

}  // namespace kzo::engine
