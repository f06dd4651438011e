#include "engine/net/addresses/typed_proxy.hpp"

#include <array>

#include "engine/net/addresses/url_parse.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

std::string strip_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

bool has_line_break_or_nul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool has_control_character(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

struct ProxyCheck {
    std::string typed;  // step-2 text without trailing "/"
    ParsedUrl url;
};

// The checks both proxy readers share, login aside.
std::optional<ProxyCheck> check_proxy(std::string_view text) {
    if (has_line_break_or_nul(text)) return std::nullopt;
    std::string trimmed = strip_trailing_slashes(platform::trim_unicode_space(text));
    if (trimmed.empty()) return std::nullopt;
    // The URL parser would drop a tab silently, but the typed text is what goes on to the connection layer.
    if (has_control_character(trimmed)) return std::nullopt;
    std::string typed = trimmed.find(kSchemeSeparator) != std::string::npos ? trimmed : "http://" + trimmed;
    auto url = parse_url(typed);
    if (!url) return std::nullopt;
    static constexpr std::array<std::string_view, 6> kSchemes = {"http",    "https",  "socks5",
                                                                 "socks5h", "socks4", "socks4a"};
    bool known = false;
    for (auto s : kSchemes) known = known || url->scheme == s;
    if (!known) return std::nullopt;
    if (!url->host || url->host->empty()) return std::nullopt;
    if (!url->path.empty() && url->path != "/") return std::nullopt;
    if (url->query) return std::nullopt;
    // A fragment names nothing a connection uses, and the proxy reader takes none: it is left out.
    if (url->fragment) typed.resize(typed.find('#'));
    return ProxyCheck{strip_trailing_slashes(typed), std::move(*url)};
}

}  // namespace

std::optional<std::string> parse_proxy_url(std::string_view text) {
    auto checked = check_proxy(text);
    if (!checked) return std::nullopt;
    if (!checked->url.username.empty() || checked->url.password) return std::nullopt;
    return std::move(checked->typed);
}

std::optional<ProxyAddress> parse_proxy_address(std::string_view text) {
    auto checked = check_proxy(text);
    if (!checked) return std::nullopt;
    ProxyAddress out;
    out.scheme = checked->url.scheme;
    out.host = *checked->url.host;
    out.port = checked->url.port_or_default();
    out.user = platform::percent_decoded(checked->url.username);
    out.password = platform::percent_decoded(checked->url.password.value_or(""));
    // Without its login the address is what the user typed minus the part up to the last "@".
    std::string typed = checked->typed;
    std::size_t start = typed.find(kSchemeSeparator) + kSchemeSeparator.size();
    std::size_t end = typed.find_first_of("/?#", start);
    std::string_view authority =
        std::string_view(typed).substr(start, end == std::string::npos ? end : end - start);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) typed.erase(start, at + 1);
    if (out.user.empty() && !out.password.empty()) return std::nullopt;  // a password needs its user
    out.address = std::move(typed);
    return out;
}

}  // namespace kzo::net
