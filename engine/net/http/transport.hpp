#pragma once
// HTTP exchanges over libcurl's multi interface, driven by the runtime's event loop: no thread per
// connection, the body streamed in chunks with back-pressure, redirects left to the caller (a 3xx comes back
// as an answer), content decoding and the user's allowed certificates. Every failure is the transport's own
// (engine/net/transport_error.hpp).
//
// A Transport and its exchanges belong to one executor: use them from tasks of that executor only (one
// strand when the runtime has several threads), and drop them before the executor's io_context ends.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/dns/dns_engine_resolver.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/proxy/proxy_address.hpp"
#include "engine/net/transport_error.hpp"

namespace kzo::net {

enum class HttpVersion { Http1, Http2 };

// Which address family the connection may use: after a refusal over one family a download keeps to the other.
enum class IpChoice { Any, V4, V6 };
struct TlsProfile;

struct TransportRequest {
    std::string method = "GET";
    std::string address;
    // The address as logs show it, when it carries a secret in its query; empty: `address`.
    std::string log_address;
    HeaderPairs headers;
    std::optional<std::string> body;
    HttpVersion version = HttpVersion::Http2;  // HTTP/2 when the server offers it over TLS, else HTTP/1.1
    bool decode_content = true;                // asks for and decodes gzip, deflate, br and zstd
    std::chrono::milliseconds connect_timeout{30000};
    // The exchange fails when no byte arrives for this long (0: never).
    std::chrono::milliseconds stall_timeout{60000};
    // Body bytes held before the first read, when less than a reader that falls behind may leave (0: as
    // many): many short answers opened at a time each hold only this while their readers come.
    std::size_t held_before_reading = 0;
    // Body bytes held for a reader without a sink before the socket is left unread (0:
    // kExchangeBufferBytes): a reader that writes each piece elsewhere while the next arrives wants them
    // large, as every pause costs libcurl a copy and every piece a wake-up.
    std::size_t held_bytes = 0;
    // libcurl's socket reads, in bytes (0: 64 KiB). Every connection holds one such buffer, and a paused
    // body as much again.
    std::size_t receive_bytes = 0;
    // A proxy address in libcurl's form ("http://host:port", "socks5h://host:port"), empty for direct.
    std::string proxy;
    // Certificates the user allowed although they do not verify, each for its own host, port and problem.
    std::vector<AllowedCert> allowed_certificates;
    // Extra trusted certificates in PEM (tests, private authorities); empty: the system's store.
    std::string ca_file;
    // Addresses to use instead of looking the host up, in libcurl's "host:port:address[,address]" form.
    std::vector<std::string> pinned_addresses;
    // Looks up the host names the exchange connects to (the address's when direct, a proxy's) before it
    // starts, their answers pinned as above; none: libcurl asks the system's resolver.
    std::shared_ptr<const EngineResolver> resolver;
    // Without a resolver: where the system is asked again when libcurl can't look the address's host up,
    // so the failure carries the system's own words; none: libcurl's.
    std::shared_ptr<LookupRuntime> system_lookups;
    IpChoice ip_family = IpChoice::Any;
    // The adapter every connection of the exchange goes out through (its source address, and pinned to its
    // interface where the process may); none: the system's route.
    std::optional<ClientBinding> binding;
    // The TLS settings of an imitated browser; none: libcurl's and OpenSSL's own.
    std::shared_ptr<const TlsProfile> tls_profile;
    // Only outside addresses: a connection to this computer or a local network is refused (links a web page
    // handed over). Behind a proxy the host is also looked up here, as the proxy connects for us.
    bool outside_only = false;
};

struct TransportOptions {
    // Several exchanges may share one HTTP/2 connection. Off for a download's ranged connections: separate
    // TCP connections are what beats a per-connection speed cap.
    bool multiplex = true;
};

struct TransportAnswer {
    std::uint16_t status = 0;
    HeaderPairs headers;  // of the last answer (not of 1xx ones)
    HttpVersion version = HttpVersion::Http1;
    std::optional<std::uint64_t> content_length;  // as the server announced it (before decoding)
    // How long opening the connection took, its DNS look-up left out; none when an open connection was
    // reused, so that only real connects count towards the server's fastest time.
    std::optional<std::chrono::steady_clock::duration> connect_time;
    // The address the connection went to (the proxy's when the exchange went through one); none when unknown.
    std::optional<asio::ip::address> peer;
};

class Transport;

// One request's answer; read the body chunk by chunk. Dropping it ends the exchange.
class Exchange {
  public:
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    const TransportAnswer& answer() const;
    // The next piece of the (decoded) body; an empty text at its end.
    asio::awaitable<std::expected<std::string, TransportError>> read();
    // Hands a piece's storage back once it has been used, so the next pieces need no new memory.
    void give_back(std::string piece);
    // Every remaining byte, failing when there are more than `limit`.
    asio::awaitable<std::expected<std::string, TransportError>> read_all(std::size_t limit);
    // Bytes already read that the next read gives again, before the rest of the body: whoever looked into
    // the beginning of an answer hands it on whole.
    void put_back(std::string bytes);
    // Takes body bytes as they arrive while a read waits for them, before any copy: it takes all of them,
    // the first ones or none (returning how many), and reads give the rest. Cleared by an empty one. It
    // gets each slice libcurl hands over.
    using Sink = std::function<std::size_t(std::string_view)>;
    void set_sink(Sink sink);
    // Body bytes that arrived and wait for a read (what the exchange holds in memory for its reader).
    std::size_t held() const;
    // From now on holds at most this for a reader without a sink (as the request's held_bytes).
    void set_held_bytes(std::size_t bytes);

    struct State;

  private:
    friend class Transport;
    explicit Exchange(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class Transport {
  public:
    explicit Transport(asio::any_io_executor executor, TransportOptions options = {});
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Sends the request and completes once the answer's head has arrived.
    asio::awaitable<std::expected<std::unique_ptr<Exchange>, TransportError>> open(TransportRequest request);

    struct Loop;

  private:
    std::shared_ptr<Loop> loop_;
};

// What the HTTP client reports about an exchange that failed while connecting, sending or reading the body.
struct ClientFailure {
    int code = 0;           // libcurl's CURLcode
    std::string message;    // its error buffer, empty when it gave none
    int os_errno = 0;       // the last system error on the connection, 0 for none
    long proxy_status = 0;  // the proxy's answer to the tunnel request, 0 when there was none
    int verify_error = 0;   // the first certificate refusal the verify callback saw (X509_V_OK for none)
    std::optional<CertInfo> cert;                    // the leaf certificate it saw
    std::optional<NetReason> reason = std::nullopt;  // the program's own, in place of the message

    bool operator==(const ClientFailure&) const = default;
};

// The failure an exchange ends with: a proxy's refusal as its status, NoCertificates when the system has no
// trust store, Certificate with the problem the verify callback found, else Http with the client's causes.
TransportError connect_error(const ClientFailure& failure);

// Sends the request through the route the proxy choice gave (proxy_route_for); none goes direct.
void set_proxy_route(TransportRequest& request, const std::optional<ProxyEndpoint>& route);

// Bytes a paused exchange keeps before it stops reading from the socket, unless its request holds another
// amount (with a sink set, less: one piece the sink left, and none while the reader has such a piece).
inline constexpr std::size_t kExchangeBufferBytes = 256 * 1024;

}  // namespace kzo::net
