/*
 * Grades a wanted video against one listed download, narrowing from the selector to the address to
 * the cut part. An address that is not identical can still count as Similar, but only when both
 * sides name the same page and agree on site, scheme, port and the query pairs that are kept.
 * Nothing here holds state or changes the item.
 */
#include "app/core/intake/video/video_match.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "ipc/form_encoding.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// Entries must be in lower case, since volatile_key lowers the query key before searching here.
constexpr std::array<std::string_view, 22> kVolatileKeys = {
    "hash",      "expires", "expire", "exp",    "ip",          "token", "sig",   "signature",
    "st",        "md5",     "auth",   "policy", "key-pair-id", "hdnts", "hdnea", "__token__",
    "validfrom", "validto", "ttl",    "secure", "wmsauthsign", "nva"};

bool volatile_key(std::string_view key) {
    const std::string lower = platform::to_ascii_lower(key);
    if (std::ranges::find(kVolatileKeys, lower) != kVolatileKeys.end()) return true;
    return (lower.size() >= 6 && lower.starts_with("x-amz-")) ||
           (lower.size() >= 7 && lower.starts_with("x-goog-"));
}

bool ip_host(std::string_view host) {
    // Digits and dots alone pass as an IP address. An empty host would pass too, so site_of rules
    // it out first.
    return host.starts_with('[') || host.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::string without_fragment(std::string_view text) {
    return std::string(text.substr(0, text.find('#')));
}

bool same_part(const std::optional<model::VideoCut>& a, const std::optional<model::VideoCut>& b) {
    if (!a || !b) return !a && !b;
    return a->from == b->from && a->to == b->to && a->exact == b->exact;
}

// Everything of addresses_match but the paths.
bool match_beside_path(const net::Url& a, const net::Url& b) {
    const std::optional<std::string> site = site_of(a);
    return a.scheme() == b.scheme() && site && site == site_of(b) &&
           a.parts().port_or_default() == b.parts().port_or_default() &&
           kept_query_pairs(a) == kept_query_pairs(b);
}

}  // namespace

std::optional<std::string> site_of(const net::Url& address) {
    const std::string& host = address.host();
    if (host.empty()) return std::nullopt;
    if (ip_host(host)) return host;
    const std::size_t dots = static_cast<std::size_t>(std::ranges::count(host, '.'));
    // cdn3.example.com and cdn7.example.com both give example.com.
    if (dots < 2) return host;
    return host.substr(host.find('.') + 1);
}

std::vector<std::pair<std::string, std::string>> kept_query_pairs(const net::Url& address) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::optional<std::string> query = address.query();
    if (!query) return out;
    for (const ipc::FormPair& pair : ipc::form_pairs(*query))
        if (!volatile_key(pair.key)) out.emplace_back(pair.key, pair.value);
    // Sorted so that the same pairs in another order compare equal.
    std::ranges::sort(out);
    return out;
}

std::vector<std::string> path_words(const net::Url& address) {
    std::vector<std::string> out;
    const std::string_view path = address.path();
    if (!path.starts_with('/')) return out;
    std::size_t at = 1;
    while (at <= path.size()) {
        // For /a//b the slash is found at 2, at 3 and then at the end, 5: that gives a, an empty
        // piece that is skipped, and b.
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) out.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return out;
}

bool addresses_match(const net::Url& a, const net::Url& b) {
    return a.path() == b.path() && match_beside_path(a, b);
}

bool addresses_match_loosely(const net::Url& a, const net::Url& b) {
    const std::vector<std::string> words_a = path_words(a);
    const std::vector<std::string> words_b = path_words(b);
    // /x1/clip.mp4 and /x2/clip.mp4 agree here; a path without words never does.
    return !words_a.empty() && words_a.size() == words_b.size() && words_a.back() == words_b.back() &&
           match_beside_path(a, b);
}

VideoMatch match_video_download(const VideoKey& key, const model::Item& item) {
    if (!item.video || item.video->selector != key.selector) return VideoMatch::Different;
    VideoMatch provisional = VideoMatch::Same;
    // An identical address skips the page and duration checks, and only the part is left to
    // compare.
    if (item.url != key.address.serialize()) {
        if (!key.page_url || !item.page) return VideoMatch::Different;
        if (without_fragment(*key.page_url) != without_fragment(*item.page)) return VideoMatch::Different;
        auto mine = net::Url::parse(item.url);
        if (!mine) return VideoMatch::Different;
        const auto& d1 = item.video->duration;
        const auto& d2 = key.duration;
        // Both lengths must be known, above 9 and less than 2 apart: 10 and 11 pass, 100 and 102
        // do not. Taking the smaller from the larger keeps the unsigned subtraction from wrapping.
        const bool loose = d1 && d2 && std::min(*d1, *d2) > 9 && std::max(*d1, *d2) - std::min(*d1, *d2) < 2;
        if (!addresses_match(*mine, key.address) && !(loose && addresses_match_loosely(*mine, key.address)))
            return VideoMatch::Different;
        provisional = VideoMatch::Similar;
    }
    return same_part(item.video->part, key.part) ? provisional : VideoMatch::Different;
}

}  // namespace kzo::app
