#pragma once
// Why the DNS fields are refused: worded in English for the log, in the interface language only where the
// DNS window shows it.

#include <string>

#include "engine/net/dns/dns_choice.hpp"

namespace kzo::engine {

enum class DnsRefusalKind { NotOffered, BadNextDnsId, NotAnAddress, NoServer, NoCertificateName, NotHttps };

struct DnsRefusal {
    DnsRefusalKind kind = DnsRefusalKind::NoServer;
    std::string text;                      // the service's name (NotOffered), the piece that is no address
    net::DnsWay way = net::DnsWay::Plain;  // the way the service is not offered as (NotOffered)

    bool operator==(const DnsRefusal&) const = default;
};

// "NextDNS isn't offered as plain DNS.", whatever the interface language.
std::string dns_refusal_log_text(const DnsRefusal& refusal);
// The same in the interface language.
std::string dns_refusal_text(const DnsRefusal& refusal);

}  // namespace kzo::engine
