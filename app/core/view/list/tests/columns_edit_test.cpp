// The Columns window's working copy: moving rows at the ends, ticks that never hide "File Name", Reset, and
// what OK does to the list view (reset first, an order that is not every column once ignored).

#include "app/core/view/list/columns_edit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace kzo::app {
namespace {

TEST(ColumnsEdit, StartsFromTheViewWithTheFirstRowChosen) {
    ListView view = default_list_view();
    // One column is hidden first, so that a copy made from the defaults instead of the view would
    // fail.
    view.visible[kSizeColumn] = false;
    const ColumnsEdit edit = new_columns_edit(view);
    EXPECT_EQ(edit.order, view.order);
    EXPECT_FALSE(edit.visible[kSizeColumn]);
    EXPECT_EQ(edit.selection, 0u);
    EXPECT_FALSE(edit.reset_pressed);
}

// Covers both ends, moves inside the list, a step other than one, and no chosen row. Row 13 is the
// last of 14. From row 5 a step of 2 does nothing although row 7 exists, so it is the size of the
// step that is refused, not the target.
TEST(ColumnsEdit, MovingStopsAtTheEnds) {
    struct Case {
        std::optional<std::size_t> selection;
        int step;
        std::optional<std::size_t> after;
        bool swapped;
    } cases[] = {
        {0, -1, 0, false},
        {0, +1, 1, true},
        {13, +1, 13, false},
        {13, -1, 12, true},
        {5, -1, 4, true},
        {5, 2, 5, false},
        {std::nullopt, +1, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // 99 stands for "no row chosen" in the trace only.
        SCOPED_TRACE(testing::Message() << c.selection.value_or(99) << " by " << c.step);
        ColumnsEdit edit = new_columns_edit(default_list_view());
        edit.selection = c.selection;
        const std::vector<std::uint32_t> before = edit.order;
        move_selected_column(edit, c.step);
        EXPECT_EQ(edit.selection, c.after);
        EXPECT_EQ(edit.order != before, c.swapped);
        // A move trades the chosen row with its neighbour, and the selection goes along with the
        // moved column. These two checks tell a swap from any other change of the order.
        if (c.swapped) {
            EXPECT_EQ(edit.order[*c.after], before[*c.selection]);
            EXPECT_EQ(edit.order[*c.selection], before[*c.after]);
        }
    }
}

TEST(ColumnsEdit, FileNameNeverHides) {
    ColumnsEdit edit = new_columns_edit(default_list_view());
    // toggle_column_row takes a row of the window, not a column number, so the row is looked up in
    // the present order.
    const auto row_of = [&](std::uint32_t column) {
        return static_cast<std::size_t>(std::ranges::find(edit.order, column) - edit.order.begin());
    };
    EXPECT_FALSE(toggle_column_row(edit, row_of(kFileNameColumn)));
    EXPECT_TRUE(edit.visible[kFileNameColumn]);
    EXPECT_TRUE(toggle_column_row(edit, row_of(kSaveToColumn)));
    EXPECT_FALSE(edit.visible[kSaveToColumn]);
    EXPECT_FALSE(toggle_column_row(edit, 14)) << "past the end";
    ColumnsAnswer answer = columns_answer(edit);
    // The rule is held twice: the window refuses the tick, and applying an answer shows the column
    // again. The call still returns true, and the other hidden column stays hidden.
    answer.visible[kFileNameColumn] = false;  // an answer that tries anyway
    ListView view = default_list_view();
    EXPECT_TRUE(apply_columns_answer(view, answer));
    EXPECT_TRUE(view.visible[kFileNameColumn]);
    EXPECT_FALSE(view.visible[kSaveToColumn]);
}

// A view changed in its order, ticks, widths, status fit, sort and filters, so that a reset which
// misses a layout field, or wrongly clears the sort or a filter, shows up in a comparison.
ListView edited_view() {
    ListView view = default_list_view();
    std::reverse(view.order.begin(), view.order.end());
    view.visible[kPeersColumn] = false;
    view.widths[kSizeColumn] = 300;
    view.status_fits = false;
    view.sort = SortSpec{kSizeColumn, false};
    view.filters[kDescriptionColumn] = ColumnFilter::contains("iso");
    return view;
}

TEST(ColumnsEdit, ResetThenOkRestoresTheLayoutButKeepsSortAndFilters) {
    ListView view = edited_view();
    ColumnsEdit edit = new_columns_edit(view);
    // Moved off the first row so the check after the reset proves that the selection returns to 0.
    edit.selection = 7;
    reset_columns_edit(edit);
    EXPECT_EQ(edit.selection, 0u);
    EXPECT_TRUE(apply_columns_answer(view, columns_answer(edit)));
    const ListView fresh = default_list_view();
    EXPECT_EQ(view.order, fresh.order);
    EXPECT_EQ(view.visible, fresh.visible);
    EXPECT_EQ(view.widths, fresh.widths);
    EXPECT_TRUE(view.status_fits);
    EXPECT_EQ(view.sort, (SortSpec{kSizeColumn, false}));
    EXPECT_EQ(view.filters[kDescriptionColumn], ColumnFilter::contains("iso"));
    // Names the outer columns of the default order outright, since the comparison with a fresh
    // view would also pass if that default changed.
    EXPECT_EQ(view.order.front(), kSourceColumn);
    EXPECT_EQ(view.order.back(), kSaveToColumn);
}

// A false result does not mean an untouched view: a pressed Reset is carried out before the order
// is checked, and only the order and ticks of the answer are dropped.
TEST(ColumnsEdit, AnOrderThatIsNotEveryColumnOnceChangesNothingButTheReset) {
    std::vector<std::uint32_t> all(kColumns);
    std::iota(all.begin(), all.end(), 0u);
    std::vector<std::uint32_t> twice = all;
    // Right length, but column 2 appears twice and column 3 is missing.
    twice[3] = 2;
    std::vector<std::uint32_t> short_one(all.begin(), all.end() - 1);
    std::vector<std::uint32_t> too_far = all;
    // Right length and no duplicate, but with 14 columns the highest number is 13.
    too_far[13] = 14;
    for (const auto& order : {twice, short_one, too_far, std::vector<std::uint32_t>{}}) {
        for (bool reset : {false, true}) {
            SCOPED_TRACE(testing::Message() << order.size() << " columns, reset " << reset);
            ListView view = edited_view();
            ColumnsAnswer answer{order, {}, reset};
            EXPECT_FALSE(apply_columns_answer(view, answer));
            // Comparing whole views also catches ticks taken over from a refused answer, not just
            // a changed order.
            const ListView expected = reset ? [] {
                ListView v = edited_view();
                reset_list_columns(v);
                return v;
            }()
                                            : edited_view();
            EXPECT_EQ(view, expected);
        }
    }
}

}  // namespace
}  // namespace kzo::app
