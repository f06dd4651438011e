#pragma once
// The computer's network adapters, the user's choice of one of them, and the rule and the connect that
// keep every outgoing connection on that adapter (the connect itself in bound_connect.hpp: the many that
// only hold a binding need not read Asio's sockets and coroutines).

#include <asio/ip/address.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/files/io_error.hpp"

namespace kzo::net {

struct Adapter {
    std::string name;
    std::vector<asio::ip::address_v4> ipv4;
    std::vector<asio::ip::address_v6> ipv6;
    std::vector<asio::ip::address> link_local;  // 169.254.0.0/16 and fe80::/10
    std::uint32_t index = 0;
    bool up = false;  // the interface is administratively up

    bool operator==(const Adapter&) const = default;
};

// No adapter chosen: nothing is bound or checked.
struct NoAdapter {
    bool operator==(const NoAdapter&) const = default;
};

// The chosen adapter is not connected now; every use fails with AdapterError kind Down.
struct NamedAdapter {
    std::string name;
    bool operator==(const NamedAdapter&) const = default;
};

struct BoundAdapter {
    std::string label;  // the name, or "name (address)" when one address was chosen
    std::string name;
    std::uint32_t index = 0;
    std::optional<asio::ip::address_v4> ipv4;
    std::optional<asio::ip::address_v6> ipv6;
    bool keep_loopback = false;  // when set, destinations on this computer are bound too

    bool operator==(const BoundAdapter&) const = default;
};

// Copied into every client and resolver; the bound record is shared and never changed.
struct AdapterBinding {
    std::variant<NoAdapter, NamedAdapter, std::shared_ptr<const BoundAdapter>> kind;

    static AdapterBinding none() { return {}; }
    static AdapterBinding named(std::string name) { return {NamedAdapter{std::move(name)}}; }
    static AdapterBinding bound(BoundAdapter adapter) {
        return {std::make_shared<const BoundAdapter>(std::move(adapter))};
    }

    bool is_none() const { return std::holds_alternative<NoAdapter>(kind); }
    const NamedAdapter* as_named() const { return std::get_if<NamedAdapter>(&kind); }
    // Null unless bound.
    const BoundAdapter* as_bound() const;
    // The adapter's label for texts (the name for a named binding); empty for none.
    std::string label() const;
    // The one family a bound binding uses: IPv4 when it has an IPv4 address, else IPv6, else none.
    std::optional<bool> uses_ipv4() const;

    bool operator==(const AdapterBinding& other) const;
};

enum class AdapterErrorKind { Down, Family, Unbound, NotSupported };

struct AdapterError {
    AdapterErrorKind kind = AdapterErrorKind::Down;
    std::string label;
    std::optional<asio::ip::address> ip;  // Family: the destination
    std::string what;                     // NotSupported: the feature

    static AdapterError down(std::string label) { return {AdapterErrorKind::Down, std::move(label), {}, {}}; }
    static AdapterError family(asio::ip::address ip, std::string label) {
        return {AdapterErrorKind::Family, std::move(label), ip, {}};
    }
    static AdapterError unbound(std::string label) {
        return {AdapterErrorKind::Unbound, std::move(label), {}, {}};
    }
    static AdapterError not_supported(std::string label, std::string what) {
        return {AdapterErrorKind::NotSupported, std::move(label), {}, std::move(what)};
    }

    bool operator==(const AdapterError&) const = default;
};

// The English display text the engine logs; the window shows the translated texts of the failure texts.
std::string to_text(const AdapterError& error);

// The computer's adapters in the system's order; loopback interfaces and loopback or unspecified addresses
// are left out. Empty when the system cannot be asked.
std::vector<Adapter> list_adapters();

// The adapter setting against the adapter list: empty text gives none, an address or a name (ASCII case
// ignored) of an adapter with an address gives bound, anything else named. Never fails.
AdapterBinding resolve_adapter(std::string_view setting, const std::vector<Adapter>& adapters);

// Whether a connection to `destination` may use the binding.
std::expected<void, AdapterError> adapter_binding_for_ip(const AdapterBinding& binding,
                                                         const asio::ip::address& destination);
// The same check for a request's host before any lookup: a host name passes unless the binding is named.
std::expected<void, AdapterError> adapter_binding_for_host(const AdapterBinding& binding,
                                                           std::string_view host);

// True for destinations that are never bound while keep_loopback is off: 127.0.0.0/8 and ::1.
bool is_this_computer(const asio::ip::address& destination);

// What an HTTP client builder applies for a binding: the source address of all its connections and the
// interface its sockets are pinned to (through its socket callback, with pin_socket_to_adapter).
struct ClientBinding {
    std::optional<asio::ip::address> local_address;  // IPv4 when the binding has one, else IPv6
    std::string device;
};

// None when nothing is to be bound (no adapter, or `leave_unbound` for clients that stay on this computer);
// a named binding fails with kind Down.
std::expected<std::optional<ClientBinding>, AdapterError> client_binding(const AdapterBinding& binding,
                                                                         bool leave_unbound);

// Pins an unconnected socket to the binding's interface (SO_BINDTODEVICE). Without the right to, it logs
// once and leaves the source address to steer the route.
platform::IoResult<void> pin_socket_to_adapter(int fd, const ClientBinding& binding);

}  // namespace kzo::net
