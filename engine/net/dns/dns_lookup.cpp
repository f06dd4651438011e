/*
 * Turns a host name into addresses, through the system's resolver or through DNS servers the user
 * chose, and keeps to the adapter binding on the way. A normal query enters at dns_for_host, which
 * settles literals and unusable bindings first, then goes either to system_lookup or to
 * build_resolver followed by ask_resolver, and last through keep_reachable. test_dns_choice takes
 * the same middle steps with a clock around them. Nothing is cached or shared between calls: each
 * builds its own resolver, and the runtime passed by reference must outlive the awaited work.
 * Failures travel as values, carrying the server that was asked and the reason.
 */
#include "engine/net/dns/dns_lookup.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <asio/ip/tcp.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/runtime/runtime.hpp"

namespace kzo::net {

namespace {

// Doubles as the test for "is this a literal or a name": anything that does not parse as IPv4 or
// IPv6 gives nullopt, with no look-up made. Brackets make the parse fail, so callers cut them
// first.
std::optional<asio::ip::address> read_ip(std::string_view text) {
    asio::error_code ec;
    auto address = asio::ip::make_address(std::string(text), ec);
    if (ec) return std::nullopt;
    return address;
}

// Cuts at most one bracket from each end, each end on its own. The result is a view into the
// argument, so it lives no longer than the caller's text.
std::string_view strip_brackets(std::string_view host) {
    if (!host.empty() && host.front() == '[') host.remove_prefix(1);
    if (!host.empty() && host.back() == ']') host.remove_suffix(1);
    return host;
}

// The host can come back empty (an address with nothing between the slashes), which the caller has
// to check. The path of a successful read always starts with '/'.
struct DohAddress {
    std::string host;  // brackets cut
    std::uint16_t port = 443;
    std::string path;
};

// The parts of a DNS-over-HTTPS address we need; the error is the reason only.
std::expected<DohAddress, DnsProblem> read_doh_address(std::string_view url, bool& not_https) {
    // The scheme is compared with "https" only at the very end, so a malformed address reports its
    // malformation first, and not_https becomes true only for one that is otherwise well formed.
    not_https = false;
    std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0)
        return std::unexpected(DnsProblem::of(DnsProblemKind::NoScheme));
    std::string_view scheme = url.substr(0, scheme_end);
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::unexpected(DnsProblem::of(DnsProblemKind::BadScheme));
    std::string_view rest = url.substr(scheme_end + 3);
    // The first of these three ends the authority, so an '@' or ':' further on in a path or query
    // is never taken for user details or a port.
    std::size_t path_start = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, path_start);
    std::string_view path =
        path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
    // A fragment is not part of a request. If it was all there was, the path is now empty and
    // becomes "/" below.
    if (auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    // Drops user details up to the last '@', before the bracket and port checks, which expect the
    // authority to begin with the host.
    if (authority.find('@') != std::string_view::npos) authority = authority.substr(authority.rfind('@') + 1);
    DohAddress out;
    std::string_view host = authority;
    std::string_view port_text;
    // An IPv6 literal holds colons of its own, so the port is looked for only after the closing
    // bracket. "[::1]:8443" gives host "[::1]" and port text "8443"; anything but a colon right
    // after the bracket is a bad port.
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::unexpected(DnsProblem::of(DnsProblemKind::UnclosedBracket));
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::unexpected(DnsProblem::of(DnsProblemKind::BadPort));
            port_text = after.substr(1);
        }
        // Brackets are for IPv6 alone: a name or an IPv4 literal inside them is refused.
        if (!read_ip(strip_brackets(host)) || !read_ip(strip_brackets(host))->is_v6())
            return std::unexpected(DnsProblem::of(DnsProblemKind::BadIpv6));
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port_text = authority.substr(colon + 1);
    }
    // An empty port text, from no colon or from a colon with nothing after it, leaves the default
    // 443.
    if (!port_text.empty()) {
        unsigned port = 0;
        for (char c : port_text) {
            // Testing the value before multiplying keeps it from overflowing however many digits
            // follow. "700000" stops here at its sixth digit, when port is already 70000; "70000"
            // runs out of digits first and is caught by the check after the loop.
            if (c < '0' || c > '9' || port > 65535)
                return std::unexpected(DnsProblem::of(DnsProblemKind::BadPort));
            port = port * 10 + static_cast<unsigned>(c - '0');
        }
        if (port > 65535) return std::unexpected(DnsProblem::of(DnsProblemKind::BadPort));
        out.port = static_cast<std::uint16_t>(port);
    }
    std::string lowered(scheme);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered != "https") {
        not_https = true;
        return std::unexpected(DnsProblem::of(DnsProblemKind::NotHttps));
    }
    out.host = std::string(strip_brackets(host));
    out.path = path.empty() ? std::string("/") : std::string(path);
    // A query straight after the host needs a path in front of it: "?a=b" becomes "/?a=b".
    if (out.path.front() == '?') out.path.insert(out.path.begin(), '/');
    return out;
}

