#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "engine/net/addresses/local_address.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/dns/dns_lookup.hpp"
#include "engine/net/dns/lookup_runtime.hpp"
#include "engine/net/http/transport_state.hpp"
#include "platform/text/text.hpp"

namespace kzo::net::exchange_parts {

// Behind a proxy the proxy looks the name up; an outside-only request looks it up here as well, and a local
// answer refuses it. A name this computer cannot look up is left to the proxy.
asio::awaitable<bool> proxied_host_is_local(const std::string& address, asio::any_io_executor executor) {
    auto url = Url::parse(address);
    if (!url) co_return false;
    std::string host(url->host());
    if (is_local_network_host(host)) co_return true;
    if (host.starts_with('[')) co_return false;
    asio::ip::tcp::resolver resolver(executor);
    std::error_code error;
    auto found = co_await resolver.async_resolve(host, "", asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return false;
    for (const auto& entry : found)
        if (is_local_address(entry.endpoint().address())) co_return true;
    co_return false;
}

namespace {

bool is_ip_literal(std::string_view host) {
    if (host.starts_with('[')) return true;
    std::error_code bad;
    (void)asio::ip::make_address(host, bad);
    return !bad;
}

// A host name of the exchange looked up through the request's resolver and pinned for libcurl; IP literals
// and hosts pinned already (fixed addresses) keep their way.
asio::awaitable<std::optional<TransportError>> pin_host(TransportRequest& request, std::string host,
                                                        std::uint16_t port) {
    if (host.empty() || port == 0 || is_ip_literal(host)) co_return std::nullopt;
    const std::string prefix = host + ":" + std::to_string(port) + ":";
    for (const auto& entry : request.pinned_addresses)
        if (platform::equal_ignoring_ascii_case(std::string_view(entry).substr(0, prefix.size()), prefix))
            co_return std::nullopt;
    const std::shared_ptr<const EngineResolver> resolver = request.resolver;
    auto looking = resolver->resolve(host);
    auto found = co_await std::move(looking);
    if (!found && found.error().lookup)
        co_return http_failure({HttpErrorClass::Connect, {}, std::move(found.error().lookup)});
    if (!found) co_return http_failure({HttpErrorClass::Connect, {found.error().system_error}});
    if (found->empty()) co_return http_refusal(HttpErrorClass::Connect, {NetReasonKind::NoAddressFor, host});
    std::string entry = prefix;
    for (std::size_t i = 0; i < found->size(); ++i) {
        const asio::ip::address address = (*found)[i].address();
        if (i > 0) entry += ",";
        entry += address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    }
    request.pinned_addresses.push_back(std::move(entry));
    co_return std::nullopt;
}

}  // namespace

// Direct, the address's host is looked up; through a proxy, the proxy's, and the address's only for the SOCKS
// kinds that take an address rather than a name (the others look the name up themselves).
asio::awaitable<std::optional<TransportError>> pin_looked_up_hosts(TransportRequest& request) {
    const bool proxied = !request.proxy.empty();
    const bool address_here =
        !proxied || request.proxy.starts_with("socks4://") || request.proxy.starts_with("socks5://");
    for (const std::string* text : {&request.address, &request.proxy}) {
        if (text == &request.address ? !address_here : !proxied) continue;
        auto url = Url::parse(*text);
        if (!url) continue;
        auto pinning = pin_host(request, url->host(), url->port());
        if (auto failed = co_await std::move(pinning)) co_return failed;
    }
    co_return std::nullopt;
}

// libcurl asks the system itself but words a failed look-up its own way: the system is asked again for its
// words, so the failure reads as that of every other look-up of the system's DNS.
asio::awaitable<std::optional<TransportError>> system_lookup_failure(const TransportRequest& request) {
    if (request.resolver || !request.system_lookups || !request.proxy.empty()) co_return std::nullopt;
    auto url = Url::parse(request.address);
    platform::Runtime* runtime = request.system_lookups->runtime();
    if (!url || !runtime || is_ip_literal(url->host())) co_return std::nullopt;
    auto lookup = system_lookup(*runtime, url->host(), url->port());
    auto answer = co_await std::move(lookup);
    if (answer) co_return std::nullopt;  // answered this time: libcurl's failure stands
    co_return http_failure(
        {HttpErrorClass::Connect,
         {},
         LookupError::failed(DnsName::system(), url->host(), DnsProblem::said(answer.error()))});
}

}  // namespace kzo::net::exchange_parts
