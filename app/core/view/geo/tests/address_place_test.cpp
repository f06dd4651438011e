// Where an address is: countries found in the table (IPv4, IPv6 by its first 64 bits, IPv4-mapped IPv6 as
// IPv4), the local names for loopback and private ranges (which are never looked up, even when the table
// holds them), unknown for the rest, and no country at all without a table.

#include "app/core/view/geo/address_place.hpp"

#include <gtest/gtest.h>

#include "app/core/view/geo/tests/geo_fixtures.hpp"

namespace kzo::geo {
namespace {

// A table that claims every address, private ones too: what is not looked up must not come out German.
constexpr std::string_view kEverywhereV4 =
    "0,134744063,DE\n"
    "134744064,134744319,US\n"
    "134744320,4294967295,DE\n";
constexpr std::string_view kEverywhereV6 =
    "::,2001:4860:ffff:ffff:ffff:ffff:ffff:ffff,FR\n"
    "2001:4861::,ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,DE\n";

TEST(AddressPlace, EachAddressGetsItsPlace) {
    const GeoDatabase db = testing::fixture_table(kEverywhereV4, kEverywhereV6);
    const auto C = PlaceKind::Country, H = PlaceKind::ThisComputer, L = PlaceKind::LocalNetwork,
               U = PlaceKind::Unknown;
    const struct {
        std::string_view address;
        PlaceKind kind;
        std::string_view code;
    } cases[] = {
        {"8.8.8.8", C, "US"},
        {"1.1.1.1", C, "DE"},
        {"127.0.0.1", H, ""},
        {"127.255.0.9", H, ""},
        {"10.0.0.1", L, ""},
        {"172.16.0.1", L, ""},
        {"172.31.255.255", L, ""},
        {"172.32.0.1", C, "DE"},
        {"192.168.1.10", L, ""},
        {"169.254.3.4", L, ""},
        {"0.0.0.0", U, ""},
        {"255.255.255.255", U, ""},
        {"224.0.0.251", U, ""},
        {"239.1.2.3", U, ""},
        {"2001:4860::8888", C, "FR"},
        {"2a00:1450::1", C, "DE"},
        {"::ffff:8.8.8.8", C, "US"},
        {"::ffff:127.0.0.1", H, ""},
        {"::ffff:10.0.0.1", U, ""},  // not looked up, and a mapped private address has no local name
        {"::1", H, ""},
        {"::", U, ""},
        {"fe80::1", L, ""},
        {"fd12:3456::1", L, ""},
        {"fc00::1", L, ""},
        {"ff02::1", U, ""},
        {"not an address", U, ""},
        {"", U, ""},
        {"8.8.8.8 ", U, ""},
    };
    for (const auto& c : cases) {
        const AddressPlace got = place_of(c.address, &db);
        EXPECT_EQ(got.kind, c.kind) << c.address;
        EXPECT_EQ(got.code, c.code) << c.address;
        if (c.kind == C) {
            EXPECT_EQ(db.code(got.country), c.code) << c.address;
        }
    }
}

TEST(AddressPlace, WithoutATableOnlyTheLocalNamesAreGiven) {
    EXPECT_EQ(place_of("8.8.8.8", nullptr).kind, PlaceKind::Unknown);
    EXPECT_EQ(place_of("2001:4860::8888", nullptr).kind, PlaceKind::Unknown);
    EXPECT_EQ(place_of("127.0.0.1", nullptr).kind, PlaceKind::ThisComputer);
    EXPECT_EQ(place_of("192.168.0.2", nullptr).kind, PlaceKind::LocalNetwork);
}

TEST(AddressPlace, AGapInTheTableIsUnknown) {
    const GeoDatabase db = testing::fixture_table("134744064,134744319,US\n", "");
    EXPECT_EQ(place_of("8.8.4.4", &db).kind, PlaceKind::Unknown);
    EXPECT_EQ(place_of("8.8.8.8", &db).code, "US");
}

}  // namespace
}  // namespace kzo::geo
