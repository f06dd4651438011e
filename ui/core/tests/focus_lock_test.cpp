// Focus locks (which keys stay with the focused widget) and the last pass's rectangle of a widget.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/core/context.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;

// The two rectangles do not overlap. The list is registered first, so the first Tab lands on it
// and the second on the other widget.
const Rect kList{{10, 10}, {110, 90}};
const Rect kOther{{120, 10}, {180, 30}};
const Id kListId = Id::from("list");

// Probes one key twice in each pass: before the list asks for its lock, when only the last pass's
// lock can count, and at the end, when this pass's request does. The closure captures this, so the
// Screen must outlive its passes.
struct Screen {
    std::optional<FocusLock> lock;  // asked for while focused
    bool kept_before = false;       // focus_keeps(probe) before the widget asked this pass
    bool kept_after = false;
    Key probe = Key::Escape;
    Response list, other;
    std::function<void(Ui&)> body() {
        return [this](Ui& ui) {
            kept_before = ui.ctx().focus_keeps(probe);
            list = ui.interact(kList, kListId, Sense::button());
            // The lock is asked for in every pass, focused or not. That lets the tests check that
            // a request without focus is ignored, and that a lock which is not renewed lapses.
            if (lock) ui.ctx().lock_focus_keys(list.id, *lock);
            other = ui.interact(kOther, Id::from("other"), Sense::button());
            kept_after = ui.ctx().focus_keeps(probe);
        };
    }
};

TEST(FocusLock, KeepsTheChosenKeysForTheFocusedWidget) {
    const FocusLock h_only{.horizontal_arrows = true}, v_only{.vertical_arrows = true},
        all{.horizontal_arrows = true, .vertical_arrows = true, .escape = true};
    struct Case {
        FocusLock lock;
        Key key;
        bool kept;
    };
    // Each flag covers its own keys alone. Tab and Enter are not kept even with all three flags
    // set, and an empty lock keeps nothing.
    const Case cases[] = {
        {h_only, Key::Left, true},    {h_only, Key::Right, true},      {h_only, Key::Up, false},
        {h_only, Key::Escape, false}, {v_only, Key::Down, true},       {v_only, Key::Up, true},
        {v_only, Key::Left, false},   {all, Key::Escape, true},        {all, Key::Tab, false},
        {all, Key::Enter, false},     {FocusLock{}, Key::Left, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(key_name(c.key)));
        Harness h;
        Screen s;
        s.lock = c.lock;
        s.probe = c.key;
        // Three passes are needed: this one registers the list, the second focuses it by Tab and
        // takes the lock, and the third reads that lock before the list asks again.
        h.run(s.body());
        h.key(Key::Tab);
        h.run(s.body());
        ASSERT_TRUE(s.list.has_focus);
        EXPECT_EQ(s.kept_after, c.kept);
        h.run(s.body());
        EXPECT_EQ(s.kept_before, c.kept) << "read before the widget asked: the last pass's lock holds";
    }
}

TEST(FocusLock, HoldsOnlyWhileFocusedAndAskedFor) {
    Harness h;
    Screen s;
    s.lock = FocusLock{.horizontal_arrows = true, .vertical_arrows = true, .escape = true};
    h.run(s.body());
    EXPECT_FALSE(s.kept_after) << "asked for without the focus: ignored";
    h.key(Key::Tab);
    h.run(s.body());
    ASSERT_TRUE(s.kept_after);
    // Arrow keys never move the focus; Tab still does, lock or not.
    h.key(Key::Down).key(Key::Right);
    h.run(s.body());
    EXPECT_TRUE(s.list.has_focus);
    h.key(Key::Tab);
    h.run(s.body());
    EXPECT_TRUE(s.other.has_focus);
    EXPECT_FALSE(s.kept_after) << "the focus moved on: its keys went with it";
    // Focused again but no longer asking: the lock is gone after one pass.
    h.key(Key::Tab, Modifiers{.shift = true});
    s.lock.reset();
    // The Shift+Tab queued above brings the focus back to the list in this pass, this time with no
    // lock asked for.
    h.run(s.body());
    ASSERT_TRUE(s.list.has_focus);
    h.run(s.body());
    EXPECT_FALSE(s.kept_before);
    EXPECT_FALSE(s.kept_after);
}

TEST(LastRect, IsTheWholeRectangleEvenWhereTheClipCutsIt) {
    Harness h;
    // The view is 100 wide and 50 high and serves as the clip of the pane in which the rows are
    // placed.
    const Rect view{{0, 0}, {100, 50}};
    struct Case {
        Rect rect;
        bool hoverable_at_its_centre;
    };
    const Case cases[] = {
        {{{10, 10}, {40, 30}}, true},     // inside the view
        {{{20, 40}, {60, 70}}, true},     // cut by the view's bottom: its visible part stays hit-testable
        {{{10, 200}, {60, 220}}, false},  // scrolled out of view
    };
    for (const auto& c : cases) {
        const Id id = Id::from("row");
        auto body = [&](Ui& ui) {
            Ui pane = ui.child(view);
            pane.interact(c.rect, id, Sense::button());
        };
        h.run(body);
        // Read between passes, this is the rectangle as the widget gave it, not its part inside
        // the view. It is also known for the row that lies wholly outside.
        const auto last = h.ctx().last_rect(id);
        ASSERT_TRUE(last);
        EXPECT_EQ(*last, c.rect);
        Response r;
        // Takes the row's centre across but at most one unit below its top. The cut row has its
        // centre at y 55, under the view's bottom of 50, so the pointer goes to y 41, which is
        // visible. The last row gives y 201, still outside.
        h.move(Vec2{c.rect.centre().x, std::min(c.rect.centre().y, c.rect.min.y + 1)});
        h.run([&](Ui& ui) {
            Ui pane = ui.child(view);
            r = pane.interact(c.rect, id, Sense::button());
        });
        EXPECT_EQ(r.hovered, c.hoverable_at_its_centre);
    }
    // An Id that no widget has used gives an empty result and not a zero rectangle.
    EXPECT_FALSE(h.ctx().last_rect(Id::from("never")));
}

}  // namespace
}  // namespace kzo::ui
