#pragma once
// The resolver every engine HTTP client gets: fixed addresses, the system's DNS or the chosen servers (their
// resolver built once per client), the adapter filter, an avoided address family per host, and a short
// connection race that puts a reachable address first. Its system look-ups and its build run on a
// LookupRuntime (lookup_runtime.hpp) that it keeps; the caller of a look-up keeps the resolver until the
// look-up ends. Also the process-wide record of recent answers and the family switch that reads it.

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/addresses/tcp_endpoint.hpp"
#include "engine/net/dns/dns_lookup.hpp"
#include "engine/net/dns/ip_family.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::net {

class LookupRuntime;

// Why a query failed: a lookup failure, or the system resolver's own error text passed on unchanged.
struct EngineResolveError {
    std::optional<LookupError> lookup;
    std::string system_error;

    std::string text() const { return lookup ? to_text(*lookup) : system_error; }
};

struct EngineResolverTuning {
    std::chrono::steady_clock::duration race_limit = std::chrono::seconds(3);
    std::chrono::steady_clock::duration race_step = std::chrono::milliseconds(250);
    std::chrono::steady_clock::duration winner_memory = std::chrono::seconds(300);
    const platform::Clock* clock = &platform::default_clock();  // ages the remembered winners
    DnsResolverSettings dns;
};

class EngineResolver {
  public:
    // Copies its inputs and builds nothing yet; starts no thread. A time-out T limits each lookup to 0.9 T.
    EngineResolver(std::shared_ptr<LookupRuntime> lookups, FixedAddresses fixed, std::uint16_t probe_port,
                   DnsChoice choice, ExtraCertificates extra, AdapterBinding binding,
                   std::optional<std::chrono::steady_clock::duration> timeout,
                   EngineResolverTuning tuning = {});
    // The same on a runtime its caller keeps running for as long as the resolver is asked.
    EngineResolver(platform::Runtime& runtime, FixedAddresses fixed, std::uint16_t probe_port,
                   DnsChoice choice, ExtraCertificates extra, AdapterBinding binding,
                   std::optional<std::chrono::steady_clock::duration> timeout,
                   EngineResolverTuning tuning = {});

    // The same resolver (sharing its built servers) with the avoided families replaced; a later pair for the
    // same host wins.
    EngineResolver with_avoided_families(const std::vector<std::pair<std::string, IpFamily>>& families) const;

    // The addresses to try for a host name, first the one to try first, each with port 0.
    asio::awaitable<std::expected<std::vector<TcpEndpoint>, EngineResolveError>> resolve(
        std::string host) const;

    std::optional<std::chrono::steady_clock::duration> timeout() const { return timeout_; }

    struct Shared;

  private:
    // As long as the resolver, which a look-up's caller keeps until it ends; never held by what runs on the
    // runtime's own threads (Shared is).
    std::shared_ptr<LookupRuntime> lookups_;
    std::shared_ptr<Shared> shared_;
    std::map<std::string, IpList> fixed_;
    std::map<std::string, IpFamily> avoided_;
    std::uint16_t probe_port_ = 443;
    std::optional<std::chrono::steady_clock::duration> timeout_;
};

// The latest successful answer for a host (lower-cased), as the lookup gave it.
std::optional<IpList> recorded_answer(std::string_view host);
void record_answer(std::string_view host, IpList addresses);
// Forgets the connection-race winners (tests).
void forget_race_winners();

struct FamilyPick {
    enum class Kind { Stay, Switch, Refused };
    Kind kind = Kind::Stay;
    std::string host;                // Switch: lower case
    IpFamily failed = IpFamily::V4;  // Switch: the family to avoid for the host from now on
    std::string text;                // Refused
};

// After a connection to `address` of `host` was refused: whether the host's other family can be tried
// through the binding. The caller records a Switch's family in its download options.
FamilyPick pick_ip_family(const std::optional<std::pair<std::string, asio::ip::address>>& failed,
                          const AdapterBinding& binding);

// The transport's pinned-address entries ("host:port:address[,address]") for the fixed addresses of a host,
// its name compared ignoring ASCII case; none when the host has none.
// Addresses of the avoided family are left out (a host left alone over that family).
std::vector<std::string> fixed_address_entries(const FixedAddresses& fixed, std::string_view host,
                                               std::uint16_t port,
                                               std::optional<IpFamily> avoided = std::nullopt);

}  // namespace kzo::net
