/*
 * Lists the network adapters, turns the adapter setting into a binding and opens connections that
 * keep to it. A binding is none (no restriction), bound (an adapter with a usable address was
 * found) or named (one was chosen but can't be used now). The checks refuse a named binding
 * instead of falling back to the default route, so traffic doesn't leave by an adapter that was
 * not chosen. connect_bound checks the destination first, then opens, pins and binds the socket,
 * and connects last.
 */
#include "engine/net/addresses/adapter.hpp"

#include "engine/net/addresses/bound_connect.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

// Folds just A to Z and ignores the locale, so bytes of non-ASCII names must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_unique_local(const asio::ip::address_v6& address) {
    // The mask drops the lowest bit, so a first byte of FC or FD matches.
    return (address.to_bytes()[0] & 0xfe) == 0xfc;
}

bool is_link_local_v4(const asio::ip::address_v4& address) {
    auto bytes = address.to_bytes();
    return bytes[0] == 169 && bytes[1] == 254;
}

bool is_link_local_v6(const asio::ip::address_v6& address) {
    auto bytes = address.to_bytes();
    // The range is fixed by its first ten bits, so the second byte may be anything from 80 to BF.
    return bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

// Gives a refusal by the adapter rules the form of a connect failure, so callers of connect_bound
// handle one error type; the text still names the adapter.
platform::IoError unreachable(const AdapterError& error) {
    return platform::IoError{platform::IoErrorKind::Other, to_text(error), ENETUNREACH};
}

}  // namespace

// The pointer is borrowed: it stays valid while this binding, or another one sharing the adapter,
// holds the shared_ptr.
const BoundAdapter* AdapterBinding::as_bound() const {
    auto* shared = std::get_if<std::shared_ptr<const BoundAdapter>>(&kind);
    return shared ? shared->get() : nullptr;
}

std::string AdapterBinding::label() const {
    if (auto* named = as_named()) return named->name;
    if (auto* bound = as_bound()) return bound->label;
    return {};
}

// An adapter with both addresses counts as IPv4. nullopt means that no adapter is bound or that it
// has no address.
std::optional<bool> AdapterBinding::uses_ipv4() const {
    auto* bound = as_bound();
    if (!bound) return std::nullopt;
    if (bound->ipv4) return true;
    if (bound->ipv6) return false;
    return std::nullopt;
}

// Bound adapters are compared by value, not by pointer, so resolving the same setting twice can
// give equal bindings. The index check comes first because the lines below dereference the other
// side's value.
bool AdapterBinding::operator==(const AdapterBinding& other) const {
    if (kind.index() != other.kind.index()) return false;
    if (auto* named = as_named()) return *named == *other.as_named();
    if (auto* bound = as_bound()) return *bound == *other.as_bound();
    return true;
}

std::string to_text(const AdapterError& error) {
    switch (error.kind) {
        case AdapterErrorKind::Down:
            return "the network adapter " + error.label + " is not connected";
        case AdapterErrorKind::Family:
            return (error.ip ? error.ip->to_string() : std::string("?")) + " can't be reached through " +
                   error.label + ": it has no address of that kind (IPv4 or IPv6)";
        case AdapterErrorKind::Unbound:
            return "a server on this computer sent the download elsewhere, which would not go through " +
                   error.label;
        case AdapterErrorKind::NotSupported:
            return error.what + ", can't go through a chosen network adapter (" + error.label + ") yet";
    }
    // The switch has no default, so the compiler can warn about a kind without a text; this line
    // takes whatever matches no case.
    return {};
}

// The system gives one entry per address, so an adapter with three addresses shows up three times
// and is merged here by name. A failure gives an empty list, with which resolve_adapter finds no
// adapter and returns a named binding.
std::vector<Adapter> list_adapters() {
    std::vector<Adapter> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        std::string name = entry->ifa_name;
        auto found = std::find_if(out.begin(), out.end(), [&](const Adapter& a) { return a.name == name; });
        if (found == out.end()) {
            out.push_back(Adapter{name, {}, {}, {}, if_nametoindex(entry->ifa_name), false});
            // push_back may move the elements, so the iterator has to be taken anew.
            found = out.end() - 1;
        }
        found->up = found->up || (entry->ifa_flags & IFF_UP) != 0;
        // An interface may have no address at all. The check comes after the entry is made, so
        // such an adapter is still listed with its up flag.
        if (!entry->ifa_addr) continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            sockaddr_in in{};
            // The entry holds a generic sockaddr; copying its bytes avoids reading it through a
            // pointer to another type.
            std::memcpy(&in, entry->ifa_addr, sizeof in);
            // The socket structure holds the number in network byte order, while this constructor
            // wants host order.
            asio::ip::address_v4 address(ntohl(in.sin_addr.s_addr));
            if (address.is_loopback() || address.is_unspecified()) continue;
            // Kept apart so that choosing an adapter by its name doesn't pick such an address;
            // resolve_adapter uses one when the setting spells it out.
            if (is_link_local_v4(address))
                found->link_local.emplace_back(address);
            else
                found->ipv4.push_back(address);
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            sockaddr_in6 in6{};
            std::memcpy(&in6, entry->ifa_addr, sizeof in6);
            asio::ip::address_v6::bytes_type bytes{};
            std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
            asio::ip::address_v6 address(bytes);
            if (address.is_loopback() || address.is_unspecified()) continue;
            if (is_link_local_v6(address))
                found->link_local.emplace_back(address);
            else
                found->ipv6.push_back(address);
        }
    }
    freeifaddrs(list);
    return out;
}

