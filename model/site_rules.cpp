/*
 * Decides what a download address gets from the user's site rules, connection exceptions and site
 * logins. Patterns and login entries are lowered, cut into scheme, host, port and rest, and
 * compared with the parsed address; split_port and drop_trailing_dots serve both sides. Rules are
 * then merged into one SiteSettings in list order, whereas for logins the most specific entry is
 * picked. Rule hosts allow "*" anywhere, login hosts only as a leading "*.". The functions keep no
 * state, so the result depends on the arguments alone.
 */
#include "model/site_rules.hpp"

#include "engine/net/addresses/typed_proxy.hpp"
#include "platform/text/text.hpp"

namespace kzo::model {

namespace {

// "example.org." and "example.org" name the same host, so dots at the end are removed before
// comparing. Text made only of dots becomes empty, which callers have to check.
std::string_view drop_trailing_dots(std::string_view text) {
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text;
}

// Empty text counts as not digits, so split_port leaves "host:" in one piece.
bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The host as patterns see it: lower case, trailing dots gone. None without a host.
std::optional<std::string> comparable_host(const net::ParsedUrl& address) {
    if (!address.host || address.host->empty()) return std::nullopt;
    return platform::to_ascii_lower(drop_trailing_dots(*address.host));
}

// "*" takes any run of characters; on a mismatch the last "*" takes one more and the match goes on.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    // For "*.b" against "a.b.b" the first try matches ".b" too early, with text left over. The
    // match then returns to star + 1, lets the "*" take one character more each time, and succeeds
    // on the last ".b". Only the latest "*" needs remembering, since giving more text to an
    // earlier one could not help.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // All text is used up here, so the pattern fits only if nothing but "*" was left of it.
    return p == pattern.size();
}

struct Authority {
    std::string_view host;
    std::optional<std::uint16_t> port;
};

// Splits "host[:port]"; a port beyond 16 bits is dropped but still cut off the host.
Authority split_port(std::string_view authority) {
    Authority out{authority, std::nullopt};
    std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos) return out;
    std::string_view digits = authority.substr(colon + 1);
    std::string_view before = authority.substr(0, colon);
    if (!all_digits(digits)) return out;
    // Several colons without brackets are an IPv6 address and not a port: "::1" stays whole, while
    // "[::1]:8080" gives the host "[::1]" and port 8080.
    if (before.find(':') != std::string_view::npos && !before.ends_with("]")) return out;
    out.host = before;
    std::string_view significant = digits;
    while (significant.size() > 1 && significant.front() == '0') significant.remove_prefix(1);
    // Leading zeros are gone, so "00080" reads as 80, and at most five digits remain. The value is
    // then 99999 at most and cannot overflow before the 65535 check.
    if (significant.size() <= 5) {
        std::uint32_t value = 0;
        for (char c : significant) value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value <= 65535) out.port = static_cast<std::uint16_t>(value);
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    return platform::equal_ignoring_ascii_case(a, b);
}

// A site-login entry taken apart.
struct LoginSite {
    std::optional<std::string> scheme;
    std::string host;  // lower case, no trailing dots
    std::optional<std::uint16_t> port;
    std::string path;  // empty: any path
    bool bad_port = false;
};

LoginSite split_login_site(std::string_view site) {
    LoginSite out;
    std::string text = platform::to_ascii_lower(platform::trim_unicode_space(site));
    std::string_view rest(text);
    if (auto at = rest.find("://"); at != std::string_view::npos) {
        out.scheme = std::string(rest.substr(0, at));
        rest.remove_prefix(at + 3);
    }
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    if (end != std::string_view::npos && rest[end] == '/') {
        std::string_view path = rest.substr(end);
        path = path.substr(0, path.find_first_of("?#"));
        // Paths compare as typed: only the scheme and host ignore case. Lowering kept every byte in place.
        std::string_view typed = platform::trim_unicode_space(site);
        // `path` is a view into `text`, so the pointer difference is its offset, and the same
        // offset in `typed` gives the spelling before lowering.
        out.path =
            std::string(typed.substr(static_cast<std::size_t>(path.data() - text.data()), path.size()));
        while (!out.path.empty() && out.path.back() == '/') out.path.pop_back();
    }
    Authority a = split_port(authority);
    // The host got shorter, so a port was cut off, yet it has no value: it was out of range.
    // match_site_login skips such an entry instead of taking it for one that fits any port.
    if (a.host.size() != authority.size() && !a.port) out.bad_port = true;
    out.host = std::string(drop_trailing_dots(a.host));
    out.port = a.port;
    return out;
}

// For "*.example.org" the host "ftp.example.org" fits, "example.org" is too short, and
// "myexample.org" fails because a "y" stands where the dot must be. Any other "*" is compared as a
// plain character.
bool login_host_fits(std::string_view entry_host, std::string_view host) {
    if (entry_host.starts_with("*.")) {
        std::string_view domain = entry_host.substr(2);
        return !domain.empty() && host.size() > domain.size() + 1 && host.ends_with(domain) &&
               host[host.size() - domain.size() - 1] == '.';
    }
    return !entry_host.empty() && entry_host == host;
}

// "/private/" in a login is the folder "/private": it fits that path itself and everything below it.
bool path_fits(std::string_view prefix, std::string_view path) {
    while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
    if (prefix.empty()) return true;
    if (!path.starts_with(prefix)) return false;
    // "/privateer" starts with "/private" but goes on with "e", so it is not inside that folder.
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

}  // namespace

