/*
 * Checks the popup menu by driving it pass by pass with scripted input, and checks its geometry
 * and label helpers by calling them directly. The menu tests mostly share one path: a MenuOwner
 * draws the menu inside a pass, two passes bring its window up, keys or pointer events are queued
 * on the Harness, and further passes deliver them. The result is then read from owner.ended, which
 * stays empty while the menu is open, or from the highlight and rectangles kept in the context's
 * memory. Time moves only where a test calls advance, so the delays are exact.
 */
#include "ui/menu/popup_menu.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui::menu {
namespace {

using menu_testing::MenuOwner;
using menu_testing::window_open;
using testing::Harness;

// One row of the keyboard table. An empty outcome means the menu must still be open after the
// keys, and only then are top_lit, sub_lit and sub compared. They are indices into the entries,
// separators counted, and an empty one means nothing is lit or no submenu is open.
struct KeyCase {
    const char* what;
    std::vector<Key> keys;
    std::optional<MenuOutcome> outcome;
    std::optional<std::size_t> top_lit, sub_lit, sub;
};

TEST(PopupMenuKeys, KeysMoveTheHighlightOpenSubmenusAndEndTheMenu) {
    const MenuOutcome none{};
    // The middle field is the step to a neighbouring menu, so it stays 0 for a pick and only the
    // action number differs.
    const auto picked = [](std::uint64_t a) { return MenuOutcome{MenuOutcome::Picked, 0, a}; };
    const MenuOutcome closed{MenuOutcome::Closed, 0, 0};
    // Neighbour asks the owner to move to the menu beside this one: -1 for the one before, 1 for
    // the one after.
    const MenuOutcome left{MenuOutcome::Neighbour, -1, 0}, right{MenuOutcome::Neighbour, 1, 0};
    // The expectations rest on the sample entries' order: index 1 is the separator, 2 the submenu,
    // 3 the disabled entry, 5 the last. Down, Down therefore goes from 0 to 2, and End, Up, Up
    // goes 5, 4, 3 and stops on the disabled entry, which can be lit but not picked. Inserting an
    // entry in the fixture shifts these numbers.
    const std::vector<KeyCase> cases = {
        {"down lights the first", {Key::Down}, std::nullopt, 0, {}, {}},
        {"up lights the last", {Key::Up}, std::nullopt, 5, {}, {}},
        {"up from the first wraps", {Key::Down, Key::Up}, std::nullopt, 5, {}, {}},
        {"down from the last wraps", {Key::End, Key::Down}, std::nullopt, 0, {}, {}},
        {"down skips a separator", {Key::Down, Key::Down}, std::nullopt, 2, {}, {}},
        {"home", {Key::End, Key::Home}, std::nullopt, 0, {}, {}},
        {"end", {Key::End}, std::nullopt, 5, {}, {}},
        {"a disabled entry is lit, Enter does nothing",
         {Key::End, Key::Up, Key::Up, Key::Enter},
         std::nullopt,
         3,
         {},
         {}},
        {"enter picks", {Key::Down, Key::Enter}, picked(10), {}, {}, {}},
        {"space picks", {Key::End, Key::Space}, picked(50), {}, {}, {}},
        {"right opens a submenu with its first lit",
         {Key::Down, Key::Down, Key::Right},
         std::nullopt,
         2,
         0,
         2},
        {"down inside the submenu", {Key::Down, Key::Down, Key::Right, Key::Down}, std::nullopt, 2, 1, 2},
        {"enter inside the submenu",
         {Key::Down, Key::Down, Key::Right, Key::Down, Key::Enter},
         picked(21),
         {},
         {},
         {}},
        {"right inside the submenu", {Key::Down, Key::Down, Key::Right, Key::Right}, right, {}, {}, {}},
        {"left closes only the submenu",
         {Key::Down, Key::Down, Key::Right, Key::Left},
         std::nullopt,
         2,
         {},
         {}},
        {"escape closes only the submenu",
         {Key::Down, Key::Down, Key::Right, Key::Escape},
         std::nullopt,
         2,
         {},
         {}},
        {"escape at the top", {Key::Escape}, closed, {}, {}, {}},
        {"left at the top", {Key::Left}, left, {}, {}, {}},
        {"right with nothing lit", {Key::Right}, right, {}, {}, {}},
        {"right on an item", {Key::Down, Key::Right}, right, {}, {}, {}},
        {"letter picks", {Key::O}, picked(10), {}, {}, {}},
        {"a shared letter picks the first", {Key::S}, picked(40), {}, {}, {}},
        {"a disabled entry's letter does nothing", {Key::D}, std::nullopt, {}, {}, {}},
        {"a submenu's letter opens it", {Key::R}, std::nullopt, 2, 0, 2},
        {"then a letter in it picks", {Key::R, Key::B}, picked(21), {}, {}, {}},
        {"keys after an outcome are dropped", {Key::O, Key::S}, picked(10), {}, {}, {}},
    };
    (void)none;
    // Harness and owner are built anew for each row, so no highlight, open submenu or outcome
    // carries over from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        MenuOwner owner;
        auto ui = [&](Ui& u) { owner(u); };
        h.run(ui, 2);
        // All keys are queued before the next pass, so the menu must work through them in order by
        // itself. In the row O, S the first letter ends the menu with 40 never reached, although S
        // alone would pick it.
        for (Key k : c.keys) h.key(k);
        h.run_until_idle(ui);
        EXPECT_EQ(owner.ended, c.outcome);
        // The highlight is looked at only while the menu lives. Once it has ended, the window must
        // be gone after two more passes; a Neighbour outcome is left out of that check.
        if (!c.outcome) {
            EXPECT_EQ(owner.kb(h.ctx()).top_lit, c.top_lit);
            EXPECT_EQ(owner.kb(h.ctx()).sub_lit, c.sub_lit);
            EXPECT_EQ(owner.sub(h.ctx()), c.sub);
            EXPECT_TRUE(window_open(h, menu_window_id("test", 0)));
        } else if (c.outcome->state != MenuOutcome::Neighbour) {
            h.run(ui, 2);
            EXPECT_FALSE(window_open(h, menu_window_id("test", 0)));
        }
    }
}

