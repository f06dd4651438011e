/*
 * Keeps the proxy fields consistent while the user edits them, and words the network adapter
 * choice. A scheme typed into the host outranks the stored kind for display, until a choice in the
 * page calls normalise_proxy_host and folds it into the settings. take_system_proxy fills the same
 * fields from the system's rules. On the adapter side, adapter_entries builds the list,
 * shown_adapter finds the selected row in it, and adapter_line tells what the setting means for
 * connections now.
 */
#include "app/core/view/options/proxy_options.hpp"

#include <optional>

#include "app/core/view/options/options_copy.hpp"
#include "engine/net/proxy/proxy_address.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

using model::ProxyKind;

// The scheme typed before "://" in the trimmed host, when it is one we know.
std::optional<ProxySchemeKind> typed_scheme(const model::Settings& s) {
    const std::string host(platform::trim_ascii_whitespace(s.proxy_host));
    const auto cut = host.find("://");
    if (cut == std::string::npos) return std::nullopt;
    return proxy_scheme_kind(std::string_view(host).substr(0, cut));
}

bool is_socks(ProxyKind k) {
    return k == ProxyKind::Socks5 || k == ProxyKind::Socks4;
}

// Socks5h and Socks4a lose their name look-up part here, so a caller that needs it must ask the
// scheme itself, as take_system_proxy does.
ProxyKind kind_of(net::ProxyScheme scheme) {
    switch (scheme) {
        case net::ProxyScheme::Https:
            return ProxyKind::Https;
        case net::ProxyScheme::Socks5:
        case net::ProxyScheme::Socks5h:
            return ProxyKind::Socks5;
        case net::ProxyScheme::Socks4:
        case net::ProxyScheme::Socks4a:
            return ProxyKind::Socks4;
        default:
            return ProxyKind::Http;
    }
}

// Acts only when both switches are off; a single one left on is the user's choice and stays.
void both_boxes_when_none(model::Settings& s) {
    if (s.proxy_mode == 3 && !s.proxy_http && !s.proxy_https) s.proxy_http = s.proxy_https = true;
}

std::string address_text(const asio::ip::address& ip) {
    return ip.to_string();
}

// IPv4 is preferred; an adapter with neither kind of address gives none, which adapter_entries
// shows as not connected.
std::optional<std::string> first_address(const net::Adapter& a) {
    if (!a.ipv4.empty()) return a.ipv4.front().to_string();
    if (!a.ipv6.empty()) return a.ipv6.front().to_string();
    return std::nullopt;
}

std::string not_connected(std::string_view name) {
    return i18n::format_named(i18n::translate("{adapter} (not connected)"), {{"adapter", std::string(name)}});
}

}  // namespace

ProxyKind shown_proxy_kind(const model::Settings& s) {
    const auto typed = typed_scheme(s);
    return typed ? typed->kind : s.proxy_kind;
}

bool shown_names_via_proxy(const model::Settings& s) {
    const auto typed = typed_scheme(s);
    return typed ? typed->names_via_proxy : s.proxy_remote_dns;
}

void choose_proxy_kind(model::Settings& s, ProxyKind kind) {
    // This has to come first. It writes the typed scheme's kind into the settings, which would
    // undo the choice if done afterwards, and a scheme left in the host would go on outranking the
    // choice on display.
    normalise_proxy_host(s);
    s.proxy_kind = kind;
    both_boxes_when_none(s);
}

void choose_names_via_proxy(model::Settings& s, bool on) {
    // Same order as in choose_proxy_kind: a typed SOCKS scheme sets this switch too, and the
    // user's choice must be written last.
    normalise_proxy_host(s);
    s.proxy_remote_dns = on;
}

void settle_proxy_choice(model::Settings& s, const ProxyFrame& f) {
    // Only on the step into mode 3, so someone already there can untick both boxes without having
    // them ticked again in the next frame.
    if (s.proxy_mode == 3 && f.mode_before_radios != 3) both_boxes_when_none(s);
    // With no radio touched and neither value changed in this frame, the flag keeps what it had;
    // mode 0 alone does not set it.
    if (f.radio_touched || s.proxy_mode != f.mode_at_start || s.proxy_from_browser != f.from_browser_at_start)
        s.proxy_none_chosen = s.proxy_mode == 0;
}

