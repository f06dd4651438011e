#pragma once
// Asking chosen DNS servers: DNS over TCP, over TLS and over HTTPS (RFC 8484 POST), every connection bound
// to the chosen adapter through connect_bound. There is no UDP path at all.
//
// DNS over HTTPS is our own HTTP/1.1 exchange over OpenSSL (asio::ssl) rather than libcurl: one request and
// answer of known small size needs none of libcurl's machinery, and it keeps queries as plain coroutines on
// the runtime with no thread per query and no extra dependency. The TLS context is only named here: the
// name lookups of every download include this header, and asio's TLS headers bring OpenSSL's whole API.

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/addresses/dns_problem.hpp"
#include "engine/net/addresses/tcp_endpoint.hpp"
#include "platform/files/io_error.hpp"

namespace asio::ssl {
class context;
}  // namespace asio::ssl

namespace kzo::net {

enum class NameServerWay { Tcp, Tls, Https };

struct NameServer {
    NameServerWay way = NameServerWay::Tcp;
    TcpEndpoint endpoint;
    std::string tls_name;  // Tls and Https: the name the certificate must show (also the Host header)
    std::string path;      // Https: the query path
};

// Our own trust for DNS over TLS and HTTPS: the system's roots plus the caller's extra DER certificates.
// Fails with the TLS library's words.
std::expected<std::shared_ptr<asio::ssl::context>, DnsProblem> make_dns_tls_context(
    const std::vector<std::vector<std::uint8_t>>& extra_certificates);

// The hosts file read as name -> addresses (names in lower case); a missing file reads as empty.
std::vector<std::pair<std::string, std::vector<asio::ip::address>>> read_hosts_file(const std::string& path);

struct DnsResolverSettings {
    std::chrono::steady_clock::duration query_timeout = std::chrono::seconds(4);
    std::string hosts_file = "/etc/hosts";
};

// A ready resolver over a fixed list of name servers; shareable between concurrent lookups.
class DnsResolver {
  public:
    DnsResolver(std::vector<NameServer> servers, std::shared_ptr<asio::ssl::context> tls,
                AdapterBinding binding, DnsResolverSettings settings = {});

    struct Failure {
        bool no_records = false;  // the servers said the name has no addresses (or does not exist)
        DnsProblem problem;       // when there are records to be had
    };

    // A and AAAA asked together of each server in order until one answers; the hosts file first.
    asio::awaitable<std::expected<std::vector<asio::ip::address>, Failure>> lookup(std::string host) const;

    const std::vector<NameServer>& servers() const { return servers_; }

  private:
    std::vector<NameServer> servers_;
    std::shared_ptr<asio::ssl::context> tls_;
    AdapterBinding binding_;
    DnsResolverSettings settings_;
    std::vector<std::pair<std::string, std::vector<asio::ip::address>>> hosts_;
};

// What the resolver gets whenever something asks for a UDP socket.
platform::IoError refuse_udp_socket();

}  // namespace kzo::net
