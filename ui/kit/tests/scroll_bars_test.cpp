// Scroll bars: dragging the thumb, paging with press-and-hold on the fake clock, the mirrored horizontal
// bar, the wheel in lines, and the three looks by the shapes they paint.

#include "ui/kit/scroll_bars.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using kit_testing::shapes_of;
using kit_testing::ThemeScope;
using std::chrono::milliseconds;
using testing::Harness;

// The arrows take 17 points at each end, which leaves 200 - 34 = 166 for the track. A thumb 17
// long can travel 149 of them, and those 149 stand for the 900 of offset; the pointer positions in
// the tests follow from this.
constexpr Rect kVertical{{0, 0}, {17, 200}};  // L = 166, K = 17 for 1000 / 100, Q = 900
const Id kBar = Id::from("bar");

// The bar writes the new position back into offset, so one Bar has to live across the frames of a
// test and be captured by reference. The 16 is the step of one arrow click.
struct Bar {
    Rect rect = kVertical;
    bool vertical = true;
    float total = 1000, view = 100, offset = 0;
    void operator()(Ui& ui) { draw_scroll_bars(ui, kBar, rect, vertical, total, view, 16, offset); }
};

TEST(ScrollBars, DraggingTheThumbReachesExactlyTheRange) {
    Harness h({.gpu = false});
    Bar bar;
    auto body = [&](Ui& ui) { bar(ui); };
    h.run(body);
    h.move({8, 20}).press();  // 3 points into the thumb
    h.run(body);
    // The drag keeps the pointer's distance from the thumb's start, so the press alone moves
    // nothing.
    EXPECT_EQ(bar.offset, 0);
    h.move({8, 20 + 149});
    h.run(body);
    EXPECT_FLOAT_EQ(bar.offset, 900);
    h.move({8, 400});
    h.run(body);
    EXPECT_FLOAT_EQ(bar.offset, 900) << "beyond the end clamps";
    // Half of the 149 points of travel gives half of 900. The drag is still measured from the
    // press, so the overshoot to 400 just before leaves no trace.
    h.move({8, 20 + 149.0f / 2});
    h.run(body);
    EXPECT_FLOAT_EQ(bar.offset, 450);
    h.release();
    h.run(body);
    // The grab is kept in memory under the bar's id and has to go with the release. The key must
    // be the one the bar stores it under, since an unknown key is absent too.
    EXPECT_FALSE(h.ctx().memory().contains(kBar.with("grab")));
}

TEST(ScrollBars, HeldTrackPressPagesUntilTheThumbReachesThePointer) {
    Harness h({.gpu = false});
    Bar bar;
    bar.offset = 500;  // thumb at 100
    auto body = [&](Ui& ui) { bar(ui); };
    h.run(body);
    // The pointer is above the thumb, so the press pages back by one view of 100.
    h.move({8, 50}).press();
    h.run(body);
    EXPECT_EQ(bar.offset, 400) << "at once";
    struct Step {
        int ms;
        float offset;
    } steps[] = {{300, 400}, {100, 300}, {50, 200}, {50, 200}, {50, 200}};  // then the thumb is under it
    // No run() is needed here, as advance() draws the frames itself. Nothing repeats by 300 ms,
    // the first repeat has come by 400, the next 50 later. At offset 200 the thumb starts near 17
    // + 200 * 149 / 900 = 50, under the pointer, so paging stops with the button still down.
    for (const auto& s : steps) {
        h.advance(milliseconds(s.ms));
        EXPECT_EQ(bar.offset, s.offset) << "after " << s.ms << " ms more";
    }
    h.release();
    h.run(body);
    EXPECT_FALSE(h.ctx().memory().contains(Id(kBar).with("repeat-at")));
}

