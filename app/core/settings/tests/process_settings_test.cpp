/*
 * Checks how stored option values become the ones in use: a zoom percentage is snapped to a fixed
 * step unless a valid override is in force, and regional choices are packed into one 32-bit
 * number. It also checks that a category book is reused while the lists it was built from stay
 * equal.
 */
#include "app/core/view/options.hpp"

#include "app/core/view/categories/category_book.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

TEST(SnapZoom, PicksTheNearestStepAndKeepsTheSmallerOnATie) {
    struct Case {
        std::uint16_t percent;
        float zoom;
    };
    // 105 lies midway between 1.00 and 1.10 and takes the smaller. 112 is nearer 1.10 and 113
    // nearer 1.15, their midpoint being 112.5. Values outside the steps end at 1.00 or 2.00.
    for (Case c :
         {Case{100, 1.00f}, Case{105, 1.00f}, Case{112, 1.10f}, Case{113, 1.15f}, Case{90, 1.00f},
          Case{300, 2.00f}, Case{137, 1.25f}, Case{163, 1.75f}, Case{0, 1.00f}, Case{65535, 2.00f}}) {
        EXPECT_FLOAT_EQ(snap_zoom(c.percent, std::nullopt), c.zoom) << c.percent;
    }
}

TEST(SnapZoom, AnOverrideInForceWinsForEveryInput) {
    auto factor = parse_zoom_override("1.3");
    ASSERT_TRUE(factor);
    EXPECT_FLOAT_EQ(snap_zoom(100, factor), 1.3f);
    EXPECT_FLOAT_EQ(snap_zoom(200, factor), 1.3f);
}

TEST(SnapZoom, OverridesOutsideHalfToFourOrNotNumbersAreIgnored) {
    EXPECT_FALSE(parse_zoom_override("5"));
    EXPECT_FALSE(parse_zoom_override("0.49"));
    EXPECT_FALSE(parse_zoom_override("1.3x"));
    EXPECT_FALSE(parse_zoom_override(""));
    EXPECT_TRUE(parse_zoom_override("0.5"));
    EXPECT_TRUE(parse_zoom_override("4"));
}

TEST(RegionalValue, CustomChoiceIsPackedWithTheWeekdayLimitedToSix) {
    model::Regional r;
    r.custom = true;
    r.clock24 = false;
    r.order = model::DateOrder::Ymd;
    r.week_start = 9;
    // One byte per field, lowest first: custom flag, 24-hour clock, date order, weekday.
    std::uint32_t packed = pack_regional(r);
    EXPECT_EQ(packed & 0xff, 1u);
    EXPECT_EQ((packed >> 8) & 0xff, 0u);
    EXPECT_EQ((packed >> 16) & 0xff, static_cast<std::uint32_t>(model::DateOrder::Ymd));
    EXPECT_EQ(packed >> 24, 6u);
}

TEST(CategorySettings, EqualListsKeepTheBookAndItsGeneration) {
    model::Settings s = model::default_settings();
    s.custom_categories.push_back(model::CustomCategory{7, "Books", "epub mobi", std::nullopt});
    const std::shared_ptr<const CategoryBook> first =
        CategoryBook::of(s, CategoryBook::of(model::default_settings()));
    // Compares pointers: equal lists must return the very same book.
    EXPECT_EQ(CategoryBook::of(s, first), first);
    s.custom_categories.front().types = "epub";
    const std::shared_ptr<const CategoryBook> next = CategoryBook::of(s, first);
    EXPECT_EQ(next->generation(), first->generation() + 1);
    EXPECT_EQ(next->custom(), s.custom_categories);
    EXPECT_EQ(first->custom().front().types, "epub mobi") << "the old book stays as it was";
}

}  // namespace
}  // namespace kzo::app
