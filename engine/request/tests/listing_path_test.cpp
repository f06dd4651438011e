// Listed names and paths become names below the chosen folder, never outside it.

#include "engine/request/listing_path.hpp"

#include <gtest/gtest.h>

namespace kzo::engine {
namespace {

// A name that could lead out is refused, not cleaned, and escapes are seen through even when
// doubled: "%252e%252e" decodes to "%2e%2e" and then to "..". A percent sign that starts no escape
// stays, as in "100%.txt". Harmless oddities are repaired instead: the Windows device name CON
// gets a prefix, a trailing dot and space go, and a tab becomes an underscore.
TEST(SafeListingName, NamesThatLeadOutAreRefusedAndTheRestMadeSafe) {
    struct Case {
        const char* name;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"report.pdf", "report.pdf"}, {"..", std::nullopt},
        {".", std::nullopt},          {" .. ", std::nullopt},
        {"", std::nullopt},           {"a/b", std::nullopt},
        {"/etc", std::nullopt},       {"a\\b", std::nullopt},
        {"..\\up", std::nullopt},     {"%2e%2e", std::nullopt},
        {"%2E%2e", std::nullopt},     {"%252e%252e", std::nullopt},
        {"a%2fb", std::nullopt},      {"a%5Cb", std::nullopt},
        {"100%.txt", "100%.txt"},     {"CON", "_CON"},
        {"name. ", "name"},           {"tab\there", "tab_here"},
        {"...", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_listing_name(c.name), c.want) << c.name;
}

// The result is all pieces or nothing. A leading, doubled or trailing slash makes an empty piece,
// which refuses the whole path just as ".." does.
TEST(SafeListingPath, EveryPieceMustBeSafe) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(safe_listing_path("a/b/c.bin"), (Pieces{"a", "b", "c.bin"}));
    EXPECT_EQ(safe_listing_path("c.bin"), (Pieces{"c.bin"}));
    EXPECT_EQ(safe_listing_path("a/../c.bin"), std::nullopt);
    EXPECT_EQ(safe_listing_path("/c.bin"), std::nullopt);
    EXPECT_EQ(safe_listing_path("a//c.bin"), std::nullopt);
    EXPECT_EQ(safe_listing_path("a/"), std::nullopt);
    EXPECT_EQ(safe_listing_path("a\\..\\c"), std::nullopt);
    EXPECT_EQ(safe_listing_path("%2e%2e/c"), std::nullopt);
}

}  // namespace
}  // namespace kzo::engine