TEST(ScrollBars, HorizontalBarRunsFromTheRightInRightToLeft) {
    LanguageScope ar("ar");
    Harness h({.gpu = false});
    Bar bar;
    bar.rect = {{0, 100}, {200, 117}};
    bar.vertical = false;
    bar.offset = 100;
    auto body = [&](Ui& ui) {
        MirrorScope span(0, 400);
        bar(ui);
    };
    // Only the direction along the bar is mirrored, not its rectangle: 0 to 200 reflected in a
    // span of 400 would lie at 200 to 400, yet the click at 195 finds the start arrow, which
    // covers 183 to 200.
    h.run(body);
    h.click({195, 108});
    h.run(body);
    EXPECT_EQ(bar.offset, 84) << "the start arrow is at the right end";
    bar.offset = 0;
    h.run(body);
    h.move({180, 108}).press();  // the thumb starts at along 17: x 183 and leftwards
    h.run(body);
    h.move({130, 108});
    h.run(body);
    EXPECT_GT(bar.offset, 0) << "dragging left scrolls on";
    h.release();
}

TEST(ScrollBars, WheelInLines) {
    // A negative dy scrolls onwards, so the sign turns: 2 notches at 5 lines each give -10. Points
    // are divided by the line height of 16 (32 / 16 = 2), and a page is the 12 lines handed to
    // take_wheel_delta().
    struct Case {
        std::uint32_t system;
        WheelUnit unit;
        float dy;
        Modifiers mods;
        float lines;
    } cases[] = {
        {3, WheelUnit::Line, -1, {}, 3},
        {5, WheelUnit::Line, 2, {}, -10},
        {kWheelPage, WheelUnit::Line, -1, {}, 12},  // a page per notch
        {3, WheelUnit::Page, -1, {}, 12},
        {3, WheelUnit::Point, -32, {}, 2},
        {3, WheelUnit::Line, -1, {.ctrl = true}, 0},  // left to the zoom
        {3, WheelUnit::Line, -1, {.shift = true}, 0},
        {3, WheelUnit::Line, -1, {.alt = true}, 3},
    };
    for (const auto& c : cases) {
        // This setting outlives the harness, so each case sets its own and the test ends by
        // putting 3 back for those after it.
        set_wheel_scroll_lines(c.system);
        Harness h({.gpu = false});
        h.run([](Ui&) {});
        float lines = 0;
        std::optional<std::uint64_t> taken;
        std::uint64_t pass = 0;
        h.platform().push_event(Context::root(), Event{Event::Wheel{c.unit, {0, c.dy}, c.mods}});
        h.run([&](Ui& ui) {
            lines = take_wheel_delta(ui, 16, 12);
            taken = wheel_taken_pass(ui.ctx());
            pass = ui.ctx().viewport_pass(ui.viewport());
        });
        // The index of the case in the table, from 0, to tell failures apart.
        const int line = static_cast<int>(&c - cases);
        EXPECT_FLOAT_EQ(lines, c.lines) << line;
        // A wheel that gives no lines must stay unclaimed, so that something else can still use
        // it.
        EXPECT_EQ(taken.has_value(), c.lines != 0) << line;
        if (taken) {
            EXPECT_EQ(*taken, pass) << line;
        }
    }
    set_wheel_scroll_lines(3);
}

struct Look {
    std::size_t meshes = 0;
    std::vector<Rect> thumb_like;  // meshes 17 or 13 or 2 across and longer than 10
};

Look look(std::string_view style, Rect rect, bool hover) {
    ThemeScope scope(kit_testing::classic_with(theme::Control::Scroll, style));
    Harness h({.gpu = false});
    Bar bar;
    bar.rect = rect;
    // With offset 0 the thumb covers 17 to 34, so this hovers the track and not the thumb.
    if (hover) h.move({8, 150});
    h.run([&](Ui& ui) { bar(ui); });
    Look out;
    for (const auto& m : shapes_of<Shape::MeshS>(h.ctx())) {
        ++out.meshes;
        const auto& v = m.mesh->vertices;
        // Vertices 0 and 3 are opposite corners. The width limit leaves out the track, which is 17
        // across, and the height limit leaves out small cells.
        if (v.size() == 4) {
            const Rect r{v[0].pos, v[3].pos};
            if (r.height() >= 10 && r.width() < 17) out.thumb_like.push_back(r);
        }
    }
    return out;
}

