/*
 * Checks how a scroll area turns wheel input, forced offsets, keep-in-view requests and thumb
 * drags into an offset between 0 and the content height less the view height. The Area fixture
 * owns the harness and the settings: tests change its fields between runs, and its closure writes
 * the results back into out and body_max. The offset itself lives on from pass to pass outside the
 * fixture.
 */
#include "ui/core/scroll_area.hpp"

#include <gtest/gtest.h>

#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;

struct Area {
    Harness h;
    Rect view{{0, 0}, {200, 100}};
    ScrollOptions options;
    float content_h = 1000;
    std::optional<Rect> keep;
    ScrollOutput out;
    Rect body_max;

    std::function<void(Ui&)> body() {
        return [this](Ui& ui) {
            out = scroll_area(ui, view, Id::from("list"), options, [this](Ui& inner) {
                body_max = inner.max_rect();
                scroll_content_reach(inner, Rect::from_size(inner.max_rect().min, {150, content_h}));
                // keep is in content coordinates, while the body's origin moves with the
                // scrolling, so it is shifted by that origin: at offset 420 the range 450..470
                // becomes 30..50, inside the view's 0..100.
                if (keep) scroll_keep_in_view(inner, keep->translated(inner.max_rect().min));
            });
        };
    }
    Area& run() {
        h.run(body());
        return *this;
    }
};

TEST(ScrollArea, TheWheelScrollsByLinesWithinTheContent) {
    Area a;
    a.run().run();
    EXPECT_EQ(a.out.content_size.y, 1000);
    EXPECT_EQ(a.out.max_offset.y, 900);
    a.h.move({50, 50}).wheel(-3);
    a.run();
    EXPECT_EQ(a.out.offset.y, 48) << "three lines of 16 pt";
    EXPECT_EQ(a.body_max.min.y, -48) << "the body is drawn shifted";
    a.h.wheel(-100);
    a.run();
    EXPECT_EQ(a.out.offset.y, 900) << "clamped at the end";
    a.h.wheel(+1000);
    a.run();
    EXPECT_EQ(a.out.offset.y, 0);
    // Not over the view: the wheel is left for others.
    a.h.move({50, 150}).wheel(-3);
    a.run();
    EXPECT_EQ(a.out.offset.y, 0);
}

TEST(ScrollArea, AForcedOffsetWinsAndShortContentDoesNotScroll) {
    Area a;
    a.run();
    a.options.forced_offset = Vec2{0, 300};
    a.run();
    EXPECT_EQ(a.out.offset.y, 300);
    a.options.forced_offset.reset();
    a.run();
    EXPECT_EQ(a.out.offset.y, 300) << "the forced offset is kept";
    a.content_h = 80;
    a.run().run();
    EXPECT_EQ(a.out.offset.y, 0);
    EXPECT_EQ(a.out.max_offset.y, 0);
    EXPECT_EQ(a.h.shape_dump(), "") << "no bar for content that fits";
}

TEST(ScrollArea, KeepInViewMovesTheOffsetJustEnough) {
    Area a;
    a.options.show_bar = false;
    a.run().run();
    a.keep = Rect{{0, 500}, {10, 520}};
    a.run();
    EXPECT_TRUE(a.out.moved);
    EXPECT_EQ(a.out.offset.y, 420) << "the rectangle's bottom at the view's bottom";
    EXPECT_GE(a.h.run_until_idle(a.body()), 1) << "a move asks for another pass";
    // Once the offset is right the same request moves nothing, so the passes come to an end.
    EXPECT_FALSE(a.out.moved);
    a.keep = Rect{{0, 450}, {10, 470}};
    a.run();
    EXPECT_EQ(a.out.offset.y, 420) << "already visible: no move";
    a.keep = Rect{{0, 100}, {10, 120}};
    a.run();
    EXPECT_EQ(a.out.offset.y, 100) << "above: its top at the view's top";
}

TEST(ScrollArea, TheBarShowsWhereTheViewIsAndItsThumbDrags) {
    Area a;
    a.run().run();
    const std::string dump = a.h.shape_dump();
    EXPECT_NE(dump.find("rect_crisp px(188,0)-(200,100)"), std::string::npos) << dump;
    // In proportion the thumb would be 100 × 100 / 1000 = 10 high; the 16 expected here is more
    // than that.
    EXPECT_NE(dump.find("rect_crisp px(190,0)-(198,16)"), std::string::npos)
        << "the thumb at the top" << dump;
    a.h.move({194, 8}).press();
    a.run();
    // Pressed at 8 and moved to 99, the thumb is pulled by 91 where only 100 - 16 = 84 are free,
    // so it stops at the end.
    a.h.move({194, 99});
    a.run();
    a.h.release();
    a.run();
    EXPECT_EQ(a.out.offset.y, 900) << "dragged to the bottom";
}

}  // namespace
}  // namespace kzo::ui
