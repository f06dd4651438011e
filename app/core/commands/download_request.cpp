#include "app/core/commands/download_request.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/net/addresses/typed_proxy.hpp"
#include "engine/net/addresses/url_parse.hpp"
#include "engine/net/http/header_fields.hpp"
#include "engine/net/http/user_agent.hpp"
#include "engine/net/proxy/pac_scripts.hpp"
#include "engine/task/network_options.hpp"
#include "model/site_rules.hpp"
#include "platform/secrets/seal.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {
namespace {

bool is_ftp_scheme(std::string_view scheme) {
    return scheme == "ftp" || scheme == "ftps" || scheme == "ftpes";
}

bool is_web_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

// The login of step one: the one given, the site's, or for FTP the one written in the address.
std::optional<Login> login_for(const model::Settings& settings, const net::Url& address,
                               const std::optional<Login>& given) {
    if (given) return given;
    if (auto site = site_login_for(settings.site_logins, address)) return site;
    const net::ParsedUrl& parts = address.parts();
    if (is_ftp_scheme(parts.scheme) && parts.password)
        return Login{platform::percent_decoded(parts.username), platform::percent_decoded(*parts.password)};
    return std::nullopt;
}

std::optional<std::string> authorization_for(const RequestContext& context, const net::Url& address,
                                             const Login& login) {
    const bool hub = address.scheme() == "https" &&
                     std::ranges::find(context.model_hub_hosts, std::string_view(address.host())) !=
                         context.model_hub_hosts.end();
    if (hub) {
        std::string_view token = platform::trim_unicode_space(login.password);
        if (token.empty()) return std::nullopt;
        return "Bearer " + std::string(token);
    }
    return "Basic " + platform::base64_encode(login.user + ":" + login.password);
}

// Puts a browser header when its value may travel in a header.
void put_browser_header(net::HeaderPairs& headers, std::string_view name,
                        const std::optional<std::string>& value) {
    if (!value || !net::valid_header_value(*value)) return;
    net::put_header(headers, std::string(name), *value);
}

std::string origin_text(const net::Url& url) {
    if (url.host().empty()) return "null";
    std::string out = url.scheme() + "://" + url.host();
    if (auto port = url.explicit_port()) out += ":" + std::to_string(*port);
    return out + "/";
}

bool same_origin(const net::Url& a, const net::Url& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

std::optional<std::string> present_text(const std::optional<std::string>& text) {
    if (!text || platform::trim_unicode_space(*text).empty()) return std::nullopt;
    return text;
}

// The proxy the site's rule or the browser chose; none: the settings' own. A browser's script keeps its
// answers with the fetched scripts' (`scripts`, may be null).
std::optional<net::ProxyConfig> own_proxy_for(const model::Settings& settings,
                                              const model::SiteSettings& site, const ipc::IpcRequest& request,
                                              const std::shared_ptr<net::ProxyScripts>& scripts) {
    if (std::holds_alternative<model::ProxyDirect>(site.proxy)) return net::NoProxy{};
    if (const auto* server = std::get_if<model::ProxyServer>(&site.proxy))
        return engine::site_rule_proxy(*server);
    if (settings.proxy_from_browser) {
        if (request.proxy) {
            if (auto address = net::parse_proxy_address(*request.proxy)) {
                net::ManualProxy proxy;
                proxy.url = address->address;
                if (address->has_login()) {
                    proxy.user = address->user;
                    proxy.password = address->password;
                }
                return proxy;
            }
        }
        if (request.proxy_pac && !request.proxy_pac->empty())
            return net::PacScript{
                std::make_shared<const std::string>(*request.proxy_pac),
                scripts ? std::shared_ptr<net::PacCache>(scripts, &scripts->answers) : nullptr};
    }
    return std::nullopt;
}

// Every download gets a jar, also without the browser's cookies: what the site sets on one connection then
// goes with the requests of the others.
std::shared_ptr<net::CookieJar> jar_for(const RequestContext& context, const ipc::IpcRequest& request) {
    if (request.cookie_jar.empty()) return std::make_shared<net::CookieJar>(*context.clock);
    const auto now = context.clock->system_now();
    std::vector<ipc::BrowserCookie> kept;
    for (const ipc::BrowserCookie& cookie : request.cookie_jar) {
        if (cookie.name.empty() || cookie.name.size() + cookie.value.size() > net::kMaxCookieBytes) continue;
        std::string_view domain = platform::trim_unicode_space(cookie.domain);
        while (domain.starts_with('.')) domain.remove_prefix(1);
        if (domain.empty()) continue;
        if (cookie.expires && std::isfinite(*cookie.expires)) {
            const auto expiry = std::chrono::system_clock::time_point{} +
                                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                    std::chrono::duration<double>(std::clamp(*cookie.expires, -1.0, 7.0e9)));
            if (expiry <= now) continue;
        }
        ipc::BrowserCookie clean = cookie;
        clean.domain = std::string(domain);
        kept.push_back(std::move(clean));
    }
    auto jar = std::make_shared<net::CookieJar>(*context.clock);
    jar->import_browser_cookies(kept);
    return jar;
}

}  // namespace

