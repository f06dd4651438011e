// Mirroring follows the innermost span and the language read at each push.

#include "ui/kit/mirror.hpp"

#include <gtest/gtest.h>

#include "ui/kit/tests/kit_fixtures.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;

TEST(Mirror, SpansFollowTheLanguageAndNest) {
    {
        LanguageScope en("en");
        // In a left-to-right language the scope still pushes a span, but one without an axis, so
        // mirror returns its input unchanged.
        MirrorScope outer(0, 400);
        EXPECT_FALSE(mirror_axis());
        EXPECT_EQ(mirror(Rect{{10, 1}, {30, 2}}), (Rect{{10, 1}, {30, 2}}));
    }
    LanguageScope ar("ar");
    ASSERT_TRUE(ui_is_rtl());
    {
        MirrorScope outer(0, 400);
        // The axis is left plus right, and a point x moves to axis - x. The rectangle's edges 10
        // and 30 become 390 and 370 and trade places, so min stays the smaller.
        EXPECT_EQ(mirror_axis(), 400.0f);
        EXPECT_EQ(mirror(Rect{{10, 1}, {30, 2}}), (Rect{{370, 1}, {390, 2}}));
        {
            MirrorScope ltr(100, 200, false);
            EXPECT_FALSE(mirror_axis()) << "a left-to-right region inside a mirrored one";
            {
                MirrorScope inner(100, 200);
                // The axis is 100 + 200 = 300, so 120 goes to 180.
                EXPECT_EQ(mirror_x(120), 180);
            }
        }
        EXPECT_EQ(mirror_x(10), 390) << "the outer axis again";
    }
    // Passes only if each scope above popped exactly the span it pushed.
    EXPECT_FALSE(pop_mirror_span()) << "an empty stack pops nothing";
    EXPECT_FALSE(mirror_axis());
}

TEST(Mirror, LanguageChangeTakesEffectAtTheNextPush) {
    LanguageScope ar("ar");
    push_mirror_span(0, 100);
    {
        LanguageScope en("en");
        EXPECT_EQ(mirror_axis(), 100.0f) << "the span pushed before the change stays";
        push_mirror_span(0, 100);
        EXPECT_FALSE(mirror_axis());
        const auto off = pop_mirror_span();
        ASSERT_TRUE(off);
        // A span pushed without mirroring is stored with NaN edges, so pushes and pops stay paired
        // in either direction.
        EXPECT_TRUE(std::isnan(off->left) && std::isnan(off->right));
    }
    const auto on = pop_mirror_span();
    ASSERT_TRUE(on);
    EXPECT_EQ(on->right, 100);
}

}  // namespace
}  // namespace kzo::ui
