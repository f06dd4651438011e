#include "engine/net/proxy/proxy_binding.hpp"

#include "engine/net/proxy/proxy_address.hpp"

namespace kzo::net {
namespace {

std::optional<asio::ip::address> ip_of(std::string_view host) {
    std::error_code ec;
    const auto ip = asio::ip::make_address(std::string(host), ec);
    if (ec) return std::nullopt;
    return ip;
}

}  // namespace

bool is_local_proxy_host(std::string_view host) {
    std::string lower(host);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower.ends_with('.')) lower.pop_back();
    if (lower == "localhost" || lower.ends_with(".localhost")) return true;
    const auto ip = ip_of(lower);
    return ip && (ip->is_loopback() || ip->is_unspecified() || is_this_computer(*ip));
}

std::optional<AdapterError> check_proxy_against_binding(std::string_view proxy, const AdapterBinding& binding,
                                                        bool mark, bool& on_this_computer) {
    const auto endpoint = read_proxy_address(proxy);
    if (!endpoint) return std::nullopt;
    if (is_local_proxy_host(endpoint->host)) {
        if (mark) on_this_computer = true;
        return std::nullopt;
    }
    const auto ip = ip_of(endpoint->host);
    if (!ip) return std::nullopt;
    auto allowed = adapter_binding_for_ip(binding, *ip);
    if (!allowed) return std::move(allowed.error());
    return std::nullopt;
}

}  // namespace kzo::net
