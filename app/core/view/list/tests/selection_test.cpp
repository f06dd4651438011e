/*
 * Drives list_selection one action at a time and checks the selected ids, the focus and the anchor
 * afterwards. Actions name rows by index while the state keeps ids, so each call is also given the
 * ids shown at that moment. Steps within a test build on each other, because the anchor and the
 * rubber band's base come from earlier calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/core/view/list/selection.hpp"

namespace kzo::app {
namespace {

using Ids = std::vector<std::uint64_t>;
// Row r holds id (r + 1) * 10, so Single{2} means id 30.
const Ids kShown = {10, 20, 30, 40, 50, 60};

TEST(Selection, ShiftClickSelectsFromTheAnchorThatStays) {
    Selection s;
    list_selection(s, select::Single{2}, kShown);
    list_selection(s, select::Range{5, false}, kShown);
    EXPECT_EQ(s.selected, (Ids{30, 40, 50, 60}));
    EXPECT_EQ(s.focus, 60u);
    EXPECT_EQ(s.anchor, 30u);
    // The range is measured from anchor 30 again, not from the last focus 60: rows 1 to 2 give 20
    // and 30, in list order though the click went upwards.
    list_selection(s, select::Range{1, false}, kShown);
    EXPECT_EQ(s.selected, (Ids{20, 30}));
    EXPECT_EQ(s.anchor, 30u);
    EXPECT_EQ(s.focus, 20u);
}

TEST(Selection, RangeWithoutAVisibleAnchorTakesTheClickedRowAndKeepsTheOldAnchor) {
    Selection s;
    list_selection(s, select::Single{2}, kShown);  // anchor 30
    // Id 30 is gone, so row 2 now holds 40 and there is no row to measure the range from.
    const Ids after_removal = {10, 20, 40, 50};
    list_selection(s, select::Range{2, false}, after_removal);
    EXPECT_EQ(s.selected, (Ids{40}));
    EXPECT_EQ(s.anchor, 30u);
    EXPECT_EQ(s.focus, 40u);

    Selection fresh;
    list_selection(fresh, select::Range{1, false}, kShown);
    EXPECT_EQ(fresh.selected, (Ids{20}));
    EXPECT_EQ(fresh.anchor, 20u);
}

TEST(Selection, KeepingRangeAddsWithoutDuplicates) {
    Selection s;
    list_selection(s, select::Single{4}, kShown);
    list_selection(s, select::Toggle{1}, kShown);  // anchor moves to 20
    // The range covers 20, 30 and 40. As 20 is already selected, only 30 and 40 are appended, and
    // the earlier order 50, 20 stays.
    list_selection(s, select::Range{3, true}, kShown);
    EXPECT_EQ(s.selected, (Ids{50, 20, 30, 40}));
    list_selection(s, select::Range{5, true}, kShown);
    EXPECT_EQ(s.selected, (Ids{50, 20, 30, 40, 60}));
}

TEST(Selection, ToggleTakesASelectedRowOutAndStillFocusesIt) {
    Selection s;
    list_selection(s, select::Single{0}, kShown);
    list_selection(s, select::Toggle{3}, kShown);
    EXPECT_EQ(s.selected, (Ids{10, 40}));
    list_selection(s, select::Toggle{0}, kShown);
    EXPECT_EQ(s.selected, (Ids{40}));
    EXPECT_EQ(s.focus, 10u);
    EXPECT_EQ(s.anchor, 10u);
}

TEST(Selection, KeptByIdThroughResorting) {
    Selection s;
    list_selection(s, select::Single{1}, kShown);        // 20
    list_selection(s, select::Range{3, false}, kShown);  // 20, 30, 40
    const Ids resorted = {60, 40, 50, 30, 20, 10};
    // The anchor is found again at its new row.
    list_selection(s, select::Range{0, false}, resorted);
    // Anchor 20 now sits at row 4, so a click on row 0 takes rows 0 to 4 in the new order.
    EXPECT_EQ(s.selected, (Ids{60, 40, 50, 30, 20}));
    list_selection(s, select::Focus{5}, resorted);
    EXPECT_EQ(s.focus, 10u);
    EXPECT_EQ(s.selected, (Ids{60, 40, 50, 30, 20}));
}

TEST(Selection, RubberBandRebuildsFromItsBaseEachMove) {
    Selection s;
    list_selection(s, select::Single{0}, kShown);
    // The first move with the keep flag sets the base, here {10}. Later moves add their rows to
    // that base and not to the last result, which is how 40 can drop out again.
    list_selection(s, select::Marquee{{2, 3}, true}, kShown);
    EXPECT_EQ(s.selected, (Ids{10, 30, 40}));
    EXPECT_EQ(s.focus, 40u);
    EXPECT_EQ(s.anchor, 40u);
    list_selection(s, select::Marquee{{2}, true}, kShown);  // moved back off row 3
    EXPECT_EQ(s.selected, (Ids{10, 30}));
    list_selection(s, select::Marquee{{2, 9}, true}, kShown);  // rows past the end are passed over
    EXPECT_EQ(s.selected, (Ids{10, 30}));
    // Ending the band drops the base, so the next band starts from the selection of its own time.
    list_selection(s, select::MarqueeEnd{}, kShown);
    EXPECT_FALSE(s.marquee_base);
    list_selection(s, select::Marquee{{5}, false}, kShown);
    EXPECT_EQ(s.selected, (Ids{60}));
    list_selection(s, select::Marquee{{}, false}, kShown);
    EXPECT_TRUE(s.selected.empty());
    EXPECT_EQ(s.focus, 60u);  // an empty band leaves focus and anchor
}

TEST(Selection, AllAndClear) {
    Selection s;
    list_selection(s, select::Single{2}, kShown);
    list_selection(s, select::All{}, kShown);
    EXPECT_EQ(s.selected, kShown);
    EXPECT_EQ(s.focus, 30u);
    // Focus 30 is not among these rows, so the focus goes to the first one, 50, while the anchor
    // keeps its id.
    list_selection(s, select::All{}, Ids{50, 60});
    EXPECT_EQ(s.focus, 50u);
    EXPECT_EQ(s.anchor, 30u);
    list_selection(s, select::Clear{}, kShown);
    EXPECT_TRUE(s.selected.empty());
    EXPECT_EQ(s.focus, 50u);
    list_selection(s, select::All{}, Ids{});
    EXPECT_TRUE(s.selected.empty());
    EXPECT_EQ(s.focus, std::nullopt);
}

TEST(Selection, RowsBeyondTheListChangeNothing) {
    Selection s;
    list_selection(s, select::Single{1}, kShown);
    list_selection(s, select::Toggle{3}, kShown);
    const Selection before = s;
    // Six rows are shown, so index 6 is the first one past the end.
    const SelectAction beyond[] = {select::Single{6}, select::Toggle{6}, select::Range{7, true},
                                   select::Range{6, false}, select::Focus{100}};
    for (const auto& action : beyond) {
        list_selection(s, action, kShown);
        EXPECT_EQ(s, before);
    }
    list_selection(s, select::Single{0}, Ids{});
    EXPECT_EQ(s, before);
}

}  // namespace
}  // namespace kzo::app