// For look-ups where the system itself was the chosen server, so the failure bears its name. Where
// the system only helps a chosen server, the callers build the error with that server's name
// instead.
LookupError system_failure(std::string host, std::string words) {
    return LookupError::failed(DnsName::system(), std::move(host), DnsProblem::said(std::move(words)));
}

// Stable, so the user's order holds within each family: v6-a, v4-a, v6-b, v4-b becomes v4-a, v4-b,
// v6-a, v6-b.
void ipv4_first(std::vector<asio::ip::tcp::endpoint>& servers) {
    std::stable_partition(servers.begin(), servers.end(), [](const auto& s) { return s.address().is_v4(); });
}

}  // namespace

asio::awaitable<std::expected<IpList, std::string>> system_lookup(platform::Runtime& runtime,
                                                                  std::string host, std::uint16_t port) {
    // getaddrinfo holds its thread until it has an answer, so the call is packed up for
    // runtime.blocking. The closure owns the host and refers to nothing in the coroutine.
    auto work = [host = std::move(host), port]() -> std::expected<IpList, std::string> {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type, getaddrinfo may list the same address once for each type, and the
        // result would hold duplicates.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::string service = std::to_string(port);
        int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        // A name the system says is none is its failure, told in its words, as any other.
        if (code != 0) {
            // EAI_SYSTEM means the real reason is in errno, which must be read before another call
            // can change it. The other codes have their own text.
            if (code == EAI_SYSTEM) return std::unexpected(platform::os_error_text(errno));
            return std::unexpected(std::string(gai_strerror(code)));
        }
        IpList out;
        for (addrinfo* entry = found; entry; entry = entry->ai_next) {
            if (entry->ai_family == AF_INET) {
                sockaddr_in in{};
                std::memcpy(&in, entry->ai_addr, sizeof in);
                // address_v4 takes its number in host order while the socket structure holds
                // network order, hence ntohl. The IPv6 bytes below stay in network order, as
                // address_v6 expects them.
                out.emplace_back(asio::ip::address_v4(ntohl(in.sin_addr.s_addr)));
            } else if (entry->ai_family == AF_INET6) {
                sockaddr_in6 in6{};
                std::memcpy(&in6, entry->ai_addr, sizeof in6);
                asio::ip::address_v6::bytes_type bytes{};
                std::memcpy(bytes.data(), &in6.sin6_addr, 16);
                // The scope id is kept because a link-local address cannot be connected to without
                // knowing its interface.
                out.emplace_back(asio::ip::address_v6(bytes, in6.sin6_scope_id));
            }
        }
        ::freeaddrinfo(found);
        return out;
    };
    co_return co_await runtime.blocking(std::move(work));
}

