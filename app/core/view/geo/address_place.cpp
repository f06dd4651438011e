/*
 * Turns an address text into a country, a local name or unknown. place_of parses it as IPv4, then
 * as IPv6, and hands the bytes to v4_place or v6_place. Both ask the table first, unless the
 * address is of a kind that is never looked up, and fall back to the local names when no country
 * comes back.
 */
#include "app/core/view/geo/address_place.hpp"

#include <arpa/inet.h>

#include <array>
#include <optional>

namespace kzo::geo {

namespace {

bool in_v4(std::uint32_t a, std::uint32_t net, int bits) {
    return bits == 0 || (a >> (32 - bits)) == (net >> (32 - bits));
}

bool v4_private(std::uint32_t a) {
    return in_v4(a, 0x0a000000, 8) || in_v4(a, 0xac100000, 12) || in_v4(a, 0xc0a80000, 16) ||
           in_v4(a, 0xa9fe0000, 16);
}

bool v4_not_looked_up(std::uint32_t a) {
    return v4_private(a) || in_v4(a, 0x7f000000, 8) || a == 0 || a == 0xffffffff || in_v4(a, 0xe0000000, 4);
}

// Two bytes that read as text: two ASCII letters or one two-byte UTF-8 character.
bool valid_text(std::string_view two) {
    const auto a = static_cast<unsigned char>(two[0]), b = static_cast<unsigned char>(two[1]);
    if (a < 0x80 && b < 0x80) return true;
    // A lead byte of 0xc0 or 0xc1 is refused because it could only begin an overlong form.
    return a >= 0xc2 && a <= 0xdf && b >= 0x80 && b <= 0xbf;
}

AddressPlace named(PlaceKind kind) {
    AddressPlace place;
    place.kind = kind;
    return place;
}

std::optional<AddressPlace> country_place(const GeoDatabase* table, GeoTable which, std::uint64_t key) {
    if (!table) return std::nullopt;
    const std::uint8_t index = table->lookup(which, key);
    const auto code = table->code(index);
    // An index without a code is no hit, which lets the caller go on to the local names.
    if (!code) return std::nullopt;
    return AddressPlace{PlaceKind::Country, index, valid_text(*code) ? std::string(*code) : "??"};
}

AddressPlace v4_place(std::uint32_t a, const GeoDatabase* table) {
    if (!v4_not_looked_up(a))
        if (auto hit = country_place(table, GeoTable::V4, a)) return *hit;
    if (in_v4(a, 0x7f000000, 8)) return named(PlaceKind::ThisComputer);
    if (v4_private(a)) return named(PlaceKind::LocalNetwork);
    return {};
}

AddressPlace v6_place(const std::array<std::uint8_t, 16>& b, const GeoDatabase* table) {
    bool zero10 = true;
    for (int i = 0; i < 10; ++i) zero10 = zero10 && b[i] == 0;
    // The form ::ffff:a.b.c.d, whose last four bytes are the IPv4 address.
    const bool mapped = zero10 && b[10] == 0xff && b[11] == 0xff;
    if (mapped) {
        const std::uint32_t a =
            std::uint32_t{b[12]} << 24 | std::uint32_t{b[13]} << 16 | std::uint32_t{b[14]} << 8 | b[15];
        if (!v4_not_looked_up(a))
            if (auto hit = country_place(table, GeoTable::V4, a)) return *hit;
        return b[12] == 127 ? named(PlaceKind::ThisComputer) : AddressPlace{};
    }
    bool zero15 = zero10;
    for (int i = 10; i < 15; ++i) zero15 = zero15 && b[i] == 0;
    const bool loopback = zero15 && b[15] == 1, unspecified = zero15 && b[15] == 0;
    // The masks test fe80::/10 and fc00::/7, so febf:: is still link-local and fd00:: is unique
    // local.
    const bool link_local = b[0] == 0xfe && (b[1] & 0xc0) == 0x80, unique_local = (b[0] & 0xfe) == 0xfc;
    if (!loopback && !unspecified && !link_local && !unique_local && b[0] != 0xff) {
        std::uint64_t key = 0;
        // The IPv6 table is asked by the upper 64 bits alone, first byte highest.
        for (int i = 0; i < 8; ++i) key = key << 8 | b[i];
        if (auto hit = country_place(table, GeoTable::V6, key)) return *hit;
    }
    if (loopback) return named(PlaceKind::ThisComputer);
    if (link_local || unique_local) return named(PlaceKind::LocalNetwork);
    return {};
}

}  // namespace

AddressPlace place_of(std::string_view address, const GeoDatabase* table) {
    // inet_pton needs a terminated string, which a string_view doesn't promise.
    const std::string text(address);
    std::array<std::uint8_t, 16> b{};
    if (inet_pton(AF_INET, text.c_str(), b.data()) == 1)
        return v4_place(
            std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3], table);
    if (inet_pton(AF_INET6, text.c_str(), b.data()) == 1) return v6_place(b, table);
    return {};
}

}  // namespace kzo::geo
