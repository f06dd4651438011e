// The DNS drop-down of the Connection page: the entry shown for the stored keys, and what a choice stores.

#include <gtest/gtest.h>

#include <string>

#include "app/core/view/options.hpp"

namespace kzo::app {
namespace {

// In mode 0 the provider doesn't count: "google" is stored, yet entry 0 shows. In the other modes
// the provider picks the entry, and one that isn't known, such as "gone", shows as entry 6, the
// same as "custom".
TEST(DnsEntry, TheShownEntryFollowsModeAndProvider) {
    struct Case {
        std::uint8_t mode;
        std::string provider;
        std::size_t entry;
    } cases[] = {{0, "google", 0}, {2, "cloudflare", 1}, {3, "nextdns", 5}, {1, "custom", 6}, {3, "gone", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        model::Settings s;
        s.dns_mode = c.mode;
        s.dns_provider = c.provider;
        EXPECT_EQ(dns_entry_of(s), c.entry);
    }
}

// A preset chosen in mode 0 moves to mode 3, as does NextDNS in mode 1; the other choices here
// keep the mode they found.
TEST(DnsEntry, AChoiceStoresItsKeysAndOpensTheServersWindow) {
    struct Case {
        std::string name;
        std::uint8_t mode_before;
        std::size_t entry;
        std::uint8_t mode;
        std::string provider;
        bool opens;
    } cases[] = {
        {"the system's DNS keeps the provider", 2, 0, 0, "quad9", false},
        {"a preset from the system's DNS goes over HTTPS", 0, 2, 3, "google", true},
        {"a preset keeps the way chosen", 1, 4, 1, "adguard", true},
        {"NextDNS over plain DNS goes over HTTPS", 1, 5, 3, "nextdns", true},
        {"another DNS", 2, 6, 2, "custom", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Settings s;
        s.dns_mode = c.mode_before;
        // None of the choices below stores this provider, so finding it afterwards proves that
        // entry 0 left it alone.
        s.dns_provider = "quad9";
        EXPECT_EQ(choose_dns_entry(s, c.entry), c.opens);
        EXPECT_EQ(s.dns_mode, c.mode);
        EXPECT_EQ(s.dns_provider, c.provider);
        // The stored keys must lead back to the entry chosen, so both functions have to number the
        // entries alike.
        if (c.entry != 0) {
            EXPECT_EQ(dns_entry_of(s), c.entry);
        }
    }
}

}  // namespace
}  // namespace kzo::app