// Right to left the submenus open leftwards and the bar's next title lies to the left: Left and Right
// change places, in the menu and between the bar's titles.
TEST(PopupMenuKeys, LeftAndRightSwapInARightToLeftLanguage) {
    // The sign follows reading order, not the screen: -1 is towards the first title and 1 towards
    // the last. In "ar" it is therefore Left that yields 1.
    const MenuOutcome towards_start{MenuOutcome::Neighbour, -1, 0}, towards_end{MenuOutcome::Neighbour, 1, 0};
    // The "ar" rows repeat the "en" rows with Left and Right exchanged and expect the same
    // results. For example, Down, Down, Left opens submenu 2 there, and a second Left inside it
    // moves on with step 1.
    const struct {
        const char* language;
        std::vector<Key> keys;
        std::optional<MenuOutcome> outcome;
        std::optional<std::size_t> sub;
    } cases[] = {
        {"en", {Key::Down, Key::Down, Key::Right}, std::nullopt, 2},
        {"en", {Key::Down, Key::Down, Key::Left}, towards_start, {}},
        {"en", {Key::Down, Key::Down, Key::Right, Key::Left}, std::nullopt, {}},
        {"en", {Key::Right}, towards_end, {}},
        {"ar", {Key::Down, Key::Down, Key::Left}, std::nullopt, 2},
        {"ar", {Key::Down, Key::Down, Key::Right}, towards_start, {}},
        {"ar", {Key::Down, Key::Down, Key::Left, Key::Right}, std::nullopt, {}},
        {"ar", {Key::Down, Key::Down, Key::Left, Key::Left}, towards_end, {}},
        {"ar", {Key::Left}, towards_end, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.keys.size()) + " keys, last " +
                     (c.keys.back() == Key::Left ? "Left" : "Right"));
        // Declared ahead of the harness, so the language is in force before the harness exists and
        // is dropped only after the harness is destroyed.
        kit_testing::LanguageScope language(c.language);
        Harness h;
        MenuOwner owner;
        auto ui = [&](Ui& u) { owner(u); };
        h.run(ui, 2);
        for (Key k : c.keys) h.key(k);
        h.run_until_idle(ui);
        EXPECT_EQ(owner.ended, c.outcome);
        if (!c.outcome) {
            EXPECT_EQ(owner.sub(h.ctx()), c.sub);
            // The rows that leave the menu open all start with Down, Down, which skips the
            // separator and lights 2. Opening or closing the submenu must not move that highlight.
            EXPECT_EQ(owner.kb(h.ctx()).top_lit, 2u);
        }
    }
}