TEST(ScrollBars, LooksByTheirShapes) {
    // classic: the thumb across 2 to 14 at along 17 .. 33.
    const Look classic = look("classic", kVertical, false);
    ASSERT_EQ(classic.thumb_like.size(), 1u);
    EXPECT_EQ(classic.thumb_like[0], (Rect{{2, 17}, {15, 34}}));
    // overlay at rest: one slim line across 8 and 9, no arrows; hovered, the pill and its arrows.
    const Look rest = look("overlay", kVertical, false);
    ASSERT_EQ(rest.thumb_like.size(), 1u);
    EXPECT_EQ(rest.thumb_like[0], (Rect{{8, 17}, {10, 34}}));
    EXPECT_EQ(rest.meshes, 1u + 1u + 4u) << "track, line, four corner cells";
    const Look hovered = look("overlay", kVertical, true);
    EXPECT_GT(hovered.meshes, 40u) << "caps, middle and both arrows cell by cell";
    // luna: three raised faces (a gradient each) and the chevrons.
    const Look luna = look("luna", kVertical, false);
    EXPECT_GT(luna.meshes, 3u + 2 * 16u);
    // A bar of 34 points has no thumb space: no thumb and no arrows, only the track.
    EXPECT_EQ(look("classic", {{0, 0}, {17, 34}}, false).meshes, 1u);
}

// Every band the bars painted, in device pixels with its colours: the looks cell by cell.
std::string band_dump(Harness& h) {
    std::string out;
    const float ppp = h.ctx().shapes(Context::root())->ppp;
    char buf[96];
    for (const auto& m : shapes_of<Shape::MeshS>(h.ctx())) {
        const auto& v = m.mesh->vertices;
        // Four vertices make one band: 0 and 3 give its corners, 0 and 2 its top and bottom
        // colours. Red is the lowest byte of a packed colour, so the hex reads alpha, blue, green,
        // red.
        for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
            std::snprintf(buf, sizeof buf, "%g,%g %g,%g %08x %08x\n", v[i].pos.x * ppp, v[i].pos.y * ppp,
                          v[i + 3].pos.x * ppp, v[i + 3].pos.y * ppp, v[i].colour, v[i + 2].colour);
            out += buf;
        }
    }
    return out;
}

TEST(ScrollBars, LooksPinnedCellByCell) {
    for (const char* style : {"overlay", "classic", "luna"}) {
        for (float ppp : {1.0f, 1.25f}) {
            for (bool hover : {false, true}) {
                ThemeScope scope(kit_testing::classic_with(theme::Control::Scroll, style));
                Harness h({.native_ppp = ppp, .gpu = false});
                if (hover) h.move({8, 60});
                float v = 300, hz = 0;
                h.run([&](Ui& ui) {
                    // Two bars in one frame need ids of their own, because what a bar remembers
                    // hangs on its id.
                    draw_scroll_bars(ui, kBar, kVertical, true, 1000, 200, 16, v);
                    draw_scroll_bars(ui, Id::from("h"), {{20, 183}, {200, 200}}, false, 400, 300, 16, hz);
                });
                // The suffix knows just two scales; a third in the loop would need its own, or it
                // would be compared with the 1.25 file.
                const std::string name = std::string("kit/scroll_") + style + (hover ? "_hover" : "") +
                                         (ppp == 1 ? "_ppp1" : "_ppp1.25") + ".txt";
                testing::expect_golden_text(band_dump(h), name);
            }
        }
    }
}

TEST(ScrollBars, ArrowsScrollEvenWithoutThumbSpace) {
    Harness h({.gpu = false});
    Bar bar;
    bar.rect = {{0, 0}, {17, 34}};
    auto body = [&](Ui& ui) { bar(ui); };
    h.run(body);
    // Two arrows of 17 use up the 34 points, so y 30 falls in the end arrow.
    h.click({8, 30});
    h.run(body);
    EXPECT_EQ(bar.offset, 16) << "a press and release in one frame";
    bar.total = 1000;
    h.press();
    h.run(body);
    h.release();
    h.run(body);
    EXPECT_EQ(bar.offset, 32) << "a press held over a frame fires once, not again on release";
}

}  // namespace
}  // namespace kzo::ui