asio::awaitable<std::expected<std::shared_ptr<const DnsResolver>, LookupError>> build_resolver(
    platform::Runtime& runtime, DnsChoice choice, ExtraCertificates extra, AdapterBinding binding,
    DnsResolverSettings settings) {
    // Refers into choice, a by-value parameter that lives in the coroutine frame, so it stays
    // valid across the co_await below. Moving choice away would break the error paths.
    const DnsName& server = choice.name;
    std::vector<NameServer> servers;
    if (choice.is_system())
        co_return std::unexpected(LookupError::setup(server, DnsProblem::of(DnsProblemKind::SystemNotAsked)));
    // Holds binding by reference, and the error paths read it too, so binding may be moved only in
    // the final co_return.
    auto accepted = [&](const asio::ip::address& address) {
        return adapter_binding_for_ip(binding, address).has_value();
    };
    if (auto* plain = std::get_if<PlainDns>(&choice.kind)) {
        auto list = plain->servers;
        std::erase_if(list, [&](const auto& s) { return !accepted(s.address()); });
        ipv4_first(list);
        for (const auto& s : list) servers.push_back(NameServer{NameServerWay::Tcp, s, {}, {}});
    } else if (auto* tls = std::get_if<TlsDns>(&choice.kind)) {
        auto list = tls->servers;
        std::erase_if(list, [&](const auto& s) { return !accepted(s.address()); });
        ipv4_first(list);
        for (const auto& s : list) servers.push_back(NameServer{NameServerWay::Tls, s, tls->tls_name, {}});
    } else if (auto* https = std::get_if<HttpsDns>(&choice.kind)) {
        bool not_https = false;
        auto address = read_doh_address(https->url, not_https);
        if (!address) co_return std::unexpected(LookupError::setup(server, address.error().at(https->url)));
        if (address->host.empty())
            co_return std::unexpected(
                LookupError::setup(server, DnsProblem::of(DnsProblemKind::NoServer).at(https->url)));
        // Three sources in order: a literal host needs no look-up, given bootstrap addresses come
        // next, and only without either is the system asked for the server's own name.
        IpList ips;
        if (auto literal = read_ip(address->host)) {
            ips.push_back(*literal);
        } else if (!https->bootstrap.empty()) {
            ips = https->bootstrap;
        } else {
            auto lookup = system_lookup(runtime, address->host, address->port);
            auto found = co_await std::move(lookup);
            if (!found)
                co_return std::unexpected(
                    LookupError::failed(server, address->host, DnsProblem::said(found.error())));
            ips = std::move(*found);
        }
        std::vector<asio::ip::tcp::endpoint> list;
        for (const auto& ip : ips)
            if (accepted(ip)) list.emplace_back(ip, address->port);
        ipv4_first(list);
        // The connection goes to the address, while the host name goes along in the field that
        // holds tls_name for a TLS server.
        for (const auto& s : list)
            servers.push_back(NameServer{NameServerWay::Https, s, address->host, address->path});
    }
    // Reached when no server was listed or the binding accepted none of them. The binding's state
    // picks the reason: an adapter known only by name counts as down, no binding means no server
    // was given, and otherwise the servers cannot be reached through it.
    if (servers.empty()) {
        if (auto* named = binding.as_named())
            co_return std::unexpected(LookupError::from_adapter(AdapterError::down(named->name)));
        if (binding.is_none())
            co_return std::unexpected(
                LookupError::setup(server, DnsProblem::of(DnsProblemKind::NoServerGiven)));
        co_return std::unexpected(
            LookupError::setup(server, DnsProblem::unreachable_through(binding.label())));
    }
    // Made for plain TCP servers as well, so a failure with the extra certificates fails every
    // kind of choice.
    auto tls = make_dns_tls_context(extra);
    if (!tls) co_return std::unexpected(LookupError::setup(server, tls.error()));
    co_return std::make_shared<const DnsResolver>(std::move(servers), std::move(*tls), std::move(binding),
                                                  std::move(settings));
}

asio::awaitable<std::expected<IpList, LookupError>> ask_resolver(platform::Runtime& runtime,
                                                                 std::shared_ptr<const DnsResolver> resolver,
                                                                 DnsChoice choice, std::string host,
                                                                 std::uint16_t port) {
    // The resolver parameter keeps the object alive in this frame until the look-up ends. The port
    // plays no part here; only the system fallback uses it.
    auto ask = resolver->lookup(host);
    auto answer = co_await std::move(ask);
    if (answer) co_return std::move(*answer);
    // "No such name" is an answer, not a breakdown, so it is final even with fallback allowed.
    // Only other problems go on to the system.
    if (answer.error().no_records) co_return std::unexpected(LookupError::no_such_name(choice.name, host));
    if (!choice.fallback)
        co_return std::unexpected(LookupError::failed(choice.name, host, answer.error().problem));
    auto lookup = system_lookup(runtime, host, port);
    auto system = co_await std::move(lookup);
    // With both ways failed, the error names the chosen server but gives the system's words.
    if (!system)
        co_return std::unexpected(LookupError::failed(choice.name, host, DnsProblem::said(system.error())));
    co_return std::move(*system);
}

