/*
 * Runs combo_box inside a Harness and checks the choice, the list window, the icons and the
 * caption. ComboOwner plays the caller: it draws the combo in each pass, stores the index a change
 * reports and hands it back on the next pass. A test queues keys, text, clicks or access actions,
 * runs passes until nothing more is asked for, and then reads the owner and the harness. The ids
 * the owner records exist only after its first pass, so a pass comes before anything that needs
 * them.
 */
#include "ui/menu/combo_box.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "ui/kit/ui_text.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui::menu {
namespace {

using testing::Harness;

struct ComboOwner {
    // Three neighbours begin with b, so repeated letters have somewhere to step. R&D carries the
    // character that other menu captions use as a mark, as in "&Open".
    std::vector<std::string_view> items{"Apple", "Banana", "Blueberry", "Boysenberry", "Cherry", "R&D"};
    std::vector<IconSpec> icons;
    std::size_t current = 1;
    bool enabled = true;
    // Right edge of the face, not its width: 180 with the left edge at 20 makes it 160 wide.
    float right = 180;
    int changes = 0;
    Id button;
    std::string list;

    void operator()(Ui& ui) {
        const ComboResult r = combo_box(ui, {{20, 20}, {right, 41}}, items, icons, current, enabled, "fruit");
        // Both are derived from the Ui of the running pass, so they are recorded here for use
        // between passes. The list key names the popup: its window id and its keyboard state are
        // both looked up from it.
        button = combo_id(ui, "fruit").with("button");
        list = combo_list_key(combo_id(ui, "fruit"));
        // The index is taken only with a reported change. Counting the reports lets a test tell a
        // choice that stayed from one that was reported again with the same value.
        if (r.changed) {
            current = r.index;
            ++changes;
        }
    }
    bool open(Harness& h) const { return menu_testing::window_open(h, menu_window_id(list, 0)); }
    // One pass, then a click on the face and the passes it asks for.
    void click_face(Harness& h) {
        const auto ui = [this](Ui& u) { (*this)(u); };
        // The face must have been drawn before the click can hit it; (60, 30) lies inside the
        // default face, 20 to 180 by 20 to 41.
        h.run(ui);
        h.click({60, 30});
        h.run_until_idle(ui);
    }
};

// The button's id is known after the first pass, so the focus is requested after it and two more
// passes let it take effect. The ASSERT returns from this helper only; the calling test goes on.
void focus(Harness& h, ComboOwner& c, const std::function<void(Ui&)>& ui) {
    h.run(ui);
    h.ctx().request_focus(c.button);
    h.run(ui, 2);
    ASSERT_EQ(h.ctx().focused(), std::optional<Id>(c.button));
}

struct KeyCase {
    const char* what;
    std::size_t start;
    std::vector<std::pair<Key, Modifiers>> keys;
    std::size_t want;
    bool open;
};

TEST(ComboBox, KeysChangeTheChoiceWhileClosedAndOpenTheList) {
    const Modifiers none{}, alt{.alt = true};
    const std::vector<KeyCase> cases = {
        {"down", 1, {{Key::Down, none}}, 2, false},
        {"down on the last keeps it", 5, {{Key::Down, none}}, 5, false},
        {"up on the first keeps it", 0, {{Key::Up, none}}, 0, false},
        {"home", 3, {{Key::Home, none}}, 0, false},
        {"end", 1, {{Key::End, none}}, 5, false},
        {"enter changes nothing and opens nothing", 1, {{Key::Enter, none}}, 1, false},
        {"space opens", 1, {{Key::Space, none}}, 1, true},
        {"alt+down opens", 1, {{Key::Down, alt}}, 1, true},
        {"f4 opens", 1, {{Key::F4, none}}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness for each case keeps focus and open lists from carrying over to the next.
        Harness h;
        ComboOwner owner;
        owner.current = c.start;
        auto ui = [&](Ui& u) { owner(u); };
        focus(h, owner, ui);
        for (const auto& [k, m] : c.keys) h.key(k, m);
        h.run_until_idle(ui);
        EXPECT_EQ(owner.current, c.want);
        // A key that leaves the choice where it was, such as Down on item 5, must not be reported
        // as a change.
        EXPECT_EQ(owner.changes, c.want == c.start ? 0 : 1);
        EXPECT_EQ(owner.open(h), c.open);
    }
}

TEST(ComboBox, AltDownOpensWithTheCurrentItemLitAndEnterThereChoosesIt) {
    Harness h;
    ComboOwner owner;
    auto ui = [&](Ui& u) { owner(u); };
    focus(h, owner, ui);
    h.key(Key::Down, {.alt = true});
    h.run_until_idle(ui);
    ASSERT_TRUE(owner.open(h));
    // The keyboard state lies in the context's memory under the popup's id, so it can be read
    // between passes while the list is open.
    const auto kb = h.ctx().memory().get_or<MenuKeyboardState>(popup_id(owner.list).with("kb"));
    EXPECT_EQ(kb.top_lit, std::optional<std::size_t>(1));
    // Both keys are queued before the next pass and must act in order: Down moves the light from 1
    // to 2, then Enter chooses 2.
    h.key(Key::Down).key(Key::Enter);
    h.run_until_idle(ui);
    EXPECT_EQ(owner.current, 2u);
    EXPECT_FALSE(owner.open(h));
    EXPECT_EQ(h.ctx().focused(), std::optional<Id>(owner.button));
}

TEST(ComboBox, TypedLettersSearchFromTheCurrentItemWithinOneSecond) {
    struct C {
        const char* what;
        std::vector<std::pair<std::string, int>> typed;  // text, milliseconds before it
        std::size_t want;
    };
    // Each case starts at Banana, 1. A single letter looks beyond the current item, so b gives 2,
    // again 3, then wraps to 1. Different letters form one search text that may also match the
    // current item: b gives 2, then "bo" does not fit Blueberry and goes on to 3. After 1010 ms
    // the c stands alone and finds Cherry, 4, while "bc" would match nothing and leave 2.
    const std::vector<C> cases = {
        {"b steps to the next b", {{"b", 0}}, 2},
        {"b twice steps twice", {{"b", 0}, {"b", 300}}, 3},
        {"b three times wraps to the first b", {{"b", 0}, {"b", 300}, {"b", 300}}, 1},
        {"bo finds the first bo from the current", {{"b", 0}, {"o", 200}}, 3},
        {"exactly one second still appends", {{"b", 0}, {"l", 1000}}, 2},
        {"past one second starts again", {{"b", 0}, {"c", 1010}}, 4},
        {"a letter nothing begins with", {{"z", 0}}, 1},
        {"a control character of the second block is dropped", {{"\u0085c", 0}}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        ComboOwner owner;
        auto ui = [&](Ui& u) { owner(u); };
        focus(h, owner, ui);
        for (const auto& [text, ms] : c.typed) {
            // The pause comes before its letter; 1000 and 1010 ms lie on either side of the limit.
            if (ms > 0) h.advance(std::chrono::milliseconds(ms));
            h.type(text);
            // The choice has to settle after each letter, since the next search starts from the
            // owner's current item.
            h.run_until_idle(ui);
        }
        EXPECT_EQ(owner.current, c.want);
    }
}

TEST(ComboBox, TheListShowsRadioRowsWithAmpersandsAndAClickChooses) {
    Harness h;
    ComboOwner owner;
    auto ui = [&](Ui& u) { owner(u); };
    owner.click_face(h);
    ASSERT_TRUE(owner.open(h));
    // Clicks and dumps given this id use the list window and its own coordinates; without it they
    // go to the main window.
    const ViewportId list = menu_window_id(owner.list, 0);
    const std::string dump = h.access_dump(list);
    EXPECT_NE(dump.find("menu-item-radio \"Banana\" checked"), std::string::npos) << dump;
    EXPECT_NE(dump.find("menu-item-radio \"R&D\" unchecked"), std::string::npos) << dump;
    // The expected corner is the face's left edge, 20, and its bottom, 41. The ASSERTs guard the
    // dereferences that follow.
    const ViewportInfo* info = h.ctx().info(list);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->inner);
    EXPECT_EQ(info->inner->min, (Vec2{20, 41})) << "opens under the face's leading corner";
    // Rows from 3, 22 each: Cherry is the fifth.
    h.click({30, 3 + 22 * 4 + 11}, list);
    h.run_until_idle(ui);
    EXPECT_EQ(owner.current, 4u);
    EXPECT_FALSE(owner.open(h));
}

TEST(ComboBox, TheClickThatClosesTheListDoesNotOpenItAgain) {
    Harness h;
    ComboOwner owner;
    auto ui = [&](Ui& u) { owner(u); };
    owner.click_face(h);
    ASSERT_TRUE(owner.open(h));
    // The same point on the face would open a closed list, so this one click must count as closing
    // and not as opening too.
    h.click({60, 30});
    h.run_until_idle(ui);
    EXPECT_FALSE(owner.open(h));
    EXPECT_EQ(owner.changes, 0);
}

TEST(ComboBox, DisabledTakesNoInputAndAccessSetValuePicksByText) {
    Harness h;
    ComboOwner owner;
    owner.enabled = false;
    auto ui = [&](Ui& u) { owner(u); };
    h.run(ui);
    h.click({60, 30});
    h.run_until_idle(ui);
    EXPECT_FALSE(owner.open(h));
    owner.enabled = true;
    h.run(ui);
    // The combo is addressed by its role and current text, so after this change its name is
    // Cherry. The value matches although it has blanks around it; a text that no item has leaves
    // the choice alone.
    h.access("combo-box:Banana", AccessAction::SetValue, "  Cherry ");
    h.run_until_idle(ui);
    EXPECT_EQ(owner.current, 4u);
    h.access("combo-box:Cherry", AccessAction::SetValue, "Durian");
    h.run_until_idle(ui);
    EXPECT_EQ(owner.current, 4u);
    h.access("combo-box:Cherry", AccessAction::Expand);
    h.run_until_idle(ui);
    EXPECT_TRUE(owner.open(h));
}

std::size_t images_in(const std::string& shapes) {
    std::size_t n = 0;
    // Going on one character after each hit is enough, because the search text cannot overlap
    // itself.
    for (std::size_t at = shapes.find("image texture="); at != std::string::npos;
         at = shapes.find("image texture=", at + 1))
        ++n;
    return n;
}

// Items with icons: the face paints the current item's, the list one beside every item that has one (the
// icon list may be shorter than the items).
TEST(ComboBox, IconsArePaintedOnTheFaceAndInTheList) {
    Harness h;
    ComboOwner owner;
    // Three icons for six items: items 3 to 5 have none. The third names a theme icon and "music"
    // as well, and it has to be painted for the list's count of three to hold.
    owner.icons = {IconSpec{IconSpec::Silk{"folder"}}, IconSpec{IconSpec::Silk{"folder_link"}},
                   IconSpec{IconSpec::Themed{"no-such-theme-icon", "music"}}};
    auto ui = [&](Ui& u) { owner(u); };
    // Drawing asks for images that arrive later, so passes and waits alternate, four rounds at
    // most. The run after the loop paints what came in during the last wait.
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            h.run_until_idle(ui);
            if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
        }
        h.run_until_idle(ui);
    };
    settle();
    EXPECT_EQ(images_in(h.shape_dump()), 1u) << h.shape_dump();
    owner.current = 5;
    h.run(ui, 2);
    settle();
    EXPECT_EQ(images_in(h.shape_dump()), 0u) << "R&D has no icon";
    h.click({60, 30});
    settle();
    ASSERT_TRUE(owner.open(h));
    const std::string list = h.shape_dump(menu_window_id(owner.list, 0));
    EXPECT_EQ(images_in(list), 3u) << list;
}

