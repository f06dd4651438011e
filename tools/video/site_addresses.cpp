/*
 * Sorts web addresses into video pages and picture gallery pages by fixed host and path rules, and
 * turns an embedded player's address into the ordinary video page. Both classifiers refuse
 * anything but http or https, split the path into segments, reduce the host to a comparable form
 * and look it up in a rule table. Two checks run before the tables: manifest endings make an
 * address a video on any host, and image endings rule out a gallery. Nothing is fetched; only the
 * text of the address counts.
 */
#include "tools/video/site_addresses.hpp"

#include <algorithm>
#include <functional>
#include <vector>

#include "ipc/form_encoding.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {
namespace {

constexpr std::string_view kDailymotionPlayer = "geo.dailymotion.com";

// One address prepared for the rules. It holds a reference to the address and views into its path,
// so it must not outlive the address it was built from.
struct Page {
    const net::Url& url;
    std::vector<std::string_view> segments;
    std::size_t n() const { return segments.size(); }
    // An index past the end gives an empty view, so a rule may compare a segment before it has
    // checked how many there are.
    std::string_view at(std::size_t i) const {
        return i < segments.size() ? segments[i] : std::string_view();
    }
    bool query(std::string_view key) const { return has_query_value(url, key); }
};

using Rule = std::function<bool(const Page&)>;
struct HostRule {
    std::vector<std::string_view> hosts;
    Rule yes;
};

// Empty segments are dropped, so doubled, leading and trailing slashes do not change the count:
// "/a//b/" gives "a" and "b". The views point into the given string.
std::vector<std::string_view> segments_of(const std::string& path) {
    std::vector<std::string_view> out;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        if (slash != 0) out.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return out;
}

std::string host_form(const net::Url& url, bool also_mobile) {
    std::string host = platform::to_ascii_lower(url.host());
    if (host.starts_with("www.")) return host.substr(4);
    if (also_mobile && host.starts_with("m.")) return host.substr(2);
    return host;
}

bool web_address(const net::Url& url) {
    return (url.scheme() == "http" || url.scheme() == "https") && !url.host().empty();
}

// The empty check matters because all_of is true for an empty range.
bool all_digits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// The table is built once, on the first call, and shared from then on. Segment comparisons are
// case-sensitive, since the path is not lowered for them. Rules with >= accept further segments
// after the ones they test; rules with == do not.
const std::vector<HostRule>& video_rules() {
    static const std::vector<HostRule> rules{
        {{"x.com", "twitter.com"}, [](const Page& p) { return p.n() >= 3 && p.at(1) == "status"; }},
        {{"dai.ly", "youtu.be", "fb.watch", "v.redd.it", "clips.twitch.tv"},
         [](const Page& p) { return p.n() == 1; }},
        {{"vimeo.com"}, [](const Page& p) { return std::ranges::any_of(p.segments, all_digits); }},
        {{"twitch.tv"},
         [](const Page& p) {
             return (p.n() == 3 && p.at(1) == "clip") || (p.n() == 2 && p.at(0) == "videos");
         }},
        {{"tiktok.com"}, [](const Page& p) { return p.n() == 3 && p.at(1) == "video"; }},
        {{"reddit.com", "old.reddit.com"},
         [](const Page& p) { return p.n() >= 4 && p.at(0) == "r" && p.at(2) == "comments"; }},
        {{"rumble.com"},
         [](const Page& p) {
             // Needs both the leading "v" and a hyphen in the first segment: "v4abc-title.html"
             // passes, while "videos" has no hyphen and fails.
             return p.n() >= 1 && p.at(0).starts_with('v') && p.at(0).find('-') != p.at(0).npos;
         }},
        {{"soundcloud.com"}, [](const Page& p) { return p.n() == 2; }},
        {{"instagram.com"},
         [](const Page& p) {
             const std::string_view f = p.at(0);
             return p.n() >= 2 && (f == "p" || f == "tv" || f == "reel" || f == "reels");
         }},
        {{"facebook.com"},
         [](const Page& p) {
             const std::string& path = p.url.path();
             // The watch page names its video only in the query, so the answer is given here; a
             // single "watch" segment could not satisfy the segment rule below.
             if (path == "/watch" || path == "/watch/") return p.query("v");
             return p.n() >= 2 && (p.at(1) == "videos" || p.at(0) == "reel");
         }},
        {{"bilibili.com", "dailymotion.com", "player.vimeo.com"},
         [](const Page& p) { return p.n() >= 2 && p.at(0) == "video"; }},
        {{kDailymotionPlayer},
         [](const Page& p) { return p.n() >= 1 && p.at(0) == "player" && p.query("video"); }},
        {{"youtube.com", "music.youtube.com", "youtube-nocookie.com"},
         [](const Page& p) {
             const std::string& path = p.url.path();
             // Watch and playlist pages count only with a non-empty id in the query. Without one
             // they fall through to the segment test, which accepts neither word.
             if (path == "/watch" && p.query("v")) return true;
             if (path == "/playlist" && p.query("list")) return true;
             const std::string_view f = p.at(0);
             return p.n() >= 2 && (f == "v" || f == "live" || f == "embed" || f == "shorts");
         }},
    };
    return rules;
}

const std::vector<HostRule>& gallery_rules() {
    static const std::vector<HostRule> rules{
        {{"flickr.com"}, [](const Page& p) { return p.n() >= 2 && p.at(0) == "photos"; }},
        {{"deviantart.com"}, [](const Page& p) { return p.n() >= 2 && p.at(1) == "gallery"; }},
        {{"artstation.com"},
         [](const Page& p) { return p.n() == 1 || (p.n() == 2 && p.at(0) == "artwork"); }},
        {{"commons.wikimedia.org"},
         [](const Page& p) { return p.n() == 2 && p.at(0) == "wiki" && p.at(1).starts_with("Category:"); }},
        {{"imgur.com"}, [](const Page& p) { return p.n() == 2 && (p.at(0) == "gallery" || p.at(0) == "a"); }},
        {{"pixiv.net"},
         [](const Page& p) {
             if (p.n() < 2) return false;
             // The last case allows one leading segment, such as a language: "/en/artworks/12" has
             // three segments with "artworks" second. Without such a prefix, "/artworks/12" must
             // have exactly two.
             return p.at(0) == "users" || (p.n() == 2 && p.at(0) == "artworks") ||
                    (p.n() > 2 && (p.at(1) == "artworks" || p.at(1) == "users"));
         }},
        {{"gelbooru.com"}, [](const Page& p) { return p.query("tags"); }},
        {{"pinterest.com"}, [](const Page& p) { return p.n() == 2; }},
        {{"danbooru.donmai.us", "safebooru.donmai.us"},
         [](const Page& p) { return p.n() == 1 && p.at(0) == "posts" && p.query("tags"); }},
        {{"bsky.app"}, [](const Page& p) { return p.n() >= 2 && p.at(0) == "profile"; }},
    };
    return rules;
}

// The first rule that lists the host decides alone, even when it says no. A host repeated in a
// later rule would therefore never reach it; extend the existing rule instead.
bool apply(const std::vector<HostRule>& rules, const std::string& host, const Page& page) {
    for (const HostRule& rule : rules)
        if (std::ranges::find(rule.hosts, host) != rule.hosts.end()) return rule.yes(page);
    return false;
}

}  // namespace