TEST(PopupMenuKeys, TheLetterThatOpenedTheMenuPicksNothingInIt) {
    Harness h;
    MenuOwner owner;
    auto ui = [&](Ui& u) { owner(u); };
    h.run(ui, 2);
    // The menu bar writes the letter in the pass the keystroke arrives in, before the menu runs.
    bool opened_by_letter = true;
    // The exchange makes the record appear in the first pass only. It carries the letter and the
    // owner window's pass number, and it has to be written before owner(u), since the menu reads
    // its keys during that call.
    auto bar = [&](Ui& u) {
        if (std::exchange(opened_by_letter, false))
            u.ctx().memory().put(Id::from("menu-opened-by-letter"),
                                 OpenedByLetter{"o", u.ctx().viewport_pass(Context::root())});
        owner(u);
    };
    // The first O arrives in the same pass as the record and must be swallowed. The second comes
    // in a later pass than the number in the record and picks action 10 as usual, though the test
    // never removes the record.
    h.key(Key::O);
    h.run(bar);
    EXPECT_FALSE(owner.ended);
    h.key(Key::O);
    h.run_until_idle(ui);
    EXPECT_EQ(owner.ended, (MenuOutcome{MenuOutcome::Picked, 0, 10}));
}

TEST(PopupMenuKeys, TypedTextAfterAMatchedKeyIsNotTriedAgain) {
    Harness h;
    MenuOwner owner;
    auto ui = [&](Ui& u) { owner(u); };
    h.run(ui, 2);
    // One keystroke gives a key and a text: the submenu opens once, and its text does not pick "&Recent"'s
    // "r" a second time or anything in the submenu.
    h.key(Key::R).type("r");
    h.run_until_idle(ui);
    EXPECT_FALSE(owner.ended);
    EXPECT_EQ(owner.sub(h.ctx()), std::optional<std::size_t>(2));
    // Text alone, with no key event before it, still works as a letter: "a" picks Alpha, action
    // 20, in the submenu that R opened. So the earlier text is ignored because it belongs to a key
    // already used, not because text is ignored in general.
    h.type("a");
    h.run_until_idle(ui);
    EXPECT_EQ(owner.ended, (MenuOutcome{MenuOutcome::Picked, 0, 20}));
}

TEST(PopupMenuMouse, ClickingARowPicksItsActionAndADisabledRowNothing) {
    Harness h;
    MenuOwner owner;
    auto ui = [&](Ui& u) { owner(u); };
    h.run(ui, 2);
    const ViewportId top = menu_window_id("test", 0);
    ASSERT_TRUE(window_open(h, top));
    // Rows: 3..25 Open, separator 25..34, 34..56 Recent, 56..78 Disabled, 78..100 Save.
    h.click({20, 67}, top);
    h.run_until_idle(ui);
    EXPECT_FALSE(owner.ended);
    // Each click aims at the middle of a row: 67 lies halfway through 56..78, the disabled one,
    // and 89 halfway through 78..100. The first must leave the menu open, or this second click
    // would have nothing to hit.
    h.click({20, 89}, top);
    h.run_until_idle(ui);
    EXPECT_EQ(owner.ended, (MenuOutcome{MenuOutcome::Picked, 0, 40}));
    // The outcome comes first and the window goes afterwards, once the owner has run without the
    // menu.
    h.run(ui, 2);
    EXPECT_FALSE(window_open(h, top));
}

