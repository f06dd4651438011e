#pragma once
// The DNS of one HTTP client: with chosen DNS servers, one EngineResolver built on the client's first
// request (its probe port that request's) and kept for the client's life, so every request and every hop of
// the client looks its host names up through the user's choice; none with the system's DNS, which libcurl
// asks itself (and the system again, for its words, when that fails). What needs threads of its own (the
// system's resolver for a fall-back, the resolver's build) runs on the settings' LookupRuntime, else on one
// the client makes and ends with it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/net/dns/dns_engine_resolver.hpp"
#include "engine/net/dns/dns_lookup.hpp"
#include "engine/net/http/connection_settings.hpp"

namespace kzo::net {

class ClientDns {
  public:
    explicit ClientDns(const ConnectionSettings& settings);
    ClientDns(const ClientDns&) = delete;
    ClientDns& operator=(const ClientDns&) = delete;

    // The client's resolver, made on the first call with `probe_port`; none for the system's DNS.
    std::shared_ptr<const EngineResolver> resolver(std::uint16_t probe_port) const;
    // Where the system is asked for its words on a host libcurl couldn't look up; none with chosen servers.
    std::shared_ptr<LookupRuntime> system_lookups() const;

  private:
    ConnectionSettings settings_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const EngineResolver> resolver_;
    mutable std::shared_ptr<LookupRuntime> own_lookups_;
};

// The certificates of a PEM file in DER form, for the chosen servers' TLS check; none when it can't be read.
ExtraCertificates pem_file_certificates(const std::string& path);

}  // namespace kzo::net
