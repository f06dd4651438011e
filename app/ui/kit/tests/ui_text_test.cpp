// The text kit: the interface font's size, shortening with "..." and the baseline a block is painted on.

#include "app/ui/kit/ui_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/ui/kit/tests/kit_fixtures.hpp"
#include "app/ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using kit_testing::shapes_of;
using kit_testing::ThemeScope;
using testing::Harness;

// Sets the process-wide percentage for one scope; the destructor puts the former value back even
// when a test returns early, so later tests start from the same size.
class PercentScope {
  public:
    explicit PercentScope(std::uint16_t p) : before_(text_size_percent()) { set_text_size_percent(p); }
    ~PercentScope() { set_text_size_percent(before_); }

  private:
    std::uint16_t before_;
};

TEST(UiText, FontSizeFollowsPercentageAndCjkMinimum) {
    theme::ResolvedTheme t = theme::classic_theme();
    t.sizes[theme::Size::FontDialog] = 9;
    t.sizes[theme::Size::FontCjk] = 12;
    ThemeScope theme(t);
    // 9 x 1.25 is 11.25, which English keeps. Japanese at 125 gives the same 11.25 and is raised
    // to the minimum of 12, at 150 its 13.5 is already above it, and Korean at 75 goes from 6.75
    // to 12.
    struct Case {
        const char* language;
        std::uint16_t percent;
        float size;
    } cases[] = {{"en", 125, 11.25f}, {"en", 100, 9}, {"ja", 125, 12}, {"ja", 150, 13.5f}, {"ko", 75, 12}};
    for (const auto& c : cases) {
        LanguageScope lang(c.language);
        PercentScope percent(c.percent);
        EXPECT_FLOAT_EQ(ui_font().size_pt, c.size) << c.language << " " << c.percent;
        EXPECT_EQ(ui_font().family, (Family{Family::Named, "tahoma"}));
    }
}

TEST(UiText, FitTextKeepsTheLongestPrefixThatFits) {
    Harness h({.gpu = false});
    Context& ctx = h.ctx();
    const FontId f = ui_font();
    const std::string text = "Download complete";
    const float full = text_width(ctx, f, text);
    EXPECT_EQ(fit_text(ctx, f, text, full), text) << "a text that fits is unchanged";
    EXPECT_EQ(fit_text(ctx, f, text, 1), "...") << "not even the mark fits";
    // From a point too narrow for the full text down to room for a single letter and the mark.
    for (float room : {full - 1, full / 2, text_width(ctx, f, "D...")}) {
        const std::string fitted = fit_text(ctx, f, text, room);
        ASSERT_TRUE(fitted.ends_with("...")) << room;
        // The length of the kept prefix without the three dots. The text is ASCII, so k + 1 bytes
        // are exactly one character more.
        const std::size_t k = fitted.size() - 3;
        EXPECT_LE(text_width(ctx, f, fitted), room);
        EXPECT_GT(text_width(ctx, f, text.substr(0, k + 1) + "..."), room)
            << "one more character is too wide";
    }
    // Whole characters: never half of "é".
    const std::string accented = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
    // Room for exactly two letters and the mark. Each "é" takes two bytes, so a cut counted in
    // bytes could split one.
    const std::string cut = fit_text(ctx, f, accented, text_width(ctx, f, "\u00e9\u00e9..."));
    EXPECT_EQ(cut, "\u00e9\u00e9...");
}

TEST(UiText, PaintPutsTheFirstBaselineOnY1) {
    for (float size : {8.0f, 11.0f, 17.0f}) {
        Harness h({.gpu = false});
        Rect covered;
        std::shared_ptr<const TextBlock> block;
        // The block and the rectangle are captured by reference, to be checked once the frame is
        // over.
        h.run([&](Ui& ui) {
            Painter p = ui.painter();
            block = layout_text(ui.ctx(), FontId{size, {}}, "Baseline", kBlack);
            covered = paint_text_block(p, 20.4f, 10, block, kBlack);
        });
        // 20.4 rounds to 20.
        EXPECT_EQ(covered.min.x, 20);
        // y is 10, so the baseline belongs at 11; half a point is allowed because the block lands
        // on whole points.
        EXPECT_NEAR(covered.min.y + block->rows.at(0).baseline, 11, 0.5f) << size;
        const auto texts = shapes_of<Shape::Text>(h.ctx());
        ASSERT_EQ(texts.size(), 1u);
        // The rectangle handed back must start where the text shape was really put.
        EXPECT_EQ(texts[0].pos, covered.min);
    }
}

TEST(UiText, LayoutFollowsTheInterfaceDirection) {
    Harness h({.gpu = false});
    // Checked before the Arabic scope opens; the same Latin text then changes direction through
    // the language alone.
    EXPECT_EQ(layout_text(h.ctx(), ui_font(), "Open", kBlack)->paragraph, Dir::Ltr);
    LanguageScope ar("ar");
    EXPECT_EQ(layout_text(h.ctx(), ui_font(), "Open", kBlack)->paragraph, Dir::Rtl)
        << "a Latin caption in a right-to-left interface";
}

}  // namespace
}  // namespace kzo::ui