TEST(PopupMenuMouse, HoveringASubmenuRowShowsTheSubmenuWhoseRowsPick) {
    Harness h;
    MenuOwner owner;
    auto ui = [&](Ui& u) { owner(u); };
    h.run(ui, 2);
    const ViewportId top = menu_window_id("test", 0), sub = menu_window_id("test", 1);
    // A plain move with no press: y 45 is the middle of the submenu's row, 34..56, and resting
    // there is enough to open it.
    h.move({20, 45}, top);
    h.run_until_idle(ui);
    ASSERT_TRUE(window_open(h, sub));
    EXPECT_EQ(owner.sub(h.ctx()), std::optional<std::size_t>(2));
    // Positions are relative to the window passed with them. The submenu's rows also start at 3
    // and are 22 high, so y 36 is the middle of its second row, 25..47, whose action is 21.
    h.click({20, 36}, sub);
    h.run_until_idle(ui);
    EXPECT_EQ(owner.ended, (MenuOutcome{MenuOutcome::Picked, 0, 21}));
}

TEST(PopupMenuMouse, TheSafeTriangleKeepsTheSubmenuOpenForAWhileOnTheWayToIt) {
    struct C {
        const char* what;
        float dx, y;  // the pointer's next place, from the right edge and the top
        int wait_ms;
        bool open;
    };
    // Each case starts with the submenu open and the pointer at y 45, 30 from the right edge.
    // Going to 20 from the edge at y 60 crosses the disabled row while heading for the submenu, so
    // it survives at first but not 400 ms. Going to 200 from the edge leads away and closes it
    // without any wait. The separator, 25..34, is no entry that could take over, so y 29 keeps it
    // open even after 400 ms.
    const std::vector<C> cases = {
        {"towards the submenu across an item", 20, 60, 0, true},
        {"still there after 0.35 s it closes", 20, 60, 400, false},
        {"an item away from the submenu closes it at once", 200, 67, 0, false},
        {"a separator leaves it open", 20, 29, 400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        MenuOwner owner;
        // The long caption widens the menu, so that a point 200 from its right edge can still lie
        // inside it.
        owner.entries[0] = MenuEntry::item("&Open a file with a long caption for width", 10);
        auto ui = [&](Ui& u) { owner(u); };
        h.run(ui, 2);
        const ViewportId top = menu_window_id("test", 0), sub = menu_window_id("test", 1);
        const float w = h.ctx().info(top)->inner->width();
        h.move({w - 30, 45}, top);
        h.run_until_idle(ui);
        ASSERT_TRUE(window_open(h, sub));
        h.move({w - c.dx, c.y}, top);
        h.run_until_idle(ui);
        // The clock moves after the pointer has arrived and come to rest, so the whole wait counts
        // as time spent at the new place.
        if (c.wait_ms > 0) h.advance(std::chrono::milliseconds(c.wait_ms));
        h.run(ui, 2);
        EXPECT_EQ(window_open(h, sub), c.open);
    }
}

TEST(PopupMenuDismissal, APressInTheOwnerClosesButNotInTheFrameItOpened) {
    Harness h;
    bool open = false;
    std::optional<MenuOutcome> ended;
    auto ui = [&](Ui& u) {
        const Response r =
            u.interact({{0, 0}, {800, 600}}, Id::from("surface"), Sense{true, true, false, false});
        // The click sets open and the menu is drawn further down in the same pass, so the menu's
        // first pass still carries the click that opened it. That click must not count as a press
        // outside.
        if (r.secondary_clicked()) open = true;
        if (!open) return;
        const auto entries = menu_testing::sample_entries();
        // Called again in each pass while open, with entries built afresh, so what the menu
        // remembers between passes cannot live in the entries. None means it goes on; another
        // state ends it, and the owner must stop calling.
        const MenuOutcome out = popup_menu(u, MenuMode::Context, "test", {300, 300}, entries);
        if (out.state != MenuOutcome::None) {
            ended = out;
            open = false;
        }
    };
    h.run(ui);
    h.move({300, 300}).press(Button::Secondary).release(Button::Secondary);
    h.run_until_idle(ui);
    EXPECT_TRUE(open);
    EXPECT_FALSE(ended);
    h.move({50, 60}).press();
    // One pass with the button down and not yet released: the menu closes on the press itself.
    h.run(ui);
    EXPECT_EQ(ended, (MenuOutcome{MenuOutcome::Closed, 0, 0}));
    // The dismissing press leaves its position in memory under the owner window's id, where other
    // code of that window can find out that this press closed a popup.
    const auto* at = h.ctx().memory().get<Vec2>(Id::of("popup-dismissed-at", Context::root()));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(*at, (Vec2{50, 60}));
}

TEST(PopupMenuDismissal, FocusToAnotherProgramClosesAtOnceToOneOfOursAfterFourTenths) {
    Harness h;
    MenuOwner owner;
    auto ui = [&](Ui& u) { owner(u); };
    h.run(ui, 3);
    // No other window of the program takes the focus here, so a single pass is enough to close the
    // menu, with no waiting time.
    h.focus_window(Context::root(), false);
    h.run(ui);
    EXPECT_EQ(owner.ended, (MenuOutcome{MenuOutcome::Closed, 0, 0}));

    Harness h2;
    MenuOwner owner2;
    const ViewportId other = Id::from("other window");
    bool second_window = false;
    auto ui2 = [&](Ui& u) {
        WindowBuilder b;
        b.title = "other";
        if (second_window) u.ctx().show_window(other, b, [](Ui&) {});
        owner2(u);
    };
    h2.focus_window(Context::root(), true);
    h2.run(ui2, 3);
    second_window = true;
    h2.run(ui2);
    // Both changes are queued together, so the next pass sees the focus already in another window
    // of the same program and starts the delay instead of closing.
    h2.focus_window(Context::root(), false).focus_window(other, true);
    h2.run(ui2);
    EXPECT_FALSE(owner2.ended);
    // No run call follows: advance itself carries out the passes that come due, or ended could not
    // change. After 300 ms the menu is still open; 150 more make 450, past the 0.4 s limit.
    h2.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(owner2.ended);
    h2.advance(std::chrono::milliseconds(150));
    EXPECT_EQ(owner2.ended, (MenuOutcome{MenuOutcome::Closed, 0, 0}));
}

// Passes that draw only another window (its caret blinking, a progress bar) come between the owner's while
// the focus is away: the menu still goes 0.4 s after the focus went to that window.
TEST(PopupMenuDismissal, AnotherWindowsOwnPassesDoNotKeepItOpen) {
    Harness h;
    MenuOwner owner;
    const ViewportId other = Id::from("other window");
    auto ui = [&](Ui& u) {
        WindowBuilder b;
        b.title = "other";
        u.ctx().show_window(other, b, [](Ui&) {});
        // As a window's frame code does: a pass that keeps its last frame describes nothing of it.
        if (u.ctx().window_drawn(Context::root())) owner(u);
    };
    h.focus_window(Context::root(), true);
    h.run(ui, 3);
    h.focus_window(Context::root(), false).focus_window(other, true);
    h.run(ui);
    // The owner is not called in these passes, so the menu has no chance to look at the clock or
    // ask for another pass. The assertion makes sure of that, since an owner pass slipping in
    // would make the test prove nothing.
    for (int i = 0; i < 4; ++i) {
        h.ctx().request_repaint_of(other);
        h.run(ui);
        ASSERT_FALSE(h.ctx().window_drawn(Context::root())) << "a pass of the other window alone";
    }
    EXPECT_FALSE(owner.ended);
    // The menu can report Closed only from a pass that draws the owner, so its wake-up must have
    // outlived the other window's passes.
    h.advance(std::chrono::milliseconds(450));
    EXPECT_EQ(owner.ended, (MenuOutcome{MenuOutcome::Closed, 0, 0}));
    // Its window goes with no input: none comes to the owner while the focus is elsewhere.
    h.run_until_idle(ui);
    EXPECT_FALSE(menu_testing::window_open(h, menu_window_id("test", 0)));
}

TEST(PopupMenuMirror, ALitEntryIsMirroredInTheOwnerAndNamedAsLit) {
    Harness h;
    MenuOwner owner;
    auto ui = [&](Ui& u) { owner(u); };
    h.run(ui, 2);
    // The dump without an argument is the owner window's. The menu's own window lists its items
    // even with none lit, but they show up here only through the mirror.
    EXPECT_EQ(h.access_dump().find("menu-item"), std::string::npos) << "nothing lit, no mirror";
    h.key(Key::Down).key(Key::Down).key(Key::Right);
    h.run_until_idle(ui);
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("menu-item \"Recent\" expanded has-popup"), std::string::npos) << dump;
    EXPECT_NE(dump.find("menu-item \"Alpha\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("menu-item \"Disabled\" disabled"), std::string::npos) << dump;
    // The lit entry's mirror id is published under the owner window. With the submenu open it must
    // name the deepest highlight: level 1, row 0, which is Alpha and not Recent.
    const auto lit = h.ctx().memory().get<Id>(Id::of("menu-lit-item", Context::root()));
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(*lit, Id::of(std::string_view("menu-mirror-item"), std::string_view("test"), std::size_t{1},
                           std::size_t{0}));
    const AccessNode* alpha = h.ctx().access().find(Context::root(), *lit);
    ASSERT_NE(alpha, nullptr);
    const Rect* sub = h.ctx().memory().get<Rect>(popup_id("test").with("sub-rect"));
    ASSERT_NE(sub, nullptr);
    // The mirrored row lies where the real one is drawn: the first row starts 3 below the
    // submenu's top and 6 in from its left side.
    EXPECT_EQ(alpha->bounds.min.y, sub->min.y + 3);
    EXPECT_EQ(alpha->bounds.min.x, sub->min.x + 6);
}

