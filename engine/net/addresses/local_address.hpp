#pragma once
// Whether an address is this computer or a local, private or special network. Links that a web page hands
// over (Click'n'Load) may only reach outside addresses, so that no page can make the program fetch from this
// computer or its network.

#include <array>
#include <string_view>

#include <asio/ip/address.hpp>

namespace kzo::net {

bool is_local_ipv4(const std::array<unsigned char, 4>& bytes);
// IPv4-mapped and -compatible, NAT64 and 6to4 addresses are judged by the IPv4 address they carry.
bool is_local_ipv6(const std::array<unsigned char, 16>& bytes);
bool is_local_address(const asio::ip::address& address);
// The host of a parsed address ("name", "1.2.3.4" or "[v6]"): a local address, a name of one label, or a
// name under one of the suffixes that only local networks use.
bool is_local_network_host(std::string_view host);
// An address in its text form ("1.2.3.4", "::1" or "[::1]"); false for anything that is no address.
bool is_local_address_text(std::string_view text);

// Why a connection of an outside-only download was not made.
inline constexpr std::string_view kLocalAddressRefused =
    "the address is on this computer or its local network";

}  // namespace kzo::net
