/*
 * Decides from the capture settings whether a download is taken, and whether the video panel may
 * show. decide_address runs its tests in a fixed order, the browser first, then file type,
 * torrent, site and address, and returns the code of the first that fails, or kTaken. Site tests
 * reduce an address to a bare lower-case host and compare it with each list entry through
 * wildcard_match. Nothing is kept between calls, so the same input gives the same code.
 */
#include "nmhost/capture_rules.hpp"

#include <algorithm>
#include <array>

#include "ipc/capture_lists.hpp"
#include "platform/text/text.hpp"

namespace kzo::nmhost {

namespace {

// The row index is the reason code, so the order must follow LeaveReason; a row out of place would
// give downloads the wrong reason.
constexpr std::array<LeaveReasonText, 7> kReasons = {{
    {"IntegrationOff", "integration-off", "Options > General > Use advanced browser integration is off"},
    {"Browser", "browser",
     "the browser is unticked in Options > General > Capture downloads from the following browsers"},
    {"FileType", "file-type", "its type isn't in Options > File types"},
    {"Site", "site",
     "its site, or the page it came from, is in Options > File types > Don't start downloading "
     "automatically from the following sites"},
    {"Address", "address",
     "its address is in Options > File types > Edit list (addresses left to the browser)"},
    {"Small", "small", "it is smaller than Options > File types > Don't take files smaller than"},
    {"Torrents", "torrents",
     "it is a .torrent and Tasks > Torrent settings > Open magnet links and .torrent files with Kivo "
     "Download Manager is off"},
}};

// Only the text is lowered, so the suffix must be given in lower case.
bool ends_with_lower(std::string_view text, std::string_view suffix) {
    return ascii_lower(text).ends_with(suffix);
}

// The word loop of site_list_matches, for a host already found.
bool host_in_list(std::string_view host, std::string_view list) {
    for (std::string_view word : ipc::list_entries(list)) {
        if (site_word_matches(host, word)) return true;
        // A plain entry also covers its subdomains: "example.com" is tried again as
        // "*.example.com", which matches "a.example.com". An entry that begins with a star is
        // taken as written.
        if (!word.starts_with("*") && site_word_matches(host, "*." + std::string(word))) return true;
    }
    return false;
}

}  // namespace

const LeaveReasonText& leave_reason_text(std::uint8_t code) {
    // Larger codes fall on the last row: kTaken (255) would give min(255, 6) = 6, the torrents
    // row. Callers therefore test for kTaken first.
    return kReasons[std::min<std::size_t>(code, kReasons.size() - 1)];
}

std::string_view trim_space(std::string_view text) {
    return platform::trim_unicode_space(text);
}

std::string ascii_lower(std::string_view text) {
    return platform::to_ascii_lower(text);
}

std::string browser_from_user_agent(std::string_view user_agent, const std::vector<std::string>& brands) {
    // Chromium's own build names only "Chromium" among its brands; Chrome names both, so it is tried first.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kBrands = {{
        {"Zen", "Zen Browser"},
        {"LibreWolf", "LibreWolf"},
        {"Floorp", "Floorp"},
        {"Waterfox", "Waterfox"},
        {"Brave", "Brave Browser"},
        {"Opera", "Opera"},
        {"Opera GX", "Opera"},
        {"Microsoft Edge", "Microsoft Edge"},
        {"Google Chrome", "Google Chrome"},
        {"Chromium", "Chromium"},
    }};
    // Order matters here: Edge's user agent also holds "Chrome/" and "Safari/", and Chrome's holds
    // "Safari/", so the more particular pieces come first.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPieces = {{
        {"Edg/", "Microsoft Edge"},
        {"OPR/", "Opera"},
        {"Opera", "Opera"},
        {"Firefox/", "Mozilla Firefox"},
        {"Chrome/", "Google Chrome"},
        {"Safari/", "Apple Safari"},
    }};
    for (const auto& [brand, name] : kBrands)
        if (std::find(brands.begin(), brands.end(), brand) != brands.end()) return std::string(name);
    for (const auto& [piece, name] : kPieces)
        if (user_agent.find(piece) != std::string_view::npos) return std::string(name);
    return {};
}

// Gives 0, 1 or kTaken. A browser missing from the list, or one whose name is empty, counts as
// ticked; names are compared exactly, so they must be spelled as browser_from_user_agent gives
// them.
std::uint8_t browser_capture_state(const CaptureRules& rules, std::string_view browser) {
    if (!rules.advanced_integration) return 0;
    for (const auto& [name, on] : rules.browsers)
        if (name == browser && !on) return 1;
    return kTaken;
}