// The mirror lies in an area of its own in the owner window, over the top level: both levels hang from it,
// the submenu under its entry.
TEST(PopupMenuMirror, TheLevelsHangFromTheMirrorsAreaInTheOwnerWindow) {
    Harness h;
    MenuOwner owner;
    auto ui = [&](Ui& u) { owner(u); };
    h.run(ui, 2);
    h.key(Key::Down).key(Key::Down).key(Key::Right);
    h.run_until_idle(ui);
    const auto node = [&](Id id) { return h.ctx().access().find(Context::root(), id); };
    // Ids are rebuilt here from the same parts the menu uses, the menu's name and then the level
    // number, so changing how the menu forms them breaks these lookups.
    const Id area_id = Id::of(std::string_view("menu-mirror"), std::string_view("test"));
    const AccessNode* area = node(area_id);
    ASSERT_NE(area, nullptr) << h.access_dump();
    EXPECT_EQ(area->parent, Id{}) << "a child of the owner window";
    const AccessNode* top =
        node(Id::of(std::string_view("menu-mirror-node"), std::string_view("test"), std::size_t{0}));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->parent, area_id);
    EXPECT_EQ(area->bounds, top->bounds) << "over the top level";
    const AccessNode* sub =
        node(Id::of(std::string_view("menu-mirror-node"), std::string_view("test"), std::size_t{1}));
    ASSERT_NE(sub, nullptr);
    // A submenu's level hangs from the entry that opens it rather than from the top level
    // directly. The chain is area, top level, opening entry, submenu.
    const AccessNode* opener = node(sub->parent);
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(opener->parent, top->id);
    EXPECT_TRUE(opener->has_popup);
}

