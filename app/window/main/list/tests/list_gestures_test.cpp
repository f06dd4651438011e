// The list's selection actions, keys, type-to-find and rubber band, through scripted input.

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/tests/list_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window {
namespace {

using list_testing::ListFixture;
using Ids = std::vector<std::uint64_t>;

// The flags are positional: Alt, Ctrl, Shift, then a fourth that stays off in these tests.
constexpr Modifiers kShift{false, false, true, false};
constexpr Modifiers kCtrl{false, true, false, false};
constexpr Modifiers kAlt{true, false, false, false};

// One scripted run: the rows clicked with the modifiers held, then the selection and focus it must
// end with. The ids are compared as a vector, so their order counts too.
struct ClickCase {
    const char* name;
    std::vector<std::pair<std::size_t, Modifiers>> clicks;
    Ids selected;
    std::uint64_t focus;
};

class ListClicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ListClicks, SelectLikeTheDesktopList) {
    ListFixture f;
    f.set_count(8);
    f.run();
    for (const auto& [row, mods] : GetParam().clicks) {
        // The modifier key goes down before the click and up after it, so it is held for the whole
        // press. Anything but Shift is pressed as Ctrl, which covers the modifiers in the table.
        if (!mods.none()) f.h.key_down(mods.shift ? Key::Shift : Key::Ctrl, mods);
        f.h.click(f.row_point(row));
        if (!mods.none()) f.h.key_up(mods.shift ? Key::Shift : Key::Ctrl, mods);
        // A frame after each click applies its selection, so the next click extends or toggles
        // what this one left.
        f.run();
    }
    EXPECT_EQ(f.sel.selected, GetParam().selected);
    EXPECT_EQ(f.sel.focus, GetParam().focus);
}

// With ids starting at 100, a click on row 2 and a Shift click on row 5 give 102 to 105. A further
// Shift click on row 1 measures from row 2 again and replaces the range, leaving 101 and 102. A
// Ctrl click that takes row 2 out still moves the focus there, so the focus can be on a row that
// is not selected.
INSTANTIATE_TEST_SUITE_P(
    Table, ListClicks,
    ::testing::Values(ClickCase{"single", {{2, {}}}, {102}, 102},
                      ClickCase{"shift_range", {{2, {}}, {5, kShift}}, {102, 103, 104, 105}, 105},
                      ClickCase{"range_keeps_anchor", {{2, {}}, {5, kShift}, {1, kShift}}, {101, 102}, 101},
                      ClickCase{"ctrl_adds", {{2, {}}, {4, kCtrl}}, {102, 104}, 104},
                      ClickCase{"ctrl_takes_out", {{2, {}}, {4, kCtrl}, {2, kCtrl}}, {104}, 102}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(ListGestures, ClickBelowTheRowsClearsButCtrlKeeps) {
    ListFixture f;
    f.set_count(3);
    f.run();
    f.h.click(f.row_point(1));
    f.run();
    // Row 10 does not exist in a list of 3, so the point falls in the empty part under the rows.
    f.h.key_down(Key::Ctrl, kCtrl).click(f.row_point(10)).key_up(Key::Ctrl, kCtrl);
    f.run();
    EXPECT_EQ(f.sel.selected, Ids({101}));
    f.h.click(f.row_point(10));
    f.run();
    EXPECT_TRUE(f.sel.selected.empty());
    EXPECT_EQ(f.sel.focus, 101u);  // Clear leaves the focus
}

TEST(ListGestures, ArrowKeysMoveTheFocusAndSelect) {
    ListFixture f;
    f.set_count(60);
    f.run();
    f.h.click(f.row_point(0));  // the list takes the keyboard
    f.run();
    // Emptying the selection drops the focus row but not the keyboard, which the list keeps in its
    // gesture state.
    f.sel = {};
    f.h.key(Key::Down);
    f.run();
    EXPECT_EQ(f.sel.selected, Ids({100})) << "Down without a focus row selects row 0";
    f.h.key(Key::Up);
    f.run();
    EXPECT_EQ(f.sel.focus, 100u) << "Up on row 0 stays there";
    f.h.key(Key::Down, kShift);
    f.run();
    f.h.key(Key::Down, kShift);
    f.run();
    EXPECT_EQ(f.sel.selected, Ids({100, 101, 102}));
    f.h.key(Key::Down, kCtrl);
    f.run();
    EXPECT_EQ(f.sel.focus, 103u);
    EXPECT_EQ(f.sel.selected, Ids({100, 101, 102})) << "Ctrl moves only the focus";
    f.h.key(Key::Space, kCtrl);
    f.run();
    EXPECT_EQ(f.sel.selected, Ids({100, 101, 102, 103}));
    f.h.key(Key::End);
    // The new focus is applied after the first frame, so the second is the first one to be handed
    // it. Row 59 is the last of 60, hence id 159.
    f.run(2);
    EXPECT_EQ(f.sel.selected, Ids({159}));
    EXPECT_GT(f.g.scroll_y, 0) << "the focus row is scrolled into view";
    f.h.key(Key::Down, kAlt);
    f.run();
    EXPECT_EQ(f.sel.selected, Ids({159})) << "Alt+Down does nothing";
}

TEST(ListGestures, PageDownStopsAtTheLastShownRowFirst) {
    // Heights whose header makes the page formula reach one row past the rows shown, and one where it fits.
    for (const float height : {580.0f, 578.0f, 571.0f, 400.0f}) {
        SCOPED_TRACE(height);
        ListFixture f;
        // The height changes only the bottom edge, so the rows start at the same place in each
        // round.
        f.rect = Rect{{10, 10}, {790, 10 + height}};
        f.set_count(200);
        f.run();
        f.h.click(f.row_point(0));
        f.run();
        const float shown_h = f.rect.max.y - 1 - f.rows_top() - 17;  // less the horizontal bar, if any
        // Counts whole rows only. At height 400 the bottom edge is 410, and 410 - 1 - 17 less the
        // 12 above the header leaves 380 less the header's height to divide by the row height.
        const auto shown = static_cast<std::size_t>(std::floor(shown_h / f.row_h()));
        f.h.key(Key::PageDown);
        f.run(2);
        ASSERT_TRUE(f.sel.focus);
        // Ids start at 100, so the last of the rows counted above has id 100 + shown - 1.
        const std::uint64_t first = *f.sel.focus;
        EXPECT_GE(first, 100u + shown - 1) << "the last shown row, or the one below a partly shown one";
        EXPECT_LE(first, 100u + shown + 1);
        const float scrolled = f.g.scroll_y;
        f.h.key(Key::PageDown);
        f.run(2);
        EXPECT_GE(*f.sel.focus - first, shown - 1) << "pressed again it moves a page, not a row";
        EXPECT_GT(f.g.scroll_y, scrolled);
    }
}

TEST(ListGestures, EnterOpensAltEnterAsksForProperties) {
    ListFixture f;
    f.set_count(3);
    f.run();
    f.h.click(f.row_point(1));
    f.run();
    f.h.key(Key::Enter);
    f.run();
    EXPECT_TRUE(f.last.open_focus);
    // The outcome names the focus by row index, so row 1 is 1 here while the selection calls it
    // 101.
    EXPECT_EQ(f.last.focus, 1u);
    f.h.key(Key::Enter, kAlt);
    f.run();
    EXPECT_FALSE(f.last.open_focus);
    EXPECT_TRUE(f.last.properties_focus);
}

TEST(ListGestures, TypeAheadStepsThroughNamesAndStartsAgainAfterAPause) {
    ListFixture f;
    f.set_names({"apple.zip", "Banana.iso", "avocado.mp3", "ab.txt", "cherry"});
    f.run();
    f.h.click(f.row_point(4));
    f.run();
    f.h.type("a");
    f.run();
    EXPECT_EQ(f.sel.focus, 100u) << "wraps from the last row";
    // The same letter again steps to the next name with that initial instead of searching for
    // "aa": from apple.zip past Banana.iso to avocado.mp3, then to ab.txt.
    f.h.type("a");
    f.run();
    EXPECT_EQ(f.sel.focus, 102u);
    f.h.type("a");
    f.run();
    EXPECT_EQ(f.sel.focus, 103u);
    // After this pause the letters typed before no longer count, so "ab" is a search of its own
    // and not the end of "aaaab".
    f.h.advance(std::chrono::milliseconds(1100));
    f.h.type("ab");
    f.run();
    EXPECT_EQ(f.sel.focus, 103u) << "the focus row itself is searched first";
    f.h.advance(std::chrono::milliseconds(1100));
    f.h.type("b");
    f.run();
    EXPECT_EQ(f.sel.focus, 101u) << "case is ignored";
    // No pause comes before this letter, so it joins the "b" and the search is for "bx", which no
    // name starts with.
    f.h.type("x");
    f.run();
    EXPECT_EQ(f.sel.focus, 101u) << "no match changes nothing";
}

TEST(ListGestures, RightClickKeepsASelectionItBelongsTo) {
    ListFixture f;
    f.set_count(6);
    f.run();
    f.h.click(f.row_point(1));
    f.run();
    f.h.key_down(Key::Shift, kShift).click(f.row_point(3)).key_up(Key::Shift, kShift);
    f.run();
    // Row 2 lies inside the selected rows 1 to 3, so the selection stays whole and just the focus
    // moves. Row 5 further down lies outside and replaces it.
    f.h.move(f.row_point(2)).press(Button::Secondary).release(Button::Secondary);
    f.run();
    ASSERT_TRUE(f.last.menu);
    EXPECT_EQ(f.last.menu->row, 2u);
    EXPECT_EQ(f.sel.selected, Ids({101, 102, 103}));
    EXPECT_EQ(f.sel.focus, 102u);
    f.h.move(f.row_point(5)).press(Button::Secondary).release(Button::Secondary);
    f.run();
    EXPECT_EQ(f.sel.selected, Ids({105}));
    // Below the rows a menu is still asked for, but it carries no row and the selection is
    // cleared.
    f.h.move(f.row_point(20)).press(Button::Secondary).release(Button::Secondary);
    f.run();
    ASSERT_TRUE(f.last.menu);
    EXPECT_FALSE(f.last.menu->row);
    EXPECT_TRUE(f.sel.selected.empty());
}

TEST(ListGestures, FivePointsMakeADragOutFourAClick) {
    ListFixture f;
    f.set_count(4);
    f.run();
    const Vec2 p = f.row_point(1);
    f.h.move(p).press();
    f.run();
    f.h.move({p.x + 4, p.y});
    f.run();
    f.h.release();
    f.run();
    EXPECT_FALSE(f.last.drag_out);
    EXPECT_EQ(f.sel.selected, Ids({101}));
    f.h.move(p).press();
    f.run();
    // Moving 3 across and 4 down is a distance of 5, the square root of 9 + 16, though neither
    // axis moved more than 4. The threshold is therefore measured along the straight line.
    f.h.move({p.x + 3, p.y + 4});
    f.run();
    EXPECT_EQ(f.last.drag_out, 1u);
    f.h.release();
    f.run();
}

TEST(ListGestures, RubberBandSelectsAndCtrlKeepsTheEarlierSelection) {
    ListFixture f;
    f.set_count(10);
    f.run();
    f.h.click(f.row_point(0));
    f.run();
    // The band starts in the empty part below the rows.
    f.set_count(6);
    const auto file = f.span_of(app::kFileNameColumn);
    // With 6 rows left, the height of row 8 is two rows past the end, so the press hits no row.
    // The selection still holds 100 from the click, because setting the rows does not touch it.
    const Vec2 start{(file.left + file.right) / 2, f.rows_top() + 8.5f * f.row_h()};
    f.h.key_down(Key::Ctrl, kCtrl).move(start).press();
    f.run();
    // This is the middle of row 3, so the band reaches rows 3, 4 and 5, and Ctrl adds them to 100.
    f.h.move({start.x, f.rows_top() + 3.5f * f.row_h()});
    f.run(2);
    EXPECT_EQ(f.sel.selected, Ids({100, 103, 104, 105}));
    f.h.move({start.x, f.rows_top() + 4.5f * f.row_h()});
    f.run();
    EXPECT_EQ(f.sel.selected, Ids({100, 104, 105})) << "moving back takes rows out again";
    f.h.release().key_up(Key::Ctrl, kCtrl);
    f.run();
    // The release must end both halves of the gesture: the band in the list's state and the base
    // kept in the selection.
    EXPECT_FALSE(f.g.marquee);
    EXPECT_FALSE(f.sel.marquee_base);
}

TEST(ListGestures, APressOutsideTheListTakesTheKeyboardAway) {
    ListFixture f;
    // The list starts at y 60 here to leave room above it for a press at y 20.
    f.rect = {{10, 60}, {790, 590}};
    f.set_count(5);
    f.run();
    f.h.click(f.row_point(1));
    f.run();
    f.h.click({400, 20});
    f.run();
    EXPECT_FALSE(f.g.active);
    f.h.key(Key::Down);
    f.run();
    EXPECT_EQ(f.sel.focus, 101u);
    // Clicking a row gives the keyboard back, so Down moves from row 2 to row 3.
    f.h.click(f.row_point(2));
    f.run();
    f.h.key(Key::Down);
    f.run();
    EXPECT_EQ(f.sel.focus, 103u);
}

TEST(ListGestures, KeysDoNothingWhileBlocked) {
    ListFixture f;
    f.set_count(5);
    f.run();
    f.h.click(f.row_point(1));
    f.run();
    // The click above has already given the list the keyboard, so the block alone accounts for the
    // key having no effect.
    f.g.keyboard_blocked = true;
    f.h.key(Key::Down);
    f.run();
    EXPECT_EQ(f.sel.focus, 101u);
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

TEST(ListGesturesScroll, ARubberBandHeldBelowTheRowsScrollsThirtyRowsASecond) {
    list_testing::ListFixture f;
    f.set_count(200);
    // Only the narrow Q column shows: the rows area right of it is empty, where a band starts.
    f.view.visible.fill(false);
    f.view.visible[app::kQueueColumn] = true;
    f.run();
    // The point is written out because the helper for row points needs the File Name column, which
    // is hidden here. It is level with row 2 but to the right of its one cell.
    const Vec2 empty{300, f.rows_top() + 2.5f * f.row_h()};
    f.h.move(empty).press();
    f.run();
    f.h.move({300, f.rect.max.y + 20});
    f.run();
    // Read after a frame with the pointer already below the list, so the difference covers just
    // the 100 ms that follow.
    const float before = f.g.scroll_y;
    f.h.advance(std::chrono::milliseconds(100));
    f.h.move({300, f.rect.max.y + 21});
    f.run();
    // A tenth of a second at 30 rows a second is 3 rows, with half a point allowed for rounding.
    EXPECT_NEAR(f.g.scroll_y - before, 0.1f * 30 * f.row_h(), 0.5f);
    f.h.release();
    f.run();
    EXPECT_FALSE(f.g.marquee);
}

}  // namespace
}  // namespace kzo::window
