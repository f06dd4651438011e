/*
 * Turns a URL and the client's settings into a transport request, then opens it. request_for()
 * settles adapter, proxy and addresses and reports a failure before anything is sent; open() runs
 * the request and notes the connect time. What is learned about the server goes into an object
 * that several clients can share.
 */
#include "engine/request/client.hpp"

#include "engine/failure/download_failure.hpp"
#include "engine/net/proxy/proxy_choice.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

// Members are initialised in the order the class declares them, so settings_ must be declared
// before dns_, which reads it. Without a shared server object the client makes its own.
DownloadClient::DownloadClient(asio::any_io_executor executor, ClientSettings settings,
                               net::SharedServerInfo server)
    : settings_(std::move(settings)),
      dns_(settings_.connection),
      server_(server ? std::move(server) : std::make_shared<net::ServerInfo>()),
      transport_(std::move(executor), net::TransportOptions{.multiplex = false}) {}

asio::awaitable<std::expected<std::unique_ptr<net::Exchange>, net::TransportError>> DownloadClient::open(
    net::TransportRequest request) {
    auto opening = transport_.open(std::move(request));
    auto opened = co_await std::move(opening);
    // A failed open, or an answer without a connect time, leaves the recorded figure alone.
    if (opened && (*opened)->answer().connect_time)
        server_->record_connect_time(*(*opened)->answer().connect_time);
    co_return opened;
}

// Although const, this writes shared state: whether the server is reached by proxy, and the fixed
// addresses.
std::expected<net::TransportRequest, engine::DownloadFailure> DownloadClient::request_for(
    const net::Url& url) const {
    if (!settings_.connection.adapter.is_none()) {
        if (auto allowed = net::adapter_binding_for_host(settings_.connection.adapter, url.host());
            !allowed) {
            return std::unexpected(engine::DownloadFailure(net::fail::Adapter{std::move(allowed.error())}));
        }
        // An adapter is set but the client is to stay unbound: traffic leaving this computer would
        // bypass the adapter, so it is refused.
        if (settings_.leave_unbound && !net::is_local_host(url.host())) {
            return std::unexpected(engine::DownloadFailure(
                net::fail::Adapter{net::AdapterError::unbound(settings_.connection.adapter.label())}));
        }
    }
    net::TransportRequest request;
    // A connection to this computer stays off the adapter unless the adapter asks to bind those too.
    const net::BoundAdapter* bound = settings_.connection.adapter.as_bound();
    const bool stays_here = net::is_local_host(url.host()) && !(bound && bound->keep_loopback);
    auto binding = net::client_binding(settings_.connection.adapter, settings_.leave_unbound || stays_here);
    if (!binding)
        return std::unexpected(engine::DownloadFailure(net::fail::Adapter{std::move(binding.error())}));
    request.binding = std::move(*binding);
    request.address = url.serialize();
    // Byte ranges count the content as encoded, so decoding it would shift every offset.
    request.decode_content = false;
    request.connect_timeout = settings_.connection.connect_timeout;
    request.stall_timeout = settings_.connection.read_timeout;
    // A download opens many connections at once, and each body starts before its worker reads: what
    // arrives meanwhile waits in the socket rather than in each connection's memory.
    request.held_before_reading = 64 * 1024;
    request.held_bytes = settings_.held_bytes;
    request.receive_bytes = settings_.receive_bytes;
    request.allowed_certificates = settings_.connection.allowed_certs;
    request.ca_file = settings_.connection.ca_file;
    request.outside_only = settings_.connection.outside_only;
    // Chosen by request.address, which must therefore be set by now. A route that holds no value
    // means a direct connection.
    auto route = net::proxy_route_for(settings_.connection.proxy, request.address, net::ProxyChoiceContext{});
    if (!route) return std::unexpected(engine::DownloadFailure(net::proxy_failure(std::move(route.error()))));
    net::set_proxy_route(request, *route);
    server_->set_proxied(route->has_value());
    const auto avoided = net::avoided_family(settings_.connection.avoided_families, url.host());
    // The transport takes the family to use, not the one to avoid, hence the swap.
    if (avoided) request.ip_family = *avoided == net::IpFamily::V4 ? net::IpChoice::V6 : net::IpChoice::V4;
    for (const auto& [host, addresses] : settings_.connection.fixed_addresses) {
        // Fixed addresses are this host's answer, as a lookup's would be: the family fallback reads it.
        if (platform::equal_ignoring_ascii_case(host, url.host()) && !addresses.empty()) {
            net::record_answer(url.host(), addresses);
        }
    }
    request.pinned_addresses =
        net::fixed_address_entries(settings_.connection.fixed_addresses, url.host(), url.port(), avoided);
    // Fixed addresses do not replace the resolver; the request carries both.
    request.resolver = dns_.resolver(url.port());
    request.system_lookups = dns_.system_lookups();
    return request;
}

}  // namespace kzo::engine