TEST(PopupMenuMirror, RightToLeftTheMenuAndItsMirrorOpenLeftOfThePoint) {
    kit_testing::LanguageScope hebrew("he");
    Harness h;
    MenuOwner owner;
    owner.at = {500, 100};
    auto ui = [&](Ui& u) { owner(u); };
    h.run(ui, 2);
    h.key(Key::Down);
    h.run_until_idle(ui);
    // The width is measured instead of written down, so the test holds for whatever font is
    // loaded. The menu's right edge must sit at 500 and its left edge at 500 minus that width.
    const Vec2 size = measure_menu(h.ctx(), owner.entries, {});
    const ViewportInfo* info = h.ctx().info(menu_window_id("test", 0));
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->inner);
    EXPECT_EQ(info->inner->min, (Vec2{500 - size.x, 100}));
    const AccessNode* level = h.ctx().access().find(
        Context::root(),
        Id::of(std::string_view("menu-mirror-node"), std::string_view("test"), std::size_t{0}));
    ASSERT_NE(level, nullptr) << h.access_dump();
    EXPECT_EQ(level->bounds.min.x, 500 - size.x);
    EXPECT_EQ(level->bounds.max.x, 500);
}

TEST(PopupMenuMirror, AMenuBarMenusPopupIsNamedAfterItsCaption) {
    for (const MenuMode mode : {MenuMode::Bar, MenuMode::Context}) {
        Harness h;
        MenuOwner owner;
        owner.mode = mode;
        owner.name = "menu-3";
        auto ui = [&](Ui& u) { owner(u); };
        h.run(ui, 2);
        const std::string dump = h.access_dump(menu_window_id("menu-3", 0));
        // Comparing the two truths checks both ways at once: in Bar mode the window must be called
        // "View", and in Context mode the same name "menu-3" must not give it that title.
        EXPECT_EQ(dump.starts_with("window \"View\""), mode == MenuMode::Bar) << dump;
        EXPECT_NE(dump.find("menu-item \"Save\""), std::string::npos) << dump;
    }
}