bool site_pattern_matches(const net::ParsedUrl& address, std::string_view pattern_text) {
    auto host = comparable_host(address);
    if (!host) return false;
    std::string pattern = platform::to_ascii_lower(platform::trim_unicode_space(pattern_text));
    std::string_view rest(pattern);
    if (auto at = rest.find("://"); at != std::string_view::npos) {
        // The pattern was lowered and the comparison is exact, so it relies on address.scheme
        // being lower case.
        if (rest.substr(0, at) != address.scheme) return false;
        rest.remove_prefix(at + 3);
    }
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    Authority a = split_port(authority);
    std::string_view host_pattern = drop_trailing_dots(a.host);
    if (host_pattern.empty()) return false;
    // A single "*" stands for every host, but a host pattern of two or more stars and nothing else
    // matches none.
    if (host_pattern.size() >= 2 && host_pattern.find_first_not_of('*') == std::string_view::npos)
        return false;
    if (a.port && address.port_or_default() != a.port) return false;
    return wildcard_match(host_pattern, *host);
}

SiteSettings site_settings_for(std::span<const SiteRule> rules, std::span<const ConnException> exceptions,
                               const net::ParsedUrl& address) {
    SiteSettings out;
    for (const auto& [site, count] : exceptions) {
        if (site_pattern_matches(address, site)) {
            out.connections = count;
            break;
        }
    }
    bool proxy_decided = false;
    for (const auto& rule : rules) {
        if (!site_pattern_matches(address, rule.site)) continue;
        if (!out.user_agent) {
            std::string_view agent = platform::trim_unicode_space(rule.user_agent);
            // A blank user agent decides nothing and leaves the choice to a later matching rule.
            if (!agent.empty()) out.user_agent = std::string(agent);
        }
        out.browser_like = out.browser_like || rule.browser_like;
        if (!proxy_decided && rule.proxy) {
            // An empty proxy is a decision for a direct connection and stops later rules. One that
            // parse_proxy_url refuses decides nothing, so the next matching rule with a proxy gets
            // its turn.
            if (rule.proxy->empty()) {
                out.proxy = ProxyDirect{};
                proxy_decided = true;
            } else if (auto accepted = net::parse_proxy_url(*rule.proxy)) {
                ProxyServer server{std::move(*accepted), std::nullopt};
                // Without a user name no login is attached, even if the rule has a password.
                if (!rule.proxy_user.empty()) server.login = ProxyLogin{rule.proxy_user, rule.proxy_pass};
                out.proxy = std::move(server);
                proxy_decided = true;
            }
        }
        for (const auto& header : rule.headers) {
            bool taken = false;
            // The check runs against the merged list, so a name repeated within one rule is
            // dropped as well: after "X-A: 1", a later "x-a: 2" is not added.
            for (const auto& have : out.headers) taken = taken || same_name(have.first, header.first);
            if (!taken) out.headers.push_back(header);
        }
    }
    return out;
}

SiteSettings site_settings_for(std::span<const SiteRule> rules, std::span<const ConnException> exceptions,
                               std::string_view address) {
    auto parsed = net::parse_url(address);
    if (!parsed) return {};
    return site_settings_for(rules, exceptions, *parsed);
}

// An empty proxy value counts because site_settings_for reads it as a direct connection; blank
// agents are ignored there and here.
bool site_rule_has_settings(const SiteRule& rule) {
    return !platform::trim_unicode_space(rule.user_agent).empty() || rule.browser_like ||
           !rule.headers.empty() || rule.proxy.has_value();
}

std::string headers_text(std::span<const HeaderPair> headers) {
    std::string out;
    bool first = true;
    for (const auto& [name, value] : headers) {
        if (!first) out += '\n';
        first = false;
        out += name;
        out += ": ";
        out += value;
    }
    return out;
}

std::optional<SiteLogin> match_site_login(std::span<const SiteLogin> logins, const net::ParsedUrl& address) {
    auto host = comparable_host(address);
    if (!host) return std::nullopt;
    const SiteLogin* best = nullptr;
    std::pair<std::size_t, int> best_rank{0, 0};
    for (const auto& login : logins) {
        LoginSite site = split_login_site(login.site);
        if (site.bad_port || !login_host_fits(site.host, *host)) continue;
        if (site.scheme && *site.scheme != address.scheme) continue;
        if (site.port && address.port_or_default() != site.port) continue;
        if (!path_fits(site.path, address.path)) continue;
        int named = static_cast<int>(site.scheme.has_value()) + static_cast<int>(site.port.has_value());
        std::pair<std::size_t, int> rank{site.path.size(), named};
        // The strict comparison keeps the earlier entry on a tie. The test of `best` is needed
        // because a plain host ranks {0, 0}, which is not above the starting rank.
        if (!best || rank > best_rank) {
            best = &login;
            best_rank = rank;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<SiteLogin> match_site_login_after_redirect(std::span<const SiteLogin> logins,
                                                         const net::ParsedUrl& original,
                                                         const net::ParsedUrl& target) {
    auto from = comparable_host(original);
    auto to = comparable_host(target);
    // Hosts are compared after lowering and without trailing dots, so a redirect that differs only
    // in these keeps its login.
    if (!from || !to || *from != *to) return std::nullopt;
    if (original.scheme == "https" && target.scheme != "https") return std::nullopt;
    // The same scheme on another port is another server; http to https on the same host is an upgrade.
    if (original.scheme == target.scheme && original.port_or_default() != target.port_or_default())
        return std::nullopt;
    // The search starts afresh for the target, so a login bound to a path of the original address
    // is not carried to a path it does not cover.
    return match_site_login(logins, target);
}

}  // namespace kzo::model
