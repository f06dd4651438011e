// In-window areas of one band: stacked in the order first shown, raised by a press, forgotten when not
// shown; the hit test and the drawing order agree.

#include <gtest/gtest.h>

#include <string>

#include "ui/core/context.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;

const Id kFilter = Id::from("column-filter");
const Id kMenu = Id::from("menu");
const Rgba8 kFilterColour = Rgba8::opaque(200, 0, 0);
const Rgba8 kMenuColour = Rgba8::opaque(0, 0, 200);
// The filter spans 10..110 across, the menu 60..160: they overlap on 60..110.
const Rect kFilterBox{{10, 10}, {110, 60}};
const Rect kMenuBox{{60, 10}, {160, 60}};

struct Screen {
    bool show_filter = true, show_menu = true;
    Response under, filter, menu;
    std::function<void(Ui&)> body() {
        return [this](Ui& ui) {
            under = ui.interact(Rect{{0, 0}, {200, 100}}, Id::from("list"), Sense::button());
            if (show_filter) {
                Ui a = ui.area(kFilter, BandOrder::Foreground, kFilterBox.min);
                a.painter().rect_crisp(kFilterBox, kFilterColour);
                filter = a.interact(kFilterBox, Id::from("filter-body"), Sense::button());
            }
            if (show_menu) {
                Ui a = ui.area(kMenu, BandOrder::Foreground, kMenuBox.min);
                a.painter().rect_crisp(kMenuBox, kMenuColour);
                menu = a.interact(kMenuBox, Id::from("menu-body"), Sense::button());
            }
        };
    }
};

// Which area the drawing puts on top: the colour whose quad comes later in the mesh.
std::string drawn_on_top(Harness& h) {
    const auto mesh = h.ctx().mesh(Context::root());
    std::string top;
    for (const auto& v : mesh->vertices) {
        if (v.colour == kFilterColour.packed()) top = "filter";
        if (v.colour == kMenuColour.packed()) top = "menu";
    }
    return top;
}

// Which widget a click in the overlap reaches.
std::string clicked_in_overlap(Harness& h, Screen& s) {
    h.click({80, 30});
    h.run(s.body());
    return s.filter.clicked() ? "filter" : s.menu.clicked() ? "menu" : s.under.clicked() ? "under" : "none";
}

TEST(Areas, StackInTheOrderFirstShownAndAPressRaisesOne) {
    Harness h;
    Screen s;
    h.run(s.body());
    h.run(s.body());
    EXPECT_EQ(drawn_on_top(h), "menu") << "shown later, lies higher";
    EXPECT_EQ(clicked_in_overlap(h, s), "menu");
    // A press on the filter where the menu does not cover it brings the filter up.
    h.click({20, 30});
    h.run(s.body());
    EXPECT_TRUE(s.filter.clicked());
    EXPECT_EQ(drawn_on_top(h), "filter");
    EXPECT_EQ(clicked_in_overlap(h, s), "filter");
    EXPECT_EQ(drawn_on_top(h), "filter");
    // And back: a press on the menu's own part.
    h.click({150, 30});
    h.run(s.body());
    EXPECT_TRUE(s.menu.clicked());
    EXPECT_EQ(drawn_on_top(h), "menu");
    EXPECT_EQ(clicked_in_overlap(h, s), "menu");
}

TEST(Areas, OneNotShownIsForgottenAndComesBackOnTop) {
    Harness h;
    Screen s;
    h.run(s.body());
    h.click({20, 30});
    h.run(s.body());
    ASSERT_EQ(drawn_on_top(h), "filter");
    s.show_menu = false;
    h.run(s.body());
    EXPECT_EQ(drawn_on_top(h), "filter");
    s.show_menu = true;
    h.run(s.body());
    EXPECT_EQ(drawn_on_top(h), "menu") << "shown anew, it goes on top";
    // Only the main band lies under both.
    s.show_filter = s.show_menu = false;
    h.run(s.body());
    EXPECT_EQ(clicked_in_overlap(h, s), "under");
}

TEST(Areas, ShapeDumpNamesTheArea) {
    Harness h;
    Screen s;
    s.show_filter = false;
    h.run(s.body());
    EXPECT_NE(h.shape_dump().find("band=Foreground area=" + kMenu.short_form()), std::string::npos)
        << h.shape_dump();
    const ShapeList* shapes = h.ctx().shapes(Context::root());
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->areas, (std::vector<Id>{kMenu}));
}

}  // namespace
}  // namespace kzo::ui