TEST(MenuGeometry, SizesFollowTheEntries) {
    Harness h;
    // Even an empty menu has a size: the width's fixed parts, 38 + 30 = 68, and the margins of 3
    // above and below.
    EXPECT_EQ(measure_menu(h.ctx(), {}, {}), (Vec2{68, 6}));
    const std::vector<MenuEntry> plain = {MenuEntry::item("&Open", 1), MenuEntry::separator(),
                                          MenuEntry::item("Select &all", 2)};
    const Vec2 size = measure_menu(h.ctx(), plain, {});
    // Two rows of 22, a separator of 9 and the margins of 6 give 59. The width follows the widest
    // label, measured without its "&".
    EXPECT_EQ(size.y, 6 + 22 + 9 + 22);
    EXPECT_EQ(size.x, menu_label_width(h.ctx(), "Select all") + 38 + 30);
    std::vector<MenuEntry> with_sub = plain;
    with_sub.push_back(MenuEntry::submenu("&X", {}));
    // The added caption "&X" is shorter than "Select all", so the 18 come from the entry being a
    // submenu and not from its text.
    EXPECT_EQ(measure_menu(h.ctx(), with_sub, {}).x, size.x + 18);
    MenuHooks icons;
    icons.icon = [](std::uint64_t a) -> std::optional<MenuIcon> {
        if (a == 2) return MenuIcon([](Ui&, Painter&, Rect, Rgba8) {});
        return std::nullopt;
    };
    // Only action 2 has an icon, yet the whole menu grows by 22, since the icon column is shared
    // by all rows.
    EXPECT_EQ(measure_menu(h.ctx(), plain, icons).x, size.x + 22);
}

// An input to place_popup and the top-left corner it must return. The anchor is the parent menu's
// rectangle and is set only for submenus; rtl makes the popup open leftwards first.
struct PlaceCase {
    const char* what;
    Vec2 at, size;
    std::optional<Rect> anchor;
    bool rtl;
    Vec2 want;
};