// Beside an icon the caption has the face's width less 24 and the icon's 21: a label exactly that wide is
// shown whole, one point more and it is shortened.
TEST(ComboBox, TheCaptionBesideAnIconHasTheRoomLeftByTheIcon) {
    for (const float short_by : {0.0f, 1.0f}) {
        SCOPED_TRACE(short_by);
        Harness h;
        ComboOwner owner;
        owner.icons = {IconSpec{IconSpec::Silk{"folder"}}, IconSpec{IconSpec::Silk{"folder"}}};
        const float label = text_width(h.ctx(), ui_font(), "Banana");
        // For a label 50 points wide the right edge is 20 + 50 + 45 = 115, the face is 95 wide and
        // 95 - 24 - 21 = 50 remain for the caption; with short_by at 1 only 49 remain.
        owner.right = 20 + std::ceil(label) - short_by + 24 + 21;
        auto ui = [&](Ui& u) { owner(u); };
        h.run_until_idle(ui);
        const std::string shapes = h.shape_dump();
        // The quoted name is found only if the caption was drawn whole.
        EXPECT_EQ(shapes.find("\"Banana\"") != std::string::npos, short_by == 0) << shapes;
    }
}

// The test mode's "combo-open": the combo of the asked key opens its list when it is drawn able to; another
// key's combo stays closed.
TEST(ComboBox, TheAskedComboOpensWhenDrawn) {
    Harness h;
    ComboOwner c;
    const std::function<void(Ui&)> ui = [&](Ui& u) { c(u); };
    h.run(ui);
    // The ask names only the combo's key and no context, so it reaches whichever combo of that key
    // is drawn next and able to open.
    ask_combo_open("vegetable");
    h.run(ui, 2);
    EXPECT_FALSE(c.open(h)) << "another combo's key";
    c.enabled = false;
    ask_combo_open("fruit");
    h.run(ui, 2);
    EXPECT_FALSE(c.open(h)) << "disabled";
    c.enabled = true;
    h.run(ui, 2);
    EXPECT_TRUE(c.open(h)) << "the ask waited for the combo to take it";
    EXPECT_NE(h.access_dump().find("combo-box \"Banana\" expanded"), std::string::npos) << h.access_dump();
}

}  // namespace
}  // namespace kzo::ui::menu
