#pragma once
// Why a host name gave no address, as the look-up found it: the name of the DNS it asked and the reason
// (`DnsProblem`), both typed and worded only when the failure is logged in English or shown in the interface
// language, and the host. Below both the DNS client (engine/net/dns) and the transport's failure records
// (engine/net/failure.hpp), which carry it whole. A plain value.

#include <optional>
#include <string>
#include <utility>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/addresses/dns_problem.hpp"

namespace kzo::net {

// How chosen DNS servers are asked (never over UDP).
enum class DnsWay { Plain, Tls, Https };

// What a DNS choice names: the system's resolver, the servers the user typed, or a provider's (its own
// name, "NextDNS"), with the way its servers are asked.
struct DnsName {
    enum class Kind { System, Own, Provider };
    Kind kind = Kind::System;
    std::string provider;       // Provider: its name, the same in every language
    std::optional<DnsWay> way;  // none for the system's DNS (and a provider named without one)

    static DnsName system() { return {}; }
    static DnsName own(DnsWay way) { return {Kind::Own, {}, way}; }
    static DnsName named(std::string provider, std::optional<DnsWay> way = std::nullopt) {
        return {Kind::Provider, std::move(provider), way};
    }

    bool operator==(const DnsName&) const = default;
};

// "the system's DNS", "your DNS (plain DNS)", "NextDNS (DNS over TLS)": in English for the log, and in the
// interface language where it is shown.
std::string to_text(const DnsName& name);
std::string dns_name_user_text(const DnsName& name);

enum class LookupErrorKind { NoSuchName, Failed, Setup, Adapter };

struct LookupError {
    LookupErrorKind kind = LookupErrorKind::Failed;
    DnsName server;
    std::string name;
    DnsProblem reason;                    // kinds Failed and Setup
    std::optional<AdapterError> adapter;  // kind Adapter

    static LookupError no_such_name(DnsName server, std::string name) {
        return {LookupErrorKind::NoSuchName, std::move(server), std::move(name), {}, {}};
    }
    static LookupError failed(DnsName server, std::string name, DnsProblem reason) {
        return {LookupErrorKind::Failed, std::move(server), std::move(name), std::move(reason), {}};
    }
    static LookupError setup(DnsName server, DnsProblem reason) {
        return {LookupErrorKind::Setup, std::move(server), {}, std::move(reason), {}};
    }
    static LookupError from_adapter(AdapterError error) {
        return {LookupErrorKind::Adapter, {}, {}, {}, std::move(error)};
    }

    bool operator==(const LookupError&) const = default;
};

// Whether the failure quotes others' words (the system's, a library's, a server's) holding an address:
// where failures are shown such a cause is left out, as any cause text with an address is. The program's
// own words, the DNS-over-HTTPS address the user chose among them, are always shown.
bool quotes_an_address(const LookupError& error);

// The English display text the engine logs.
std::string to_text(const LookupError& error);
// The same in the interface language, for the window (the DNS test, failure notices). Kind Adapter gives
// the adapter's English text; the transport's failure texts show those through the adapter failure texts.
std::string lookup_error_user_text(const LookupError& error);

}  // namespace kzo::net