TEST(MenuGeometry, PlacementFlipsAtTheWorkAreaEdges) {
    const Rect work{{0, 0}, {1280, 770}};
    const Rect parent{{900, 100}, {1200, 300}};
    // Worked through: 1180 + 300 passes 1280, so the popup flips to 1180 - 300 = 880. The submenu
    // flips against its parent instead, to 900 - 200 + 4 = 704. Downwards, 700 + 200 passes 770: a
    // plain popup flips to 700 - 200 = 500, while a submenu slides only as far as needed, to 770 -
    // 200 = 570. Right to left, 100 - 300 would be negative, so the popup stays at 100.
    const std::vector<PlaceCase> cases = {
        {"fits", {100, 100}, {300, 200}, {}, false, {100, 100}},
        {"opens leftwards near the right edge", {1180, 100}, {300, 200}, {}, false, {880, 100}},
        {"a submenu opens left of its parent, 4 over it", {1194, 100}, {200, 100}, parent, false, {704, 100}},
        {"opens upwards near the bottom", {100, 700}, {300, 200}, {}, false, {100, 500}},
        {"a submenu slides up", {1194, 700}, {50, 200}, parent, false, {1194 - 0 - 0, 570}},
        {"right to left opens leftwards", {500, 100}, {300, 200}, {}, true, {200, 100}},
        {"right to left near the left edge opens rightwards", {100, 100}, {300, 200}, {}, true, {100, 100}},
        {"clamped to the top-left", {-50, -50}, {100, 100}, {}, false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(place_popup(work, c.at, c.size, c.anchor, c.rtl), c.want);
    }
    // Without a known work area there is no edge to flip at, and the direction alone decides: 500
    // - 300 = 200 or 500.
    EXPECT_EQ(place_popup(std::nullopt, {500, 100}, {300, 200}, {}, true), (Vec2{200, 100}));
    EXPECT_EQ(place_popup(std::nullopt, {500, 100}, {300, 200}, {}, false), (Vec2{500, 100}));
}

TEST(MenuGeometry, TheSafeTriangleRunsFromTheAnchorToTheNearEdge) {
    const Rect sub{{200, 0}, {400, 300}};
    const Vec2 anchor{100, 50};
    struct C {
        Vec2 p;
        bool inside;
    };
    // The triangle has its tip at (100, 50) and its base on the submenu's left edge, from (200, 0)
    // to (200, 300). Halfway, at x 150, it spans y 25 to 175, so 30 is inside and 20 outside. At x
    // 199 it reaches down to 297.5, which takes in 250. (100, 200) is level with the tip but far
    // below it, and (50, 50) lies behind it.
    const std::vector<C> cases = {
        {{150, 60}, true},  {{199, 250}, true},  {{150, 30}, true},
        {{150, 20}, false}, {{100, 200}, false}, {{50, 50}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        EXPECT_EQ(in_submenu_triangle(anchor, c.p, sub), c.inside);
    }
}

TEST(MenuLabels, ShortcutHintsAndMenuBarTitles) {
    // A bracket at the end goes only if it looks like a shortcut: "F1", or parts joined by "+" or
    // "-" without blanks. Ordinary words, an empty bracket and the four-part combination stay.
    // Blanks after a removed hint go too, as in "Zoom".
    const std::vector<std::pair<const char*, const char*>> hints = {
        {"Copy (Ctrl+C)", "Copy"},
        {"Help (F1)", "Help"},
        {"Mode (x-y)", "Mode"},
        {"Volume (High)", "Volume (High)"},
        {"Next (Ctrl + N)", "Next (Ctrl + N)"},
        {"Open (recent)", "Open (recent)"},
        {"Zoom (Ctrl-0)  ", "Zoom"},
        {"Odd ()", "Odd ()"},
        {"Long (Ctrl+Shift+Alt+X)", "Long (Ctrl+Shift+Alt+X)"},
    };
    for (const auto& [in, out] : hints) EXPECT_EQ(strip_shortcut_hint(in), out) << in;
    EXPECT_EQ(popup_menu_title(MenuMode::Bar, "menu-3"), std::optional<std::string>("View"));
    EXPECT_EQ(popup_menu_title(MenuMode::Bar, "menu-+2"), std::optional<std::string>("Downloads"));
    // An index past the end, a missing number, a letter before the digit and a number too big for
    // 64 bits must all give no title, rather than wrap round to a valid index.
    for (const char* bad : {"menu-5", "menu-", "menu-+", "menu-x1", "menu-99999999999999999999"})
        EXPECT_EQ(popup_menu_title(MenuMode::Bar, bad), std::nullopt) << bad;
    EXPECT_EQ(popup_menu_title(MenuMode::Context, "menu-3"), std::nullopt);
    // The two equal texts sit in separate temporaries that are both alive during the comparison.
    // Equal addresses therefore mean that both calls returned the same stored copy and not their
    // argument.
    EXPECT_EQ(intern_str(std::string("ab") + "c").data(), intern_str(std::string("a") + "bc").data());
}

}  // namespace
}  // namespace kzo::ui::menu
