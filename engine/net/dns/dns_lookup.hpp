#pragma once
// Looking a host up the way the user's DNS choice says: the system's resolver on the blocking pool, or a
// resolver over the chosen servers (built once, asked many times), with the optional fall-back to the
// system and the adapter filter.

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/dns/dns_choice.hpp"
#include "engine/net/dns/dns_transport.hpp"
#include "engine/net/dns/ip_family.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::net {

// The caller's additional trusted roots in DER form (the download's allowed certificates).
using ExtraCertificates = std::vector<std::vector<std::uint8_t>>;

// The system's resolver for (host, port) on the runtime's blocking pool; the addresses in its order, or the
// system's error text. An empty answer is an empty list.
asio::awaitable<std::expected<IpList, std::string>> system_lookup(platform::Runtime& runtime,
                                                                  std::string host, std::uint16_t port);

// A resolver over the choice's servers that the binding can reach (IPv4 first). A DNS-over-HTTPS server
// named by host and given without bootstrap addresses is looked up with the system first.
asio::awaitable<std::expected<std::shared_ptr<const DnsResolver>, LookupError>> build_resolver(
    platform::Runtime& runtime, DnsChoice choice, ExtraCertificates extra, AdapterBinding binding,
    DnsResolverSettings settings = {});

// Asks a built resolver. "No such name" never falls back; other failures ask the system when the choice
// says so.
asio::awaitable<std::expected<IpList, LookupError>> ask_resolver(platform::Runtime& runtime,
                                                                 std::shared_ptr<const DnsResolver> resolver,
                                                                 DnsChoice choice, std::string host,
                                                                 std::uint16_t port);

// The addresses a bound adapter can reach, in order; fails when a non-empty list loses every address.
std::expected<IpList, LookupError> keep_reachable(IpList addresses, const AdapterBinding& binding);

// The whole lookup for one host (FTP servers, SOCKS proxy hosts): IP literals, the adapter, local names and
// a fresh resolver per call. No time limit of its own.
asio::awaitable<std::expected<IpList, LookupError>> dns_for_host(platform::Runtime& runtime, DnsChoice choice,
                                                                 std::string host, std::uint16_t port,
                                                                 ExtraCertificates extra,
                                                                 AdapterBinding binding,
                                                                 DnsResolverSettings settings = {});

struct TimedAnswer {
    std::chrono::steady_clock::duration elapsed{};
    IpList addresses;
};

// The options dialog's test: never falls back, no adapter filter, no local-name rule.
asio::awaitable<std::expected<TimedAnswer, LookupError>> test_dns_choice(platform::Runtime& runtime,
                                                                         DnsChoice choice, std::string host,
                                                                         ExtraCertificates extra,
                                                                         AdapterBinding binding,
                                                                         DnsResolverSettings settings = {});

}  // namespace kzo::net
