#include "engine/net/addresses/local_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

namespace kzo::net {

bool is_local_ipv4(const std::array<unsigned char, 4>& bytes) {
    auto [a, b, c, d] = bytes;
    (void)d;
    return a == 0 || a == 10 || (a == 100 && (b & 0xc0) == 64) || a == 127 || (a == 169 && b == 254) ||
           (a == 172 && (b & 0xf0) == 16) || (a == 192 && b == 0 && c == 0) || (a == 192 && b == 168) ||
           (a == 198 && (b & 0xfe) == 18) || a >= 224;
}

bool is_local_ipv6(const std::array<unsigned char, 16>& a) {
    auto zero = [&](int from, int to) {
        return std::all_of(a.begin() + from, a.begin() + to, [](unsigned char b) { return b == 0; });
    };
    const bool zero80 = zero(0, 10);
    const bool mapped = zero80 && ((a[10] == 0 && a[11] == 0) || (a[10] == 0xff && a[11] == 0xff));
    const bool nat64 = a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && zero(4, 12);
    if (zero80 && zero(10, 15) && a[15] <= 1) return true;  // :: and ::1
    if (mapped || nat64) return is_local_ipv4({a[12], a[13], a[14], a[15]});
    // 6to4 carries an IPv4 address in bits 16 to 48.
    if (a[0] == 0x20 && a[1] == 0x02) return is_local_ipv4({a[2], a[3], a[4], a[5]});
    // The local-use NAT64 prefix 64:ff9b:1::/48.
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && a[4] == 0x00 && a[5] == 0x01)
        return true;
    if (a[0] == 0xff) return true;                           // multicast
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return true;  // link-local
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) return true;  // site-local, retired but still routed locally
    return (a[0] & 0xfe) == 0xfc;                            // unique local
}

bool is_local_address(const asio::ip::address& address) {
    if (address.is_v4()) return is_local_ipv4(address.to_v4().to_bytes());
    return is_local_ipv6(address.to_v6().to_bytes());
}

bool is_local_network_host(std::string_view host) {
    if (host.starts_with('[') && host.ends_with(']')) {
        std::string inner(host.substr(1, host.size() - 2));
        std::array<unsigned char, 16> bytes{};
        if (inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return true;
        return is_local_ipv6(bytes);
    }
    std::string text(host);
    std::array<unsigned char, 4> v4{};
    if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) return is_local_ipv4(v4);
    std::string_view name = host;
    while (name.ends_with('.')) name.remove_suffix(1);
    if (name.find('.') == std::string_view::npos) return true;
    for (std::string_view suffix : {".localhost", ".local", ".internal", ".lan", ".home.arpa", ".intranet"})
        if (name.ends_with(suffix)) return true;
    return false;
}

bool is_local_address_text(std::string_view text) {
    if (text.starts_with('[') && text.ends_with(']')) text = text.substr(1, text.size() - 2);
    asio::error_code error;
    const auto address = asio::ip::make_address(std::string(text), error);
    return !error && is_local_address(address);
}

}  // namespace kzo::net
