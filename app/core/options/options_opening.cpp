#include "app/core/options/options_opening.hpp"

#include <algorithm>
#include <utility>

#include "app/core/options/tool_survey.hpp"
#include "engine/plan/host_limits.hpp"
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

std::size_t cookie_position(const model::Settings& s) {
    const auto list = tool_cookie_browsers();
    const auto it = std::ranges::find(list, s.video_cookies);
    return it == list.end() ? 0 : static_cast<std::size_t>(it - list.begin());
}

}  // namespace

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
    if (!kind) return;
    host.remove_prefix(sep + 3);
    while (host.ends_with('/')) host.remove_suffix(1);
    settings.proxy_host = std::string(host);
    settings.proxy_kind = kind->kind;
    if (kind->kind == ProxyKind::Socks5 || kind->kind == ProxyKind::Socks4)
        settings.proxy_remote_dns = kind->names_via_proxy;
}

std::string connections_text(const model::Settings& settings) {
    const std::uint32_t cap = settings.many_connections ? 128 : 32;
    return std::to_string(std::clamp<std::uint32_t>(settings.max_connections, 1, cap));
}

OptionsOpening options_opening(const model::Settings& live, const std::filesystem::path& general_folder,
                               const std::filesystem::path& default_folder) {
    OptionsOpening o;
    o.edited = live;
    normalise_proxy_host(o.edited);
    if (o.edited.proxy_mode == 3 && !o.edited.proxy_http && !o.edited.proxy_https) {
        o.edited.proxy_http = true;
        o.edited.proxy_https = true;
    }
    // Compared with on OK: what the clean-up changed is not the user's edit.
    o.at_open = o.edited;
    const model::Settings& s = o.edited;
    o.texts = {connections_text(s),
               std::to_string(s.limits_mb),
               std::to_string(s.capture_min_kb),
               std::to_string(s.limits_hours),
               std::to_string(s.remote_port),
               std::to_string(s.test_archives_gb),
               std::to_string(s.grabber_depth)};
    o.default_folder = default_folder.empty() ? general_folder : default_folder;
    o.folder_text = general_folder.string();
    if (!o.folder_text.ends_with('/')) o.folder_text += '/';
    o.automatic_agent = platform::trim_unicode_space(s.user_agent).empty();
    o.cookie_browser = cookie_position(s);
    o.learned = engine::learned_host_limits();
    return o;
}

std::size_t stepped_options_page(std::size_t page, bool forward) {
    const auto it = std::ranges::find(kOptionsPageOrder, page);
    const std::size_t at =
        it == kOptionsPageOrder.end() ? 0 : static_cast<std::size_t>(it - kOptionsPageOrder.begin());
    const std::size_t n = kOptionsPageOrder.size();
    return kOptionsPageOrder[forward ? (at + 1) % n : (at + n - 1) % n];
}

}  // namespace kzo::app
