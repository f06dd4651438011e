/*
 * Checks that ids built from typed parts stay distinct, that their zero and text forms are fixed,
 * and that float coordinates are turned into 32-bit integers without overflow.
 */
#include "ui/core/id.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace kzo::ui {
namespace {

TEST(Id, PartsAreTypedSoConcatenationsDiffer) {
    // Both pairs join to the same text "abc", so the borders between the parts must enter the
    // hash.
    EXPECT_NE(Id::of("ab", "c"), Id::of("a", "bc"));
    EXPECT_NE(Id::of("1"), Id::of(1));
    EXPECT_NE(Id::of(1), Id::of(-1));
    EXPECT_NE(Id::of(std::uint32_t{7}), Id::of(std::int32_t{7})) << "signed and unsigned are told apart";
    EXPECT_EQ(Id::of(std::string("x"), 3), Id::of("x", 3));
}

TEST(Id, ChildIdsDependOnTheParent) {
    const Id a = Id::from("a"), b = Id::from("b");
    EXPECT_NE(a.with("k"), b.with("k"));
    EXPECT_NE(a.with(1), a.with(2));
    // with() is a shorthand for hashing the parent as the first part.
    EXPECT_EQ(a.with("k"), Id::of(a, "k"));
}

TEST(Id, WidgetIdsFromNearbyCoordinatesDoNotCollide) {
    std::set<std::uint64_t> seen;
    const Id vp = Id::from("vp");
    for (int x = 0; x < 64; ++x) {
        for (int y = 0; y < 64; ++y) seen.insert(Id::of(vp, "button", x, y).v);
    }
    // A set drops duplicates, so 4096 entries mean that no two ids were equal.
    EXPECT_EQ(seen.size(), 64u * 64u);
}

TEST(Id, NonZeroAndShortForm) {
    // Zero becomes 1 and other values pass through, so Id{0} and Id{1} end up the same.
    EXPECT_EQ(Id{0}.non_zero(), Id{1});
    EXPECT_EQ(Id{42}.non_zero(), Id{42});
    EXPECT_EQ(Id{0x2a}.short_form(), "000000000000002a");
    EXPECT_EQ(Id{0xffffffffffffffffULL}.short_form(), "ffffffffffffffff");
}

// Fractions are cut towards zero, out-of-range values stop at the limits and NaN gives 0.
TEST(Id, SaturatingCoordinates) {
    struct Case {
        float in;
        std::int32_t out;
    };
    const Case cases[] = {
        {10.9f, 10},
        {-3.5f, -3},
        {3e9f, std::numeric_limits<std::int32_t>::max()},
        {-3e9f, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(sat_i32(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kzo::ui