// Any matching pair will do, so an empty "v=" followed by "v=abc" still counts. An address without
// a query has no value for any key.
bool has_query_value(const net::Url& address, std::string_view key) {
    const auto query = address.query();
    if (!query) return false;
    return std::ranges::any_of(ipc::form_pairs(*query), [&](const ipc::FormPair& pair) {
        return pair.key == key && !pair.value.empty();
    });
}

bool is_video_page_address(const net::Url& address) {
    if (!web_address(address)) return false;
    // Lowered only for the manifest endings, so "/LIVE/INDEX.M3U8" matches on any host; the rules
    // below get the path as written.
    const std::string path = platform::to_ascii_lower(address.path());
    if (path.ends_with(".m3u8") || path.ends_with(".mpd")) return true;
    const Page page{address, segments_of(address.path())};
    return apply(video_rules(), host_form(address, true), page);
}

bool is_gallery_page_address(const net::Url& address) {
    if (!web_address(address)) return false;
    const Page page{address, segments_of(address.path())};
    // back() on an empty list is undefined, so a bare host skips the image test.
    if (page.n() > 0) {
        const std::string last = platform::to_ascii_lower(page.segments.back());
        // A direct link to a picture is one file rather than a gallery. This has to come before
        // the host tests, which would otherwise accept such a link on any matching subdomain.
        for (std::string_view ending :
             {".jpg", ".jpeg", ".png", ".gif", ".webp", ".avif", ".bmp", ".tif", ".tiff", ".svg"})
            if (last.ends_with(ending)) return false;
    }
    const std::string host = host_form(address, false);
    if (host.ends_with(".deviantart.com") || host.ends_with(".tumblr.com")) return true;
    return apply(gallery_rules(), host, page);
}

// Each condition that fails returns the text exactly as given, so callers can pass any string,
// including one that does not parse as an address.
std::string video_page_address(std::string_view text) {
    const auto url = net::Url::parse(text);
    if (!url || !platform::equal_ignoring_ascii_case(url->host(), kDailymotionPlayer))
        return std::string(text);
    if (url->path().size() < 7 || !url->path().starts_with("/player") || !url->query())
        return std::string(text);
    const auto pairs = ipc::form_pairs(*url->query());
    // Only the first "video" pair is looked at; if it is empty, a later one is not used.
    const auto video = std::ranges::find_if(pairs, [](const ipc::FormPair& p) { return p.key == "video"; });
    if (video == pairs.end() || video->value.empty()) return std::string(text);
    // The value is pasted into the new path without escaping, so only ASCII letters and digits are
    // let through: "x8abc12" gives a path of "/video/x8abc12", while "x8/abc" leaves the text
    // unchanged.
    const bool plain = std::ranges::all_of(video->value, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (!plain) return std::string(text);
    return "https://www.dailymotion.com/video/" + video->value;
}

}  // namespace kzo::tools
