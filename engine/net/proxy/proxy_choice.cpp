#include "engine/net/proxy/proxy_choice.hpp"

#include "engine/net/addresses/url.hpp"
#include "engine/net/proxy/proxy_system.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::net {
namespace {

constexpr std::string_view kLog = "kzo_net::proxy";

std::string scheme_of(std::string_view address) {
    const auto parsed = Url::parse(address);
    return parsed ? parsed->scheme() : std::string{};
}

std::expected<ProxyRoute, ProxyError> manual_route(const ManualProxy& manual, std::string_view address) {
    const auto scheme = scheme_of(address);
    if ((scheme == "http" && !manual.http) || (scheme == "https" && !manual.https)) return ProxyRoute{};
    auto proxy = read_proxy_address(manual.url);
    if (!proxy) {
        return std::unexpected(ProxyError{ProxyErrorKind::BadAddress, "proxy address: " + proxy.error(), {}});
    }
    if (manual.user) {
        proxy->user = manual.user;
        proxy->password = manual.password;
    }
    return ProxyRoute{std::move(*proxy)};
}

std::expected<std::vector<ProxyRoute>, ProxyError> script_routes(const PacScript& pac,
                                                                 std::string_view address,
                                                                 const ProxyChoiceContext& context,
                                                                 bool first_only) {
    PacCache* cache = context.cache != nullptr ? context.cache : pac.answers.get();
    std::optional<PacCache> unkept;
    if (cache == nullptr) cache = &unkept.emplace();
    auto choices = pac_find_proxy(pac.script, address, context.pac, *cache);
    if (!choices) {
        auto message = "proxy script: " + choices.error().message;
        return std::unexpected(
            ProxyError{ProxyErrorKind::Script, std::move(message), std::move(choices.error())});
    }
    std::vector<ProxyRoute> out;
    for (const auto& choice : *choices) {
        if (std::holds_alternative<PacDirect>(choice)) {
            out.emplace_back();
        } else if (auto proxy = read_proxy_address(std::get<PacProxy>(choice).address)) {
            out.emplace_back(std::move(*proxy));
        } else {
            log::warn(kLog, "skipped a proxy script entry: " + proxy.error());
            if (first_only) return std::vector<ProxyRoute>{ProxyRoute{}};
        }
        if (first_only) break;
    }
    if (out.empty()) out.emplace_back();
    return out;
}

}  // namespace

std::expected<std::vector<ProxyRoute>, ProxyError> proxy_routes_for(const ProxyConfig& config,
                                                                    std::string_view address,
                                                                    const ProxyChoiceContext& context) {
    if (std::holds_alternative<NoProxy>(config)) return std::vector<ProxyRoute>{ProxyRoute{}};
    if (const auto* manual = std::get_if<ManualProxy>(&config)) {
        auto route = manual_route(*manual, address);
        if (!route) return std::unexpected(std::move(route.error()));
        return std::vector<ProxyRoute>{std::move(*route)};
    }
    if (std::holds_alternative<SystemProxy>(config)) {
        const auto text = context.system_proxy ? context.system_proxy(address) : system_proxy_for(address);
        if (!text) return std::vector<ProxyRoute>{ProxyRoute{}};
        auto proxy = read_proxy_address(*text);
        if (!proxy) {
            log::warn(kLog, "the system proxy cannot be read: " + proxy.error());
            return std::vector<ProxyRoute>{ProxyRoute{}};
        }
        return std::vector<ProxyRoute>{ProxyRoute{std::move(*proxy)}};
    }
    return script_routes(std::get<PacScript>(config), address, context, false);
}

std::expected<ProxyRoute, ProxyError> proxy_route_for(const ProxyConfig& config, std::string_view address,
                                                      const ProxyChoiceContext& context) {
    auto routes = proxy_routes_for(config, address, context);
    if (!routes) return std::unexpected(std::move(routes.error()));
    return std::move(routes->front());
}

std::expected<ProxyRoute, ProxyError> ftp_proxy_route_for(const ProxyConfig& config, std::string_view address,
                                                          const ProxyChoiceContext& context) {
    std::expected<std::vector<ProxyRoute>, ProxyError> routes = std::vector<ProxyRoute>{ProxyRoute{}};
    if (const auto* pac = std::get_if<PacScript>(&config)) {
        routes = script_routes(*pac, address, context, true);
    } else if (std::holds_alternative<ManualProxy>(config)) {
        routes = proxy_routes_for(config, address, context);
    } else {
        // The desktop's proxies are web proxies; FTP goes direct there.
        return ProxyRoute{};
    }
    if (!routes) return std::unexpected(std::move(routes.error()));
    auto& route = routes->front();
    if (route && !is_socks(route->scheme)) {
        return std::unexpected(
            ProxyError{ProxyErrorKind::CannotCarry,
                       "an " + std::string(proxy_scheme_name(route->scheme)) + " proxy cannot carry FTP",
                       {}});
    }
    return std::move(route);
}

void forget_proxy_answers(PacCache& answers) {
    answers.clear();
    forget_system_proxy();
}

}  // namespace kzo::net
