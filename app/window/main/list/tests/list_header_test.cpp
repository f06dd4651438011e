// The header: sorting, resizing, fitting and moving columns, and the column filters' popup.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/main/list/list_filters.hpp"
#include "app/window/main/list/tests/list_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/number_format.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/ui_text.hpp"

namespace kzo::window {
namespace {

using list_testing::ListFixture;

// Eight points in from the left edge, away from the dividers at the column's ends and the funnel
// on its right.
Vec2 caption_point(const ListFixture& f, std::size_t column) {
    const ColumnSpan s = f.span_of(column);
    return {s.left + 8, f.header_y()};
}

// The point on the line that ends the column, moved sideways by the offset. It is worked out from
// the current widths, so it has to be asked for again after a resize.
Vec2 divider_point(const ListFixture& f, std::size_t column, float off = 0) {
    return {f.span_of(column).right + 0.5f + off, f.header_y()};
}

// Press, move and release get a frame each, so the list sees the drag as three separate steps
// rather than one jump.
void drag(ListFixture& f, Vec2 from, Vec2 to) {
    f.h.move(from).press();
    f.run();
    f.h.move(to);
    f.run();
    f.h.release();
    f.run();
}

TEST(ListHeader, ClickingACaptionCyclesTheSort) {
    ListFixture f;
    f.set_count(3);
    f.run();
    // The sort is kept after each click, because a later click overwrites it in the view.
    std::vector<std::optional<app::SortSpec>> seen;
    for (int i = 0; i < 3; ++i) {
        f.h.click(caption_point(f, app::kSizeColumn));
        f.run();
        EXPECT_TRUE(f.last.sort_changed);
        seen.push_back(f.view.sort);
        // Without the pause the next click on the same caption could pair up with this one.
        f.h.advance(std::chrono::milliseconds(600));  // no double click
    }
    EXPECT_EQ(seen[0], (app::SortSpec{app::kSizeColumn, true}));
    EXPECT_EQ(seen[1], (app::SortSpec{app::kSizeColumn, false}));
    EXPECT_EQ(seen[2], std::nullopt) << "the third click returns to the order of addition";
    // Sorting by Status first means the next click on Size comes from another column, not from an
    // unsorted list.
    f.h.click(caption_point(f, app::kStatusColumn));
    f.run();
    f.h.advance(std::chrono::milliseconds(600));
    f.h.click(caption_point(f, app::kSizeColumn));
    f.run();
    EXPECT_EQ(f.view.sort, (app::SortSpec{app::kSizeColumn, true})) << "another column starts ascending";
}

TEST(ListHeader, APressMovingFourPointsIsStillAClick) {
    ListFixture f;
    f.set_count(3);
    f.run();
    const Vec2 p = caption_point(f, app::kSizeColumn);
    drag(f, p, {p.x + 4, p.y});
    EXPECT_EQ(f.view.sort, (app::SortSpec{app::kSizeColumn, true}));
    // A press taken for a column move could have changed the order, so the order is compared with
    // the default as well.
    EXPECT_EQ(f.view.order, app::default_list_view().order);
}

TEST(ListHeader, DraggingADividerResizesDownToSixteenPoints) {
    ListFixture f;
    f.set_count(3);
    f.run();
    const float before = f.view.widths[app::kSizeColumn];
    // The press lands 3 points beside the divider and ends 33 beside it. The width grows by the 30
    // travelled, not by 33, so the divider keeps its distance from the pointer instead of jumping
    // to it.
    drag(f, divider_point(f, app::kSizeColumn, 3), divider_point(f, app::kSizeColumn, 33));
    EXPECT_EQ(f.view.widths[app::kSizeColumn], before + 30);
    EXPECT_EQ(f.view.sort, std::nullopt) << "a resize does not sort";
    // Both points are taken from the width the first drag left. Going 400 points left would make
    // it negative, and it stops at 16.
    drag(f, divider_point(f, app::kSizeColumn), divider_point(f, app::kSizeColumn, -400));
    EXPECT_EQ(f.view.widths[app::kSizeColumn], 16);
}

TEST(ListHeader, ResizingStatusTurnsItsFittingOff) {
    ListFixture f;
    f.set_count(3);
    f.run();
    // The default view has the fitting on; without that the check after the drag would prove
    // nothing.
    ASSERT_TRUE(f.view.status_fits);
    drag(f, divider_point(f, app::kStatusColumn), divider_point(f, app::kStatusColumn, 40));
    EXPECT_FALSE(f.view.status_fits);
    const float w = f.view.widths[app::kStatusColumn];
    // If the fitting were still on, these further frames would be free to change the width again.
    f.run(3);
    EXPECT_EQ(f.view.widths[app::kStatusColumn], w) << "the width stays where the user put it";
}

// The Status column fits its longest texts as the language writes them, percentage sign and digits included.
TEST(ListHeader, StatusFitsItsTextsInTheLanguagesOwnPercentages) {
    for (const char* code : {"de", "fr", "ar"}) {
        // The language is chosen before the fixture draws, so the frame fits the column to that
        // language's texts.
        i18n::apply_language_choice(code);
        ListFixture f;
        f.set_count(1);
        f.run();
        // The value 1.0 with no decimals is the whole, 100 percent, written in the active
        // language's own way.
        const std::string whole = i18n::format_percent(1.0, 0);
        float need = 0;
        for (std::string_view pattern : {"Checking {percent}", "Merging {percent}"}) {
            const std::string text = i18n::format_named(i18n::translate(pattern), {{"percent", whole}});
            // The longer of the two translated texts decides. It is measured with the fixture's
            // own context and font, and rounded up after the padding is added.
            need = std::max(need, std::ceil(text_width(f.h.ctx(), ui_font(), text) + 10 + 16));
        }
        const float width = f.view.widths[app::kStatusColumn];
        // English is put back before the check, after the texts and the width have been read in
        // the test's language.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_GE(width, need) << code << ": " << whole;
    }
}

// A width the user gave is the width drawn and saved again, even one too narrow for its caption ("Last Try
// Date" at 66), in any language and with the column sorted.
TEST(ListHeader, ColumnsKeepTheirWidthsWhateverTheirCaptions) {
    for (const char* code : {"en", "de"}) {
        SCOPED_TRACE(code);
        list_testing::LanguageScope language(code);
        ListFixture f;
        // With the fitting on, Status would be free to leave the 66 set below, and the comparison
        // of all widths would fail.
        f.view.status_fits = false;
        f.view.sort = app::SortSpec{app::kLastTryColumn, true};
        for (std::size_t c = 0; c < app::kColumns; ++c) f.view.widths[c] = 66;
        // This copy is taken before the first frame, so a change made by any of the three frames
        // shows up.
        const app::ListView before = f.view;
        f.set_count(2);
        f.run(3);
        EXPECT_EQ(f.view.widths[app::kLastTryColumn], 66);
        EXPECT_EQ(f.view.widths, before.widths);
    }
}

// Columns still at their default widths grow to show their captions whole, the sorted one with its arrow
// beside, in every language; the fixed ones keep theirs.
TEST(ListHeader, UntouchedColumnsShowTheirCaptionsWhole) {
    for (const char* code : {"en", "de", "ar"}) {
        SCOPED_TRACE(code);
        list_testing::LanguageScope language(code);
        // Sorting by two different columns in turn puts the arrow beside another caption, and each
        // round starts from a fresh fixture with default widths.
        for (const std::size_t sorted : {app::kLastTryColumn, app::kTimeLeftColumn}) {
            ListFixture f;
            f.view.sort = app::SortSpec{sorted, true};
            f.set_count(2);
            f.run(3);
            const std::vector<testing::PaintedText> texts = testing::painted_texts(f.h, Context::root());
            for (const std::size_t c : visible_columns(f.view)) {
                const std::string caption(column_caption(c));
                // A fixed column is checked by its width alone, since its caption need not be
                // painted whole.
                if (column_info(c).fixed) {
                    EXPECT_EQ(f.view.widths[c], column_info(c).width) << caption;
                    continue;
                }
                // The search is for a painted text equal to the whole caption, so one that was cut
                // short would not be found.
                EXPECT_NE(std::ranges::find(texts, caption, &testing::PaintedText::text), texts.end())
                    << caption << " at " << f.view.widths[c] << (c == sorted ? ", sorted" : "");
            }
        }
    }
}

TEST(ListHeader, DoubleClickOnADividerFitsTheColumnWithoutSorting) {
    ListFixture f;
    f.set_names({"a.zip", "a much longer file name than the column holds at its default width.iso"});
    f.run();
    const float before = f.view.widths[app::kFileNameColumn];
    f.h.double_click(divider_point(f, app::kFileNameColumn));
    f.run();
    EXPECT_GT(f.view.widths[app::kFileNameColumn], before + 100);
    EXPECT_EQ(f.view.sort, std::nullopt);
    // Rows and ids are cleared together, because the frame sizes its selection flags by the ids
    // and passes both lists on.
    f.rows.clear();
    f.ids.clear();
    f.run();
    f.h.advance(std::chrono::milliseconds(600));
    f.h.double_click(divider_point(f, app::kSizeColumn));
    f.run();
    const float caption = text_width(f.h.ctx(), ui_font(), "Size");
    // With no cells to measure, the width is the caption plus 30, rounded up, and at least 16. A
    // caption 22.4 wide would give 53.
    EXPECT_EQ(f.view.widths[app::kSizeColumn], std::max(16.0f, std::ceil(caption + 30)))
        << "with no rows a column fits its caption";
}

TEST(ListHeader, MovingAColumnKeepsTheHiddenOnesAtTheEnd) {
    ListFixture f;
    f.set_count(2);
    f.view.visible[app::kDescriptionColumn] = false;
    f.run();
    // Both spans are read before the drag, while the columns are still in their old places.
    const ColumnSpan size = f.span_of(app::kSizeColumn);
    const ColumnSpan source = f.span_of(app::kSourceColumn);
    drag(f, {size.left + 10, f.header_y()}, {source.left + 2, f.header_y()});
    // The order lists hidden columns too, so its length must not change when a column moves. Size
    // goes to the front and the hidden Description is found at the back.
    ASSERT_EQ(f.view.order.size(), app::kColumns);
    EXPECT_EQ(f.view.order.front(), app::kSizeColumn);
    EXPECT_EQ(f.view.order.back(), app::kDescriptionColumn);
    EXPECT_EQ(f.view.sort, std::nullopt) << "a move does not sort";
}

TEST(ListHeader, SecondaryClickAsksForTheHeaderMenu) {
    // No rows are set: the header answers the secondary button in an empty list as well.
    ListFixture f;
    f.run();
    f.h.move(caption_point(f, app::kSizeColumn)).press(Button::Secondary).release(Button::Secondary);
    f.run();
    ASSERT_TRUE(f.last.header_menu);
    EXPECT_EQ(*f.last.header_menu, caption_point(f, app::kSizeColumn));
}

// The middle of the funnel, which is 12 wide and ends 4 points before the column's right edge, or
// 18 when the column is sorted. For a column from 100 to 200 that is x 190 unsorted and 176
// sorted. In a narrow column the left side is held 2 points inside the edge, so from 100 to 116
// the middle is 107.
Vec2 funnel_point(const ListFixture& f, std::size_t column) {
    const ColumnSpan s = f.span_of(column);
    const float a = f.view.sort && f.view.sort->column == column ? 18 : 4;
    const float left = std::max(s.right - a - 12, s.left + 2);
    return {(left + s.right - a) / 2, f.header_y()};
}

TEST(ListFilters, UntickingEveryStatusLeavesAnEmptyChoiceFilter) {
    ListFixture f;
    f.set_count(3);
    f.run();
    f.h.click(funnel_point(f, app::kStatusColumn));
    f.run(2);
    ASSERT_TRUE(f.g.filter_popup);
    EXPECT_EQ(f.view.sort, std::nullopt) << "the funnel does not sort";
    const auto choices = filter_choices(app::kStatusColumn);
    for (std::string_view choice : choices) {
        // The boxes start ticked, as no filter is set, so one click on each unticks them.
        f.h.click_node(std::string("check-box:") + std::string(choice));
        f.run();
    }
    // A choice of nothing is a filter of its own and differs from having no filter, which is what
    // Show all brings back below.
    EXPECT_EQ(f.view.filters[app::kStatusColumn], app::ColumnFilter::one_of({}));
    f.h.click_node("check-box:Error");
    f.run();
    EXPECT_EQ(f.view.filters[app::kStatusColumn], app::ColumnFilter::one_of({"Error"}));
    f.h.click_node("button:Show all");
    f.run();
    EXPECT_EQ(f.view.filters[app::kStatusColumn], app::ColumnFilter::none());
    // The popup has stayed open through the ticks and Show all; it takes Escape to close it.
    f.h.key(Key::Escape);
    f.run();
    EXPECT_FALSE(f.g.filter_popup);
}

TEST(ListFilters, TypingMakesATextFilterAndDeletingItMakesNone) {
    ListFixture f;
    f.set_count(3);
    f.run();
    f.h.click(funnel_point(f, app::kFileNameColumn));
    f.run(3);
    ASSERT_TRUE(f.g.filter_popup);
    // Nothing in the popup is clicked first, so its text box must have taken the keyboard on
    // opening.
    f.h.type("abc");
    f.run();
    EXPECT_EQ(f.view.filters[app::kFileNameColumn], app::ColumnFilter::contains("abc"));
    // The three presses are handled in a single frame. An emptied box has to give no filter at
    // all, not one that looks for an empty text.
    for (int i = 0; i < 3; ++i) f.h.key(Key::Backspace);
    f.run();
    EXPECT_EQ(f.view.filters[app::kFileNameColumn], app::ColumnFilter::none());
    f.h.type("x");
    // The letter and Enter arrive in the same frame, so the letter must reach the filter before
    // the popup closes.
    f.h.key(Key::Enter);
    f.run();
    EXPECT_FALSE(f.g.filter_popup) << "Enter closes";
    EXPECT_EQ(f.view.filters[app::kFileNameColumn], app::ColumnFilter::contains("x"))
        << "and keeps the filter";
}

TEST(ListFilters, ThePopupClosesOnAPressElsewhereAndOnSidewaysScrolling) {
    ListFixture f;
    f.set_count(3);
    f.run();
    f.h.click(funnel_point(f, app::kSizeColumn));
    f.run(2);
    ASSERT_TRUE(f.g.filter_popup);
    f.h.click(funnel_point(f, app::kSizeColumn));
    f.run();
    EXPECT_FALSE(f.g.filter_popup) << "the funnel toggles it";
    f.h.click(funnel_point(f, app::kSizeColumn));
    f.run(2);
    f.h.click(f.row_point(2));
    f.run();
    EXPECT_FALSE(f.g.filter_popup);
    f.h.click(funnel_point(f, app::kSizeColumn));
    f.run(2);
    // The scroll is changed directly in the list's state, with no press involved, so the scrolling
    // alone must close the popup.
    f.g.scroll_x += 30;
    f.run();
    EXPECT_FALSE(f.g.filter_popup);
}

TEST(ListFilters, ThePopupStaysInsideTheList) {
    ListFixture f;
    f.view.order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 9};
    f.view.visible.fill(false);
    f.view.visible[app::kFileNameColumn] = true;
    // At 760 wide in a list of 780, the column's funnel sits close to the right edge, where a
    // popup opened below it would run past the list.
    f.view.widths[app::kFileNameColumn] = 760;
    f.run();
    f.h.click(funnel_point(f, app::kFileNameColumn));
    f.run(2);
    ASSERT_TRUE(f.g.filter_popup);
    // The right edge is 790, so the popup has to start at 560.
    EXPECT_EQ(f.g.filter_popup->x, f.rect.max.x - 230);
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

TEST(ListTipsShown, TheQueueHeaderAndAStatusCellShowTheirTips) {
    list_testing::ListFixture f;
    f.set_count(2);
    model::Item item;
    // Id 101 is row 1, yet the item is the first in its vector: the tip has to find it by id, not
    // by position.
    item.id = 101;
    item.log = {{0, "Added from the browser"}, {0, "Connecting"}};
    f.items.push_back(item);
    f.run();
    const ColumnSpan q = f.span_of(app::kQueueColumn);
    f.h.move({(q.left + q.right) / 2, f.header_y()});
    f.run();
    // A tip waits for the pointer to rest, so a frame notes the move, the clock goes on, and the
    // next frame can show it.
    f.h.advance(std::chrono::milliseconds(600));
    f.run();
    // The quotes around the word make the search match a whole text in the dump rather than part
    // of a longer one.
    EXPECT_NE(f.h.shape_dump().find("\"Queue\""), std::string::npos) << "the Q header's tip";
    const ColumnSpan status = f.span_of(app::kStatusColumn);
    f.h.move({(status.left + status.right) / 2, f.rows_top() + 1.5f * f.row_h()});
    f.run();
    f.h.advance(std::chrono::milliseconds(600));
    f.run();
    const std::string dump = f.h.shape_dump();
    // The rows' own Status cells say Stopped, so this word can only have come from the item's log.
    EXPECT_NE(dump.find("Connecting"), std::string::npos) << "the Status tip holds the log";
}

}  // namespace
}  // namespace kzo::window