// Reads the setting as an IP address first and as an adapter name otherwise. A blank setting gives
// none, but one that matches nothing gives named: the choice stays in force and connections are
// refused until the adapter can be found.
AdapterBinding resolve_adapter(std::string_view setting, const std::vector<Adapter>& adapters) {
    std::string text(platform::trim_unicode_space(setting));
    if (text.empty()) return AdapterBinding::none();
    asio::error_code ec;
    auto address = asio::ip::make_address(text, ec);
    if (!ec) {
        for (const auto& adapter : adapters) {
            bool has = false;
            if (address.is_v4()) has = std::ranges::find(adapter.ipv4, address.to_v4()) != adapter.ipv4.end();
            if (address.is_v6()) has = std::ranges::find(adapter.ipv6, address.to_v6()) != adapter.ipv6.end();
            has = has || std::ranges::find(adapter.link_local, address) != adapter.link_local.end();
            if (!has) continue;
            BoundAdapter bound{
                adapter.name + " (" + address.to_string() + ")", adapter.name, adapter.index, {}, {}, false};
            // Just the address that was asked for is set, even if the adapter also has one of the
            // other family. Destinations of that other family are then refused.
            if (address.is_v4())
                bound.ipv4 = address.to_v4();
            else
                bound.ipv6 = address.to_v6();
            return AdapterBinding::bound(std::move(bound));
        }
        return AdapterBinding::named(text);
    }
    for (const auto& adapter : adapters) {
        if (!equal_ignoring_ascii_case(adapter.name, text)) continue;
        // Link-local addresses don't count here. An adapter with nothing else is treated as not
        // connected, and leaving the loop leads to the named binding below.
        if (adapter.ipv4.empty() && adapter.ipv6.empty()) break;
        BoundAdapter bound{adapter.name, adapter.name, adapter.index, {}, {}, false};
        if (!adapter.ipv4.empty()) bound.ipv4 = adapter.ipv4.front();
        // Unique local addresses are not routed on the Internet, so another address is preferred
        // and the first one in the list serves when there is none.
        auto global = std::ranges::find_if(adapter.ipv6, [](const auto& a) { return !is_unique_local(a); });
        if (global != adapter.ipv6.end())
            bound.ipv6 = *global;
        else if (!adapter.ipv6.empty())
            bound.ipv6 = adapter.ipv6.front();
        return AdapterBinding::bound(std::move(bound));
    }
    return AdapterBinding::named(text);
}

// For IPv4 the whole block with a first byte of 127 counts. An IPv4 address wrapped in an IPv6 one
// is unwrapped first, since the IPv6 loopback test knows just its own single address.
bool is_this_computer(const asio::ip::address& destination) {
    if (destination.is_v4()) return destination.to_v4().to_bytes()[0] == 127;
    auto v6 = destination.to_v6();
    if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_bytes()[0] == 127;
    return v6.is_loopback();
}

// Decides whether a destination may be reached under the binding, without touching a socket.
// as_bound() can be dereferenced below because none and named have both returned by then.
std::expected<void, AdapterError> adapter_binding_for_ip(const AdapterBinding& binding,
                                                         const asio::ip::address& destination) {
    if (binding.is_none()) return {};
    if (auto* named = binding.as_named()) return std::unexpected(AdapterError::down(named->name));
    const BoundAdapter& bound = *binding.as_bound();
    // Traffic within this computer doesn't pass through an adapter, so it is let through unless
    // keep_loopback holds it to the binding.
    if (is_this_computer(destination) && !bound.keep_loopback) return {};
    auto ipv4 = binding.uses_ipv4();
    if (ipv4 && *ipv4 == destination.is_v4()) return {};
    // With just an IPv4 address bound, an IPv6 destination ends here, with a text that names the
    // adapter instead of a bare connect failure.
    return std::unexpected(AdapterError::family(destination, bound.label));
}

