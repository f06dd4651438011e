#pragma once
// The browser-imitating client: requests that look, on the wire, as much like a named browser's as libcurl
// and OpenSSL allow. The browser's TLS settings (versions, cipher suites and groups in its order, signature
// algorithms, ALPN h2 and http/1.1, OCSP stapling request), its navigation headers in its order and with its
// values, client hints that agree with the User-Agent, and a connection pool of its own per connection
// group so that requests running side by side never share a connection. Redirects are the caller's.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/dns/dns_engine_resolver.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "engine/net/http/client_dns.hpp"
#include "engine/net/http/connection_settings.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/http/tls_profile.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/net/http/user_agent.hpp"
#include "engine/net/proxy/proxy_config.hpp"
#include "engine/net/transport_error.hpp"

namespace kzo::net {

// The browser a User-Agent names; Chrome when it names none it knows.
BrowserKind browser_kind_of_agent(std::string_view user_agent);

// One header of a browser's navigation request. A slot is sent only with the caller's value.
struct BrowserHeader {
    std::string name;
    std::string value;
    bool slot = false;
};

struct BrowserProfile {
    BrowserKind kind = BrowserKind::Chrome;
    std::string user_agent;
    std::vector<BrowserHeader> headers;  // in the browser's order, Host (always first) left out
    std::shared_ptr<const TlsProfile> tls;
};

// The profile of that browser family for the User-Agent (its major version and platform feed the client
// hints of Chromium browsers).
BrowserProfile browser_profile(BrowserKind kind, std::string user_agent);

// A request's headers in the browser's order: each profile header with the caller's value when the caller
// gives one (names compared ignoring case), User-Agent always the profile's, Accept-Encoding "identity"
// when asked for, Sec-Fetch-Site from the Referer, then the caller's other headers in their order.
HeaderPairs browser_request_headers(const BrowserProfile& profile, const Url& address,
                                    const HeaderPairs& caller, bool identity);

// Marks of the connection groups in use (0 free, 1 taken); the list only grows.
struct ConnectionSlots {
    std::mutex mutex;
    std::vector<std::uint8_t> marks;
};

// A taken group; dropping it frees the group's mark.
class ConnectionSlot {
  public:
    ConnectionSlot() = default;
    ConnectionSlot(std::shared_ptr<ConnectionSlots> slots, std::size_t index)
        : slots_(std::move(slots)), index_(index) {}
    ConnectionSlot(ConnectionSlot&& other) noexcept { *this = std::move(other); }
    ConnectionSlot& operator=(ConnectionSlot&& other) noexcept;
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    ~ConnectionSlot() { release(); }

    std::size_t index() const { return index_; }
    void release();

  private:
    std::shared_ptr<ConnectionSlots> slots_;
    std::size_t index_ = 0;
};

// The lowest free group, or a new one when all are taken.
ConnectionSlot take_connection_slot(const std::shared_ptr<ConnectionSlots>& slots);

// Its proxy, certificates, fixed addresses, time limits and DNS choice (whose resolver also leaves out the
// avoided families); the adapter is the caller's (BrowserLikeClient).
struct BrowserClientSettings {
    ConnectionSettings connection;
};

// The client itself. Use it from tasks of its executor only, like a Transport.
class BrowserImitatingClient {
  public:
    BrowserImitatingClient(asio::any_io_executor executor, BrowserProfile profile,
                           BrowserClientSettings settings);

    const BrowserProfile& profile() const { return profile_; }
    // Sends one GET on the group's own connections, its headers arranged as the browser sends them; a
    // login inside the address goes as Basic authorisation. A 3xx comes back as the answer.
    asio::awaitable<std::expected<std::unique_ptr<Exchange>, TransportError>> get(const Url& address,
                                                                                  HeaderPairs headers,
                                                                                  std::size_t group,
                                                                                  bool identity);
    // The transport request get() sends (for checks without a server).
    std::expected<TransportRequest, TransportError> request_for(const Url& address,
                                                                const HeaderPairs& headers,
                                                                bool identity) const;

  private:
    asio::any_io_executor executor_;
    BrowserProfile profile_;
    BrowserClientSettings settings_;
    ClientDns dns_;                                  // every group's requests look their hosts up through it
    std::vector<std::unique_ptr<Transport>> pools_;  // one per connection group, made on first use
};

// What every browser-like request of one download shares.
struct BrowserLikeClient {
    AdapterBinding binding;
    std::string user_agent;  // sensitive: never logged
    std::shared_ptr<BrowserImitatingClient> client;
    std::shared_ptr<ConnectionSlots> slots = std::make_shared<ConnectionSlots>();
    std::shared_ptr<CookieJar> cookie_jar;
    // An adapter is chosen but the download began on this computer without a typed proxy or script: the
    // connections are not bound, so no hop may leave this computer.
    bool local_start = false;
};

// A failure of the client as a connection failure with a short cause free of addresses; refusals of
// certificates, the adapter and cancellation pass unchanged.
TransportError client_failure_error(const TransportError& failure);
// A connection failure known only by its text (FTP, part files).
TransportError tls_failure_error(NetKind kind, std::string_view message);

}  // namespace kzo::net
