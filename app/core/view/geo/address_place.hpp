#pragma once
// Where an address is, as the server line names it: a country of the table, this computer, the local
// network, or unknown. Private, loopback, link-local, multicast and the unspecified addresses are never
// looked up (the table would only say "no country"); an IPv4-mapped IPv6 address is the IPv4 address.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/core/view/geo/geo_database.hpp"

namespace kzo::geo {

enum class PlaceKind : std::uint8_t { Country, ThisComputer, LocalNetwork, Unknown };

struct AddressPlace {
    PlaceKind kind = PlaceKind::Unknown;
    std::size_t country = 0;  // the table's index (1..N) for a country
    std::string code;         // its two letters, "??" when they are no valid text
    bool operator==(const AddressPlace&) const = default;
};

// The place of an address text; a text that is no address is unknown. Without a table (absent, or still
// loading) only the local names are given.
AddressPlace place_of(std::string_view address, const GeoDatabase* table);

}  // namespace kzo::geo