std::expected<void, AdapterError> adapter_binding_for_host(const AdapterBinding& binding,
                                                           std::string_view host) {
    std::string_view bare = host;
    // An IPv6 literal stands in brackets in an address, and make_address does not accept them.
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    asio::error_code ec;
    auto address = asio::ip::make_address(std::string(bare), ec);
    if (!ec) return adapter_binding_for_ip(binding, address);
    // The family of a host name isn't known before the lookup, so just a missing adapter is
    // refused at this point. connect_bound checks the address that was found.
    if (auto* named = binding.as_named()) return std::unexpected(AdapterError::down(named->name));
    return {};
}

// Success with an empty optional means the client should bind nothing, while the error means the
// chosen adapter is not there. The named check comes before leave_unbound is looked at, so that
// flag does not get past a missing adapter.
std::expected<std::optional<ClientBinding>, AdapterError> client_binding(const AdapterBinding& binding,
                                                                         bool leave_unbound) {
    if (auto* named = binding.as_named()) return std::unexpected(AdapterError::down(named->name));
    const BoundAdapter* bound = binding.as_bound();
    if (!bound || leave_unbound) return std::optional<ClientBinding>();
    ClientBinding out{std::nullopt, bound->name};
    // The result has room for one local address, so IPv4 is taken when both are set.
    if (bound->ipv4)
        out.local_address = asio::ip::address(*bound->ipv4);
    else if (bound->ipv6)
        out.local_address = asio::ip::address(*bound->ipv6);
    return std::optional<ClientBinding>(std::move(out));
}

// Ties the socket to one interface in the kernel, where a source address alone would leave the
// choice to the routing table. An empty device name means there is nothing to pin and counts as
// success.
platform::IoResult<void> pin_socket_to_adapter(int fd, const ClientBinding& binding) {
    if (binding.device.empty()) return {};
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, binding.device.c_str(),
                   static_cast<socklen_t>(binding.device.size())) == 0)
        return {};
    // Saved at once, as later calls may overwrite errno.
    int code = errno;
    // Without CAP_NET_RAW the interface cannot be pinned; the source address still steers the route on most
    // set-ups, so go on with that alone rather than refusing every connection.
    if (code != EPERM) return std::unexpected(platform::IoError::from_errno(code));
    // Process-wide: the missing capability is the process's, told once.
    static std::atomic<bool> warned{false};
    // exchange returns the old value, so when several connections fail together just one of them
    // logs.
    if (!warned.exchange(true))
        log::warn("net", "cannot pin connections to " + binding.device +
                             " without the right to; binding the source address only");
    return {};
}

// Both arguments are taken by value because the coroutine outlives the call that starts it;
// references could dangle after a suspension.
asio::awaitable<platform::IoResult<asio::ip::tcp::socket>> connect_bound(
    AdapterBinding binding, asio::ip::tcp::endpoint destination) {
    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::socket socket(executor);
    // Runs before a socket is opened, so a refused destination gets no packet.
    if (auto allowed = adapter_binding_for_ip(binding, destination.address()); !allowed)
        co_return std::unexpected(unreachable(allowed.error()));
    const BoundAdapter* bound = binding.as_bound();
    // The same loopback exception as in adapter_binding_for_ip. The two must agree, or a local
    // connection let through there would be bound to the adapter's address here.
    bool bind = bound && (bound->keep_loopback || !is_this_computer(destination.address()));
    asio::error_code ec;
    socket.open(destination.protocol(), ec);
    if (ec) co_return std::unexpected(platform::IoError::from_errno(ec.value()));
    if (bind) {
        std::optional<asio::ip::address> local;
        // The socket was opened for the destination's family, and bind fails with an address of
        // the other one.
        if (destination.address().is_v4() && bound->ipv4) local = asio::ip::address(*bound->ipv4);
        if (destination.address().is_v6() && bound->ipv6) local = asio::ip::address(*bound->ipv6);
        if (!local)
            co_return std::unexpected(
                platform::IoError{platform::IoErrorKind::Other, "no address of that family", ENETUNREACH});
        if (auto pinned = pin_socket_to_adapter(socket.native_handle(), ClientBinding{local, bound->name});
            !pinned)
            co_return std::unexpected(pinned.error());
        // Port 0 lets the system pick a free one. Pinning and binding both have to come before the
        // connect, which settles the route and the source address.
        socket.bind(asio::ip::tcp::endpoint(*local, 0), ec);
        if (ec) co_return std::unexpected(platform::IoError::from_errno(ec.value()));
    }
    // redirect_error puts a failure into ec instead of throwing. On each early return the socket
    // is destroyed, which closes it.
    co_await socket.async_connect(destination, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(platform::IoError::from_errno(ec.value()));
    co_return std::move(socket);
}

}  // namespace kzo::net