bool take_system_proxy(model::Settings& s, const net::SystemProxyRules& rules) {
    // The first rule present wins, in the order http, https, all. If its address cannot be read,
    // the others are not tried.
    const std::optional<std::string>& chosen = rules.http    ? rules.http
                                               : rules.https ? rules.https
                                                             : rules.all;
    // Both refusals come before the first write, so a false result leaves the settings as they
    // were.
    if (!chosen) return false;
    const auto endpoint = net::read_proxy_address(*chosen);
    if (!endpoint || endpoint->host.empty()) return false;
    // Compares host and port but not the scheme; a rule that is absent or unreadable is not the
    // same.
    const auto same = [&](const std::optional<std::string>& other) {
        if (!other) return false;
        const auto e = net::read_proxy_address(*other);
        return e && e->host == endpoint->host && e->port == endpoint->port;
    };
    // The settings hold one proxy, so a switch goes on only for rules that point to it: with http
    // at a:8080 and https at b:8080, a:8080 is taken and https stays off. With just the catch-all
    // rule both go on.
    const bool specific = rules.http || rules.https;
    s.proxy_mode = 3;
    s.proxy_kind = kind_of(endpoint->scheme);
    // A colon in the host marks an IPv6 address, stored in brackets: "::1" becomes "[::1]".
    const bool v6 = endpoint->host.find(':') != std::string::npos;
    s.proxy_host = v6 ? "[" + endpoint->host + "]" : endpoint->host;
    s.proxy_port = std::to_string(endpoint->port);
    s.proxy_http = specific ? same(rules.http) : true;
    s.proxy_https = specific ? same(rules.https) : true;
    if (is_socks(s.proxy_kind)) s.proxy_remote_dns = net::proxy_resolves_names(endpoint->scheme);
    return true;
}

std::vector<AdapterEntry> adapter_entries(const std::vector<net::Adapter>& adapters,
                                          std::string_view setting) {
    std::vector<AdapterEntry> out;
    // This entry must stay first: its empty value matches an empty setting, and shown_adapter
    // falls back to index 0.
    out.push_back({std::string(i18n::translate("Any (the system chooses)")), ""});
    for (const net::Adapter& a : adapters) {
        const auto address = first_address(a);
        out.push_back({address ? a.name + " \u2014 " + *address : not_connected(a.name), a.name});
    }
    const std::string wanted(platform::trim_ascii_whitespace(setting));
    // For a name that is not empty, index 0 can only mean that no entry matched. The saved adapter
    // then gets a row of its own, so the choice stays visible while the adapter is away.
    if (!wanted.empty() && shown_adapter(out, wanted) == 0) out.push_back({not_connected(wanted), wanted});
    return out;
}

std::size_t shown_adapter(const std::vector<AdapterEntry>& entries, std::string_view setting) {
    const std::string wanted = platform::to_ascii_lower(platform::trim_ascii_whitespace(setting));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Letter case is ignored for ASCII only, and the first match wins.
        if (platform::to_ascii_lower(entries[i].value) == wanted) return i;
    }
    return 0;
}

AdapterLine adapter_line(std::string_view setting, const std::vector<net::Adapter>& adapters) {
    // Three outcomes: no binding asked for, bound to an adapter, or an adapter that is wanted but
    // missing. The flag beside the text is true only for the last.
    const net::AdapterBinding binding = net::resolve_adapter(setting, adapters);
    if (binding.is_none())
        return {std::string(i18n::translate("Each connection takes the system's route.")), false};
    if (const net::BoundAdapter* bound = binding.as_bound()) {
        std::string ip;
        if (bound->ipv4)
            ip = address_text(*bound->ipv4);
        else if (bound->ipv6)
            ip = address_text(*bound->ipv6);
        // The address is isolated as left-to-right text, so that a right-to-left translation
        // around it does not reorder its parts.
        return {i18n::format_named(i18n::translate("Every connection goes through it, from {ip}."),
                                   {{"ip", i18n::isolate_text(i18n::kLri, ip)}}),
                false};
    }
    return {i18n::format_named(
                i18n::translate("{adapter} is not connected: nothing is downloaded until it is back."),
                {{"adapter", binding.label()}}),
            true};
}

}  // namespace kzo::app
