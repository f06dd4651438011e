#include "model/column_layout.hpp"

#include <gtest/gtest.h>

#include "json/codec.hpp"

namespace kzo {
namespace {

using model::Layout;

Layout saved(std::vector<std::uint32_t> order) {
    Layout l;
    l.order = std::move(order);
    l.widths.assign(model::kDefaultColumnWidths.begin(), model::kDefaultColumnWidths.end());
    l.visible.assign(model::kColumnCount, true);
    l.status_fits = false;
    return l;
}

TEST(ColumnLayout, OlderOrdersGetTheNewColumnsInPlace) {
    // The first twelve columns of an older list: Upload speed follows Transfer rate, Save To goes last.
    Layout old = saved({9, 0, 1, 2, 3, 4, 5, 10, 11, 6, 8, 7});
    EXPECT_EQ(model::apply_saved_layout(old).order,
              (std::vector<std::uint32_t>{9, 0, 1, 2, 3, 4, 5, 12, 10, 11, 6, 8, 7, 13}));
    // Without Peers, Share ratio and Upload speed: Upload speed lands right after Transfer rate, ahead of
    // Peers.
    Layout older = saved({9, 0, 1, 2, 3, 4, 5, 6, 8, 7, 13});
    EXPECT_EQ(model::apply_saved_layout(older).order,
              (std::vector<std::uint32_t>{9, 0, 1, 2, 3, 4, 5, 12, 10, 11, 6, 8, 7, 13}));
}

TEST(ColumnLayout, AnOrderThatIsNotEveryColumnOnceDropsTheWholeLayout) {
    for (auto order : {std::vector<std::uint32_t>{9, 0, 1, 2, 3, 4, 5, 12, 10, 11, 6, 8, 7, 13, 14},
                       std::vector<std::uint32_t>{9, 0, 0, 1, 2, 3, 4, 5, 12, 10, 11, 6, 8, 7, 13}}) {
        Layout l = saved(order);
        l.widths[0] = 300;
        l.sort = std::pair<std::uint32_t, bool>{3, false};
        EXPECT_EQ(model::apply_saved_layout(l), model::default_layout());
    }
    EXPECT_EQ(model::apply_saved_layout(std::nullopt), model::default_layout());
}

TEST(ColumnLayout, WidthsShownFlagsSortAndStatusFits) {
    Layout l = saved(model::default_layout().order);
    l.widths = {3, 20, 75};
    l.visible = {false, false};
    l.sort = std::pair<std::uint32_t, bool>{20, true};
    l.status_fits.reset();
    Layout out = model::apply_saved_layout(l);
    EXPECT_EQ(out.widths[0], 16.0f);
    EXPECT_EQ(out.widths[13], 220.0f);
    EXPECT_TRUE(out.visible[0]) << "File Name is always shown";
    EXPECT_FALSE(out.visible[1]);
    EXPECT_FALSE(out.sort);

    struct Case {
        std::optional<bool> fits;
        float status_width;
        bool fits_after;
        float width_after;
    };
    for (Case c : {Case{std::nullopt, 65, true, 148}, Case{std::nullopt, 200, false, 200},
                   Case{false, 65, false, 65}}) {
        Layout s = saved(model::default_layout().order);
        s.status_fits = c.fits;
        s.widths[model::kStatusColumn] = c.status_width;
        s.sort = std::pair<std::uint32_t, bool>{3, false};
        Layout r = model::apply_saved_layout(s);
        EXPECT_EQ(r.status_fits, c.fits_after);
        EXPECT_EQ(r.widths[model::kStatusColumn], c.width_after);
        EXPECT_EQ(r.sort, (std::pair<std::uint32_t, bool>{3, false}));
    }
}

TEST(ColumnLayout, ReadingRules) {
    EXPECT_FALSE(json::read_text<Layout>(R"({"order":[0],"widths":[1]})"));
    EXPECT_FALSE(json::read_text<Layout>(R"({"order":[-1],"widths":[],"visible":[]})"));
    EXPECT_FALSE(json::read_text<Layout>(R"({"order":[0],"widths":["a"],"visible":[]})"));
    auto arr = json::read_text<Layout>(R"([[0],[150.5],[true],[3,false]])");
    ASSERT_TRUE(arr) << arr.error().text();
    EXPECT_EQ(arr->widths[0], 150.5f);
    EXPECT_FALSE(arr->status_fits);
    EXPECT_EQ(*json::write_text(model::default_layout()),
              R"({"order":[9,0,1,2,3,4,5,12,10,11,6,8,7,13],"widths":[150.0,20.0,75.0,148.0,75.0,95.0,65.0,)"
              R"(200.0,145.0,62.0,64.0,92.0,100.0,220.0],"visible":[true,true,true,true,true,true,true,true,)"
              R"(true,true,true,true,true,true],"sort":null,"status_fits":true})");
}

}  // namespace
}  // namespace kzo