std::optional<std::string> referer_header_for(std::string_view referer, const net::Url& address) {
    auto from = net::Url::parse(referer);
    if (!from || !is_web_scheme(from->scheme())) return std::nullopt;
    if (from->scheme() == "https" && address.scheme() == "http") return std::nullopt;
    if (!same_origin(*from, address)) return origin_text(*from);
    std::string out = from->scheme() + "://" + from->host();
    if (auto port = from->explicit_port()) out += ":" + std::to_string(*port);
    return out + from->path_and_query();
}

std::optional<std::string> custom_user_agent_of(const model::Settings& settings) {
    std::string_view agent = platform::trim_unicode_space(settings.user_agent);
    if (agent.empty() || agent == net::kFallbackAgentBrowser) return std::nullopt;
    return std::string(agent);
}

DownloadRequest build_download_request(const RequestContext& context, const net::Url& address,
                                       const std::optional<Login>& login, bool no_debrid,
                                       const ipc::IpcRequest& request) {
    const model::Settings& settings = context.settings;
    DownloadRequest out;
    out.options =
        engine::download_options_from(context.network ? *context.network : engine::NetworkOptions{});
    engine::DownloadOptions& options = out.options;
    net::HeaderPairs& headers = out.headers;
    const std::string address_text = address.serialize();

    if (auto chosen = login_for(settings, address, login))
        put_browser_header(headers, "Authorization", authorization_for(context, address, *chosen));

    std::optional<std::string> referer;
    if (request.referer) referer = referer_header_for(*request.referer, address);
    put_browser_header(headers, "Referer", referer);
    put_browser_header(headers, "Origin", request.origin);
    put_browser_header(headers, "Cookie", request.cookies);
    if (request.post) put_browser_header(headers, "Content-Type", request.post_type);

    const model::SiteSettings site =
        model::site_settings_for(settings.site_rules, settings.conn_exceptions, address.parts());
    std::optional<std::string> header_agent;
    add_custom_headers(headers, header_agent, site.headers);
    const std::optional<std::string> agent_override = site.user_agent ? site.user_agent : header_agent;

    const std::optional<std::string> custom = custom_user_agent_of(settings);
    const std::optional<std::string> browser = present_text(request.user_agent);
    if (browser) {
        engine::set_user_agent(options, *browser);
        if (custom)
            options.fallback_agents = {*custom, *custom};
        else
            options.fallback_agents = {std::string(net::kFallbackAgentBrowser),
                                       std::string(net::kFallbackAgentOwn)};
    } else if (custom) {
        engine::set_user_agent(options, *custom);
    }
    if (agent_override) engine::set_user_agent(options, *agent_override);

    if (request.final_url) {
        auto final_url = net::Url::parse(*request.final_url);
        const bool usable = final_url && *request.final_url != address_text &&
                            (is_web_scheme(final_url->scheme()) || is_ftp_scheme(final_url->scheme()));
        if (usable) options.extras.final_url = final_url->serialize();
    }
    if (request.page_url && net::Url::parse(*request.page_url)) options.extras.page_url = request.page_url;

    if (auto own = own_proxy_for(settings, site, request, context.proxy_scripts))
        options.connection.proxy = std::move(*own);

    if (!no_debrid && settings.debrid_on && context.find_unlocker)
        options.unlocker = context.find_unlocker(settings, address);

    options.cookie_jar = jar_for(context, request);
    options.connections = site_settings_for_download(settings, address_text);
    options.finish_context =
        std::make_shared<engine::FinishContext>(engine::FinishContext{address_text, request.referer});

    options.extras.browser_size = request.size;
    options.extras.mime = request.mime;
    if (request.video_part_from) options.extras.part_text = std::to_string(*request.video_part_from);
    // The Content-Type above describes this body: without it the server would get a GET it never offered.
    if (request.post) options.extras.body = request.post;
    options.browser_like = site.browser_like;
    options.ignore_mtime = settings.ignore_mtime;
    options.set_creation_date = settings.set_creation_date;
    options.ftp_passive = settings.ftp_passive;
    options.limiter = context.limiter;
    options.site_handlers = engine::sites::make_site_handlers(context.site_addresses);
    return out;
}

}  // namespace kzo::app
