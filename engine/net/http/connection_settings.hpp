#pragma once
// How a download's connections are made: the one record the download's options, its HTTP client, the
// browser-imitating client and the FTP session all carry, so that handing it on is one assignment. Each
// reader takes the fields it knows: the browser-imitating client leaves the adapter to its caller (its DNS
// resolver alone reads the avoided families), the FTP session the fixed and avoided addresses.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/dns/dns_choice.hpp"
#include "engine/net/dns/ip_family.hpp"
#include "engine/net/dns/server_memory.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "engine/net/proxy/proxy_config.hpp"

namespace kzo::net {

class LookupRuntime;

struct ConnectionSettings {
    ProxyConfig proxy = NoProxy{};
    DnsChoice dns;
    AdapterBinding adapter;
    // A host listed here is reached over the other family only.
    AvoidedFamilies avoided_families;
    FixedAddresses fixed_addresses;
    std::vector<AllowedCert> allowed_certs;  // certificates the user allowed, each for its server
    std::string ca_file;                     // extra trusted certificates (PEM); empty: the system's
    std::chrono::milliseconds connect_timeout{30000};
    std::chrono::milliseconds read_timeout{30000};
    // Links a web page handed over: no connection to this computer or a local network (local_address.hpp).
    bool outside_only = false;
    // Where the chosen DNS servers' look-ups run: the record holder's; none: each client makes its own.
    std::shared_ptr<LookupRuntime> lookups;
};

}  // namespace kzo::net
