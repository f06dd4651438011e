/*
 * Decides how a yt-dlp or gallery-dl child reaches the network and writes that into its
 * environment and arguments. child_network_env is the entry: a NamedAdapter ends in an error, no
 * adapter leads through resolve_helper_proxy to proxy_env_vars, and another binding sends the
 * child through the relay's proxy address. Environment changes go straight into the HelperCommand,
 * while the returned arguments still have to be added by the caller. The only state kept between
 * calls is the proxy last noted in the log.
 */
#include "tools/runs/network_env.hpp"

#include <mutex>

#include "engine/net/addresses/url.hpp"
#include "engine/net/proxy/proxy_address.hpp"
#include "engine/net/proxy/proxy_choice.hpp"
#include "model/site_rules.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/run_filters.hpp"
#include "tools/runs/video_settings.hpp"

namespace kzo::tools {

namespace {

constexpr std::string_view kLogTarget = "kzo_tools::proc";
constexpr const char* kProxyVariables[] = {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                                           "http_proxy", "https_proxy", "all_proxy"};

struct Settings {
    std::mutex warned_lock;
    // Holds just the latest proxy noted, so changing to another and back writes the note again.
    std::optional<net::ManualProxy> warned;
};

Settings& settings() {
    // Process-wide: the log's once-per-setting note, no setting of the user's.
    static Settings s;
    return s;
}

// The scheme a manual proxy must be ticked for: https also when there is no page.
bool ticked_for(const net::ManualProxy& m, const std::optional<net::Url>& page) {
    // Groups as "no page or https", so a page of any other scheme is judged by the http tick.
    return !page || page->scheme() == "https" ? m.https : m.http;
}

void warn_unticked(const net::ManualProxy& m, const std::optional<net::Url>& page) {
    if (ticked_for(m, page) || platform::trim_ascii_whitespace(m.url).empty()) return;
    Settings& s = settings();
    // Held over the comparison, the log call and the update, so two runs starting at once write
    // one note.
    std::lock_guard lock(s.warned_lock);
    if (s.warned == m) return;
    std::string scheme = !page || page->scheme() == "https" ? "https" : "http";
    log::info(kLogTarget, "Options → Proxy / Socks: the manual proxy isn't ticked for " + scheme +
                              ", so yt-dlp and gallery-dl go straight to " + scheme + " addresses");
    s.warned = m;
}

ProxyUse use_of_endpoint(const std::optional<net::ProxyEndpoint>& route) {
    if (!route) return ProxyDirectUse{};
    return ProxyUrl{net::proxy_transport_text(*route)};
}

}  // namespace

ProxyUse resolve_helper_proxy(const engine::NetworkOptions& network, std::string_view page) {
    std::optional<net::Url> url = net::Url::parse(page);
    net::ProxyConfig config = network.proxy.value_or(net::NoProxy{});
    // Keeps its default when the page does not parse, so site rules then have no say and the
    // general setting decides.
    model::SiteProxyChoice site;
    if (url) site = model::site_settings_for(network.site_rules, {}, url->parts()).proxy;
    if (std::holds_alternative<model::ProxyDirect>(site)) return ProxyDirectUse{};
    if (const auto* server = std::get_if<model::ProxyServer>(&site)) {
        // A site's own server counts as ticked for both schemes, so the tick check below never
        // turns it into inherit.
        net::ManualProxy m{server->address, std::nullopt, {}, true, true};
        if (server->login) {
            m.user = server->login->user;
            m.password = server->login->password;
        }
        config = m;
    } else if (std::holds_alternative<net::NoProxy>(config)) {
        // Not the same as direct: here the child keeps the proxy variables it inherits, while a
        // site set to direct has them cleared by proxy_env_vars.
        return ProxyInherit{};
    }
    if (const auto* m = std::get_if<net::ManualProxy>(&config)) {
        warn_unticked(*m, url);
        if (!ticked_for(*m, url)) return ProxyInherit{};
    }
    // No page: the system's or the script's answer for a fixed address on a reserved domain.
    auto route = net::proxy_route_for(config, url ? page : "https://example.com/", {});
    // A route that cannot be worked out is logged and falls back to inherit; it does not stop the
    // run.
    if (!route) {
        log::info(kLogTarget, "helper proxy: " + route.error().message);
        return ProxyInherit{};
    }
    // A system setting that yields no proxy leaves the child's environment alone. For the other
    // kinds an empty route goes on to use_of_endpoint and becomes direct.
    if (!*route && std::holds_alternative<net::SystemProxy>(config)) return ProxyInherit{};
    return use_of_endpoint(*route);
}

std::vector<std::string> proxy_env_vars(HelperCommand& command, bool gallery_mode, const ProxyUse& use) {
    if (std::holds_alternative<ProxyInherit>(use)) return {};
    if (const auto* proxy = std::get_if<ProxyUrl>(&use)) {
        // Both spellings are set, because programs differ in which one they read.
        for (const char* v : kProxyVariables) command.set_env(v, proxy->url);
        // An inherited exemption list would let the hosts on it go around the proxy.
        command.set_env("NO_PROXY", std::nullopt);
        command.set_env("no_proxy", std::nullopt);
        return {};
    }
    for (const char* v : kProxyVariables) command.set_env(v, std::nullopt);
    // "*" exempts every host, and the returned arguments say the same in each program's own terms:
    // gallery-dl is told to ignore the proxy variables, and yt-dlp takes an empty "--proxy" as a
    // direct connection.
    command.set_env("NO_PROXY", "*");
    command.set_env("no_proxy", "*");
    if (gallery_mode) return {"-o", "proxy-env=false"};
    return {"--proxy", ""};
}

std::expected<std::vector<std::string>, ProcError> child_network_env(HelperCommand& command,
                                                                     bool gallery_mode, std::string_view page,
                                                                     const engine::NetworkOptions& network,
                                                                     HelperRelay* relay) {
    const net::AdapterBinding& adapter = network.adapter;
    if (const net::NamedAdapter* named = adapter.as_named())
        return std::unexpected(ProcError{ProcErrorKind::Adapter, {}, named->name, ProcReason::AdapterDown});
    if (adapter.is_none()) return proxy_env_vars(command, gallery_mode, resolve_helper_proxy(network, page));
    // With an adapter chosen, a missing relay is an error; the child is not started over the
    // default route.
    if (!relay) return std::unexpected(ProcError{ProcErrorKind::Start, {}, {}, ProcReason::NoRelay});
    auto address = relay->proxy_url(NetworkSnapshot{adapter, network.dns});
    if (!address)
        return std::unexpected(
            ProcError{ProcErrorKind::Start, {}, address.error().text, ProcReason::RelayRefused});
    // The result can be ignored, since a ProxyUrl adds no arguments. The call also clears the
    // exemption lists, which would otherwise lead hosts past the relay.
    proxy_env_vars(command, gallery_mode, ProxyUrl{*address});
    if (gallery_mode) return std::vector<std::string>{};
    // rtmp and ftp downloads go to ffmpeg, whose input is held to the listed protocols. The filter
    // accepts a protocol containing neither "rtsp" nor "mms", and its "?" lets an unknown one
    // through.
    return std::vector<std::string>{
        "--downloader",          "rtmp:ffmpeg",
        "--downloader",          "ftp:ffmpeg",
        "--downloader-args",     "ffmpeg_i:-protocol_whitelist file,crypto,data,http,https,tls,tcp,httpproxy",
        "--break-match-filters", "protocol!*=?rtsp & protocol!*=?mms"};
}

std::vector<std::string> cookie_browsers() {
    return browsers_without_safari({kCookieBrowsers.begin(), kCookieBrowsers.end()});
}

}  // namespace kzo::tools
