/*
 * Holds the rules that turn typed option text into settings values and back. Number fields go
 * through read_unsigned, while a scheme typed into the proxy host is looked up in kSchemes and
 * moved into the proxy fields by normalise_proxy_host, which edits the settings in place.
 */
#include "app/core/view/options/options_copy.hpp"

#include <algorithm>
#include <utility>

#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

using model::ProxyKind;

constexpr std::pair<std::string_view, ProxySchemeKind> kSchemes[] = {
    {"http", {ProxyKind::Http, true}},      {"https", {ProxyKind::Https, true}},
    {"socks", {ProxyKind::Socks5, false}},  {"socks5", {ProxyKind::Socks5, false}},
    {"socks5h", {ProxyKind::Socks5, true}}, {"socks4", {ProxyKind::Socks4, false}},
    {"socks4a", {ProxyKind::Socks4, true}},
};

}  // namespace

std::optional<std::uint64_t> read_unsigned(std::string_view text, std::uint64_t most) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying: with `most` 65535 and n 6553, a digit 5 passes, as (65535 -
        // 5) / 10 is 6553, but a 6 is refused, as 65529 / 10 is 6552.
        if (n > (most - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

std::optional<ProxySchemeKind> proxy_scheme_kind(std::string_view scheme) {
    const std::string lower = platform::to_ascii_lower(scheme);
    for (const auto& [name, kind] : kSchemes)
        if (name == lower) return kind;
    return std::nullopt;
}

void normalise_proxy_host(model::Settings& settings) {
    std::string_view host = platform::trim_unicode_space(settings.proxy_host);
    const auto sep = host.find("://");
    if (sep == std::string_view::npos) return;
    const auto kind = proxy_scheme_kind(host.substr(0, sep));
    // An unknown scheme leaves the whole field as typed, surrounding spaces included.
    if (!kind) return;
    host.remove_prefix(sep + 3);
    while (host.ends_with('/')) host.remove_suffix(1);
    settings.proxy_host = std::string(host);
    settings.proxy_kind = kind->kind;
    // For the HTTP kinds the stored name look-up choice is left alone, so it is still there when
    // the user goes back to SOCKS.
    if (kind->kind == ProxyKind::Socks5 || kind->kind == ProxyKind::Socks4)
        settings.proxy_remote_dns = kind->names_via_proxy;
}

std::string connections_text(const model::Settings& settings) {
    const std::uint32_t cap = settings.many_connections ? 128 : 32;
    return std::to_string(std::clamp<std::uint32_t>(settings.max_connections, 1, cap));
}

std::size_t stepped_options_page(std::size_t page, bool forward) {
    const auto it = std::ranges::find(kOptionsPageOrder, page);
    const std::size_t at =
        it == kOptionsPageOrder.end() ? 0 : static_cast<std::size_t>(it - kOptionsPageOrder.begin());
    const std::size_t n = kOptionsPageOrder.size();
    // Adding n before taking 1 away keeps the unsigned value from wrapping below zero: back from
    // position 0 is (0 + 12 - 1) % 12 = 11, which is page 10. Forward from page 4 comes page 11.
    return kOptionsPageOrder[forward ? (at + 1) % n : (at + n - 1) % n];
}

}  // namespace kzo::app
