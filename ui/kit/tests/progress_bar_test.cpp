// The progress bar's span (filled to a fraction, or the marquee's block over time), the chunks of the
// "blocks" style, and where each style's fill lands, also filled from the right in a right-to-left span.

#include "ui/kit/progress_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

using kit_testing::shapes_of;
using kit_testing::ThemeScope;
using testing::Harness;

TEST(ProgressBar, TheSpanOfAFractionAndOfTheMarquee) {
    struct Case {
        bool determinate;
        float fraction;
        double time;
        ProgressSpan span;
    } cases[] = {
        {true, 0.5f, 0, {0, 0.5f}},       {true, 1.5f, 0, {0, 1}},
        {true, -0.2f, 0, {0, 0}},         {false, 0, 0, {0, 0}},
        {false, 0, 0.5, {0.02f, 0.42f}},  {false, 0, 1.5, {0.86f, 1}},
        {false, 0.7f, 2.5, {0.3f, 0.7f}},  // the fraction does not count; every 1 2/3 s a new sweep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fraction) + " at " + std::to_string(c.time));
        const ProgressSpan got = progress_span(c.determinate, c.fraction, c.time);
        EXPECT_NEAR(got.start, c.span.start, 1e-4);
        EXPECT_NEAR(got.end, c.span.end, 1e-4);
    }
}

TEST(ProgressBar, BlocksAreHalfTheInnerHeightWideTwoPointsApart) {
    using Chunks = std::vector<std::pair<float, float>>;
    struct Case {
        float width, height, b, c;
        Chunks chunks;
    } cases[] = {
        // A bar 10 high with a 1-point border: inner height 6, chunks 4 wide, 6 from start to start.
        {100, 6, 0, 10, {{0, 4}, {6, 10}}},
        {100, 6, 0, 7, {{0, 4}, {6, 10}}},               // a chunk begun before the end is whole
        {100, 6, 8, 20, {{8, 10}, {12, 16}, {18, 22}}},  // the marquee's block cuts the first
        {100, 6, 5, 7, {{6, 10}}},                       // begun in a gap: the next chunk
        {9, 6, 0, 9, {{0, 4}, {6, 9}}},                  // never past the inner width
        {100, 2, 0, 7, {{0, 4}, {6, 10}}},               // at least 4 wide
        {100, 14, 0, 12, {{0, 7}, {9, 16}}},
        {0, 6, 0, 5, {}},
        {100, 6, 5, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.b));
        EXPECT_EQ(progress_chunks(c.width, c.height, c.b, c.c), c.chunks);
    }
}

// The fill of a half-full bar 200 wide: the left half, or the right half in a right-to-left span.
TEST(ProgressBar, EachStyleFillsFromItsStartAndFromTheRightWhenMirrored) {
    for (const std::string style : {"line", "bar"}) {
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(style + (mirrored ? " mirrored" : ""));
            ThemeScope theme(kit_testing::classic_with(theme::Control::Progress, style));
            Harness h({.gpu = false});
            h.run([&](Ui& ui) {
                MirrorScope span(0, 220, mirrored);
                Painter p = ui.painter();
                paint_progress_bar(p, {{10, 10}, {210, 20}}, true, 0.5f, 0);
            });
            const Rgba8 bar = theme::theme_colour(theme::Role::ProgressBar);
            std::vector<Rect> fills;
            for (const auto& r : shapes_of<Shape::RectFill>(h.ctx()))
                if (r.fill == bar) fills.push_back(r.rect);
            ASSERT_EQ(fills.size(), 1u);
            const float b = style == "bar" ? theme::theme_size(theme::Size::Border) : 0;
            const float half = (200 - 2 * b) / 2;
            // Mirrored about 220: the bar lies from 10 to 210 still, its fill from the right end.
            const float left = mirrored ? 210 - b - half : 10 + b;
            EXPECT_NEAR(fills[0].min.x, left, 1e-3);
            EXPECT_NEAR(fills[0].max.x, left + half, 1e-3);
        }
    }
    // The styled ones paint track, chunks or fill, and edge; the others leave them to the plain painter.
    const std::pair<const char*, bool> styles[] = {{"blocks", true}, {"gloss", true}, {"line", false}};
    for (const auto& [style, styled] : styles) {
        SCOPED_TRACE(style);
        ThemeScope theme(kit_testing::classic_with(theme::Control::Progress, style));
        Harness h({.gpu = false});
        bool painted = false;
        h.run([&](Ui& ui) {
            Painter p = ui.painter();
            painted = paint_styled_progress_bar(p, {{0, 0}, {100, 10}}, 0, 0.5f, kBlack, false);
        });
        EXPECT_EQ(painted, styled);
        EXPECT_EQ(shapes_of<Shape::RectStroke>(h.ctx()).size(), styled ? 1u : 0u);
    }
}

}  // namespace
}  // namespace kzo::ui