std::expected<IpList, LookupError> keep_reachable(IpList addresses, const AdapterBinding& binding) {
    // An empty list is returned as it is, which also makes front() below sound. Only a bound
    // adapter filters.
    if (!binding.as_bound() || addresses.empty()) return addresses;
    IpList kept;
    for (const auto& address : addresses)
        if (adapter_binding_for_ip(binding, address)) kept.push_back(address);
    // Nothing was kept, so the first address was certainly refused and its error exists to be
    // passed on. If even one address passes, the refused ones are dropped silently and the order
    // of the rest is kept.
    if (kept.empty())
        return std::unexpected(
            LookupError::from_adapter(adapter_binding_for_ip(binding, addresses.front()).error()));
    return kept;
}

asio::awaitable<std::expected<IpList, LookupError>> dns_for_host(platform::Runtime& runtime, DnsChoice choice,
                                                                 std::string host, std::uint16_t port,
                                                                 ExtraCertificates extra,
                                                                 AdapterBinding binding,
                                                                 DnsResolverSettings settings) {
    // A literal, bracketed or not, never reaches a DNS server, but must still be allowed by the
    // binding.
    if (auto literal = read_ip(strip_brackets(host))) {
        if (auto allowed = adapter_binding_for_ip(binding, *literal); !allowed)
            co_return std::unexpected(LookupError::from_adapter(allowed.error()));
        co_return IpList{*literal};
    }
    // An adapter known only by name fails here, before any query is sent.
    if (auto* named = binding.as_named())
        co_return std::unexpected(LookupError::from_adapter(AdapterError::down(named->name)));
    // Local names go to the system even when servers were chosen.
    if (!choice.is_system() && !is_local_name(host)) {
        // choice and binding are copied here because both are needed again below: choice for
        // asking and its errors, binding for filtering the answer.
        auto build = build_resolver(runtime, choice, std::move(extra), binding, std::move(settings));
        auto resolver = co_await std::move(build);
        if (!resolver) co_return std::unexpected(std::move(resolver.error()));
        auto ask = ask_resolver(runtime, std::move(*resolver), std::move(choice), host, port);
        auto answer = co_await std::move(ask);
        if (!answer) co_return answer;
        co_return keep_reachable(std::move(*answer), binding);
    }
    auto lookup = system_lookup(runtime, host, port);
    auto system = co_await std::move(lookup);
    if (!system) co_return std::unexpected(system_failure(host, system.error()));
    co_return keep_reachable(std::move(*system), binding);
}

asio::awaitable<std::expected<TimedAnswer, LookupError>> test_dns_choice(platform::Runtime& runtime,
                                                                         DnsChoice choice, std::string host,
                                                                         ExtraCertificates extra,
                                                                         AdapterBinding binding,
                                                                         DnsResolverSettings settings) {
    // With fallback left on, a broken server could pass the test on the strength of the system's
    // answer.
    choice.fallback = false;
    auto start = std::chrono::steady_clock::now();
    if (choice.is_system()) {
        auto lookup = system_lookup(runtime, host, 443);
        auto system = co_await std::move(lookup);
        if (!system) co_return std::unexpected(system_failure(host, system.error()));
        co_return TimedAnswer{std::chrono::steady_clock::now() - start, std::move(*system)};
    }
    // The clock is already running, so the time covers building the resolver, including any
    // look-up of the server's own name, as well as the query. The binding filters the servers
    // only; the answer comes back unfiltered, unlike in dns_for_host.
    auto build = build_resolver(runtime, choice, std::move(extra), std::move(binding), std::move(settings));
    auto resolver = co_await std::move(build);
    if (!resolver) co_return std::unexpected(std::move(resolver.error()));
    auto ask = ask_resolver(runtime, std::move(*resolver), std::move(choice), host, 443);
    auto answer = co_await std::move(ask);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return TimedAnswer{std::chrono::steady_clock::now() - start, std::move(*answer)};
}

}  // namespace kzo::net