std::uint8_t decide_address(const CaptureRules& rules, std::string_view address, std::string_view file_name,
                            std::string_view browser, const std::optional<std::string>& referrer) {
    if (std::uint8_t s = browser_capture_state(rules, browser); s != kTaken) return s;
    auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return 2;
    std::string ext = platform::to_ascii_upper(file_name.substr(dot + 1));
    bool typed = false;
    for (std::string_view entry : ipc::list_entries(rules.auto_types)) {
        std::string word = platform::to_ascii_upper(entry);
        // Both sides are in upper case. An entry ending in a star matches by its beginning: "R0*"
        // takes the extension "R01". Only the part after the last dot counts, so "a.tar.gz" is
        // judged as "GZ".
        if (word.ends_with('*') ? ext.starts_with(std::string_view(word).substr(0, word.size() - 1))
                                : ext == word) {
            typed = true;
            break;
        }
    }
    if (!typed) return 2;
    // An unset torrent_handler doesn't equal false, so only an explicit "off" leaves torrents to
    // the browser. The MIME type isn't known here; capture_decision tests it afterwards.
    if (rules.torrent_handler == false && is_torrent_download(address, file_name, std::nullopt)) return 6;
    if (site_list_matches(rules.excluded_sites, address)) return 3;
    if (referrer) {
        std::string lowered = ascii_lower(trim_space(*referrer));
        // Without the scheme test, a referrer such as "about:blank" would be read as the host
        // "about".
        if ((lowered.starts_with("http://") || lowered.starts_with("https://")) &&
            site_list_matches(rules.excluded_sites, *referrer))
            return 3;
    }
    for (const std::string& entry : rules.excluded_addresses) {
        std::string pattern = ascii_lower(trim_space(entry));
        if (pattern.empty()) continue;
        std::string text = ascii_lower(address);
        if (pattern.find("://") == std::string::npos)
            if (auto at = text.find("://"); at != std::string::npos) text.erase(0, at + 3);
        if (wildcard_match(pattern, text)) return 4;
    }
    return kTaken;
}

bool is_torrent_download(std::string_view address, std::string_view file_name,
                         const std::optional<std::string>& mime) {
    if (ends_with_lower(file_name, ".torrent")) return true;
    std::string_view rest = address;
    if (auto at = rest.find("://"); at != std::string_view::npos) rest.remove_prefix(at + 3);
    // The query and fragment go first, so "a.torrent?x=1" still counts by its path. The path
    // starts after the first slash, so a host name ending in ".torrent" doesn't count.
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto slash = rest.find('/');
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (ends_with_lower(path, ".torrent")) return true;
    if (mime) {
        // Parameters after the semicolon are not part of the type.
        std::string_view type = trim_space(std::string_view(*mime).substr(0, mime->find(';')));
        if (platform::equal_ignoring_ascii_case(type, "application/x-bittorrent")) return true;
    }
    return false;
}

// "Example.com.:8443/a" gives "example.com". The path is cut off before the search for "@", so an
// "@" inside the path isn't taken for the end of a user name.
std::string site_of_address(std::string_view address) {
    std::string_view rest = address;
    if (auto at = rest.find("://"); at != std::string_view::npos) rest.remove_prefix(at + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    // An IPv6 host holds colons of its own, so it ends at the bracket, not at the first colon.
    if (rest.starts_with('[')) {
        rest.remove_prefix(1);
        rest = rest.substr(0, rest.find(']'));
    } else {
        rest = rest.substr(0, rest.find(':'));
    }
    while (rest.ends_with('.')) rest.remove_suffix(1);
    return ascii_lower(rest);
}

bool site_list_matches(std::string_view list, std::string_view address) {
    std::string host = site_of_address(address);
    // Without the empty test, a lone "*" entry would match an address that has no host.
    return !host.empty() && host_in_list(host, list);
}

// The host must already be in lower case, as site_of_address returns it. The word may carry a
// scheme, a path or trailing dots, which are dropped.
bool site_word_matches(std::string_view host, std::string_view word) {
    std::string w = ascii_lower(trim_space(word));
    if (auto at = w.find("://"); at != std::string::npos) w.erase(0, at + 3);
    w = w.substr(0, w.find('/'));
    while (w.ends_with('.')) w.pop_back();
    if (w.empty()) return false;
    // "*.example.com" matches "example.com" by its tail and "a.example.com" by the whole pattern.
    if (w.starts_with("*."))
        return wildcard_match(std::string_view(w).substr(2), host) || wildcard_match(w, host);
    return wildcard_match(w, host);
}

// Case counts, so callers lower both sides. The text before the first star is tied to the start
// and the text after the last star to the end. For "a*b*c" and "axbyc": "a" leaves "xbyc", "b"
// leaves "yc", which ends with "c".
bool wildcard_match(std::string_view pattern, std::string_view text) {
    auto star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == text;
    std::string_view first = pattern.substr(0, star);
    if (!text.starts_with(first)) return false;
    text.remove_prefix(first.size());
    pattern.remove_prefix(star + 1);
    while (true) {
        star = pattern.find('*');
        if (star == std::string_view::npos) return text.ends_with(pattern);
        std::string_view piece = pattern.substr(0, star);
        // Taking the leftmost find leaves the most text for later pieces, so no going back is
        // needed.
        auto at = text.find(piece);
        if (at == std::string_view::npos) return false;
        text.remove_prefix(at + piece.size());
        pattern.remove_prefix(star + 1);
    }
}

// The panel depends on the browser's capture state too. Both the page's site and its referrer's
// site must be off the panel's list; an absent or empty referrer is no obstacle.
bool video_panel_allowed(const CaptureRules& rules, std::string_view address,
                         const std::optional<std::string>& referrer, std::string_view browser) {
    if (browser_capture_state(rules, browser) != kTaken) return false;
    if (!rules.video_panel) return false;
    if (host_in_list(site_of_address(address), rules.video_panel_sites)) return false;
    if (!referrer || referrer->empty()) return true;
    return !host_in_list(site_of_address(*referrer), rules.video_panel_sites);
}

}  // namespace kzo::nmhost
