// The combo field's arrow as a user clicks it: it opens the list, the click on the arrow that closes the
// open list (pressed and released in passes of their own) does not open it again, and the next click opens
// it.

#include "app/window/dialogs/download/combo_field.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

constexpr Rect kField{{20, 20}, {320, 43}};

struct Combo {
    bool open = false;
    int opened = 0;
    std::vector<std::string> items{"https://a.test/one.zip", "https://a.test/two.zip"};

    void operator()(Ui& ui) {
        if (combo_arrow_button(ui, kField, "combo", open).clicked()) {
            open = !open;
            opened += open ? 1 : 0;
        }
        if (open) combo_list_popup(ui, "combo-list", kField, items, "(none)", open);
    }
};

TEST(ComboField, TheArrowClickThatClosesTheListDoesNotOpenItAgain) {
    testing::Harness h({.gpu = false});
    Combo c;
    auto body = [&](Ui& ui) { c(ui); };
    const Vec2 arrow{kField.max.x - 8, 31};
    h.run(body);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        h.click(arrow);
        h.run_until_idle(body);
        ASSERT_TRUE(c.open) << "a click on the arrow opens the list";
        EXPECT_EQ(c.opened, round);
        // Pressed and released in passes of their own, as a hand does: the press closes the list.
        h.move(arrow).press();
        h.run_until_idle(body);
        h.release();
        h.run_until_idle(body);
        EXPECT_FALSE(c.open) << "closed, not opened again";
        EXPECT_EQ(c.opened, round);
    }
}

}  // namespace
}  // namespace kzo::ui
