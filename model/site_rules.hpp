#pragma once
// Site rules and connection exceptions matched against a download's address, merged into the settings that
// address gets; and the choice of a site login for an address.
//
// A site pattern is [scheme "://"] host-pattern [":" port] [rest]: "*" in the host pattern stands for any run
// of characters, a lone "*" for every host, and the rest (from "/", "?" or "#") is ignored.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/net/addresses/url_parse.hpp"
#include "model/settings.hpp"

namespace kzo::model {

// The proxy's own login, given with the proxy a rule decides.
struct ProxyLogin {
    std::string user;
    std::string password;
    bool operator==(const ProxyLogin&) const = default;
};

// No matching rule decided: the general proxy settings apply.
struct ProxyUndecided {
    bool operator==(const ProxyUndecided&) const = default;
};
// A matching rule asks for no proxy at all.
struct ProxyDirect {
    bool operator==(const ProxyDirect&) const = default;
};
// A matching rule names a proxy: its address as parse_proxy_url gives it.
struct ProxyServer {
    std::string address;
    std::optional<ProxyLogin> login;
    bool operator==(const ProxyServer&) const = default;
};
using SiteProxyChoice = std::variant<ProxyUndecided, ProxyDirect, ProxyServer>;

// What the matching rules and exceptions give one address.
struct SiteSettings {
    std::vector<HeaderPair> headers;
    std::optional<std::string> user_agent;
    SiteProxyChoice proxy;
    std::optional<std::uint32_t> connections;
    bool browser_like = false;
    bool operator==(const SiteSettings&) const = default;
};

// Whether the pattern matches the address; an address without a host never matches.
bool site_pattern_matches(const net::ParsedUrl& address, std::string_view pattern);

// The rules in the user's order: for user agent and proxy the first matching rule that sets one wins,
// browser-like is on when any matching rule asks for it, and headers are the union with the first of each
// name (ASCII case ignored) winning. The first matching exception gives the connections.
SiteSettings site_settings_for(std::span<const SiteRule> rules, std::span<const ConnException> exceptions,
                               const net::ParsedUrl& address);
// The same for an address text; one that does not parse matches nothing.
SiteSettings site_settings_for(std::span<const SiteRule> rules, std::span<const ConnException> exceptions,
                               std::string_view address);

// Whether a rule sets anything: a user agent that is not blank, browser-like on, a header, or a proxy value
// (even an empty one). Rules that set nothing are left out of the engine's per-site settings.
bool site_rule_has_settings(const SiteRule& rule);

// "Name: value" per header, joined by line feeds, none after the last.
std::string headers_text(std::span<const HeaderPair> headers);

// The login for an address from `site_logins` entries ([scheme "://"] host [":" port] [path]): the host must
// be the entry's exactly (ASCII case and trailing dots aside), or for an entry "*.d" end in ".d"; a scheme
// in the entry must be the address's, so an https login never goes over plain http; a port must be the
// address's; a path must be a prefix of the address's path at a "/" boundary. Of several that fit, the
// one with the longest path wins, then one that names a scheme or port, then the first in the list.
std::optional<SiteLogin> match_site_login(std::span<const SiteLogin> logins, const net::ParsedUrl& address);

// The login for the target of a redirect: none when the target is on another host or port than the address
// the login was chosen for, or drops from https to http; otherwise the target's own match.
std::optional<SiteLogin> match_site_login_after_redirect(std::span<const SiteLogin> logins,
                                                         const net::ParsedUrl& original,
                                                         const net::ParsedUrl& target);

}  // namespace kzo::model
