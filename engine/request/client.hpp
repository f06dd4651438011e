#pragma once
// The HTTP client of one download: one transport (its connections, TLS sessions and DNS cache shared by
// the download's connections, never multiplexed), the settings every request of the download carries and
// the resolver of the user's DNS choice that every request looks its host up with.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/dns/dns_engine_resolver.hpp"
#include "engine/net/dns/server_memory.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/client_dns.hpp"
#include "engine/net/http/connection_settings.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/net/proxy/proxy_config.hpp"

namespace kzo::engine {

struct ClientSettings {
    net::ConnectionSettings connection;
    // The client was left unbound because it talks to this computer: an address elsewhere must not go
    // out past the adapter, so it fails with Unbound.
    bool leave_unbound = false;
    // Body bytes each connection holds for its writer, and its socket reads (0: the transport's own).
    std::size_t held_bytes = 0;
    std::size_t receive_bytes = 0;
};

class DownloadClient {
  public:
    DownloadClient(asio::any_io_executor executor, ClientSettings settings, net::SharedServerInfo server);

    net::Transport& transport() { return transport_; }
    // Opens an exchange on the download's transport; a new connection's connect time goes into the
    // download's server facts. Fails with the transport's own failure, which widens to a download's.
    asio::awaitable<std::expected<std::unique_ptr<net::Exchange>, net::TransportError>> open(
        net::TransportRequest request);
    const net::SharedServerInfo& server() const { return server_; }
    // What each connection opened from now on holds (ClientSettings' two fields).
    void set_holding(std::size_t held_bytes, std::size_t receive_bytes) {
        settings_.held_bytes = held_bytes;
        settings_.receive_bytes = receive_bytes;
    }
    // The request for an address with the download's proxy route, certificates, time limits, fixed
    // addresses and DNS choice; the body is sent as it is (never decoded), since byte ranges count the bytes
    // as sent. The adapter binding is checked for the host here, so every hop of a resolution passes it.
    std::expected<net::TransportRequest, engine::DownloadFailure> request_for(const net::Url& url) const;

    // Where a 403's host and IP address are noted while a send has opened the slot; none outside of it.
    void set_answering_slot(std::shared_ptr<net::AnsweringServerSlot> slot) {
        answering_slot_ = std::move(slot);
    }
    const std::shared_ptr<net::AnsweringServerSlot>& answering_slot() const { return answering_slot_; }

  private:
    ClientSettings settings_;
    net::ClientDns dns_;
    net::SharedServerInfo server_;
    net::Transport transport_;
    std::shared_ptr<net::AnsweringServerSlot> answering_slot_;
};

}  // namespace kzo::engine
