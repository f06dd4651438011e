// A theme's text sizes reach the toolkit: its small, body and heading sizes (through the user's text size)
// become the context's text styles, and the toolkit's own tooltip draws its text in the body style; the
// widgets' fonts move with the same sizes and a button draws its caption in its style.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;
using TS = theme::Size;

// The text-size percentage and the current theme are process-wide, so a test that changed them
// would leak into the next one. The fixture notes the theme before the test body runs and puts it
// back afterwards, whatever the result.
class TextStyles : public ::testing::Test {
  protected:
    void TearDown() override {
        set_text_size_percent(100);
        theme::set_current_theme(before);
    }
    // Starts from the classic theme and replaces three sizes. The dialog fonts keep their classic
    // values, which is what makes the points expected from ui_font below predictable.
    static void use_sizes(float small, float body, float heading) {
        theme::ResolvedTheme t = theme::classic_theme();
        t.id = "sized";
        t.sizes[TS::FontSmall] = small;
        t.sizes[TS::FontBody] = body;
        t.sizes[TS::FontHeading] = heading;
        theme::set_current_theme(std::move(t));
    }
    // The height of the tooltip a shortened button caption shows once the pointer rests on it.
    static float tooltip_height(Harness& h) {
        // The button is 75 points wide, too narrow for its caption, so the caption is shortened
        // and gets a tooltip. The styles are applied inside the scene because the tooltip reads
        // the context's table, not ui_font.
        auto scene = [&](Ui& ui) {
            apply_text_styles(ui.ctx());
            push_button(ui, {{10, 10}, {85, 31}}, "Download all the selected files now", ButtonKind::Normal,
                        false);
        };
        // The order matters: the button has to exist before the pointer moves onto it, another
        // pass has to see it hovered, and then the clock runs on past the tooltip's delay.
        h.run(scene);
        h.move({40, 20});
        h.run(scene);
        h.advance(std::chrono::milliseconds(600));
        // The tooltip is recognised by its pale yellow fill among the root's shapes. Without one
        // the result is 0, which the first caller rules out with its ASSERT_GT.
        for (const auto& s : h.ctx().shapes(Context::root())->shapes) {
            const auto* r = std::get_if<Shape::RectCrisp>(&s.what);
            if (r && r->fill == Rgba8::opaque(255, 255, 225)) return r->rect.height();
        }
        return 0;
    }
    // A member initialiser, so the theme is taken before any use_sizes call can replace it.
    theme::ThemePtr before = theme::current_theme_ptr();
};

TEST_F(TextStyles, TheThemesSmallBodyAndHeadingSizesBecomeTheToolkitsStyles) {
    struct Case {
        float small, body, heading;
        std::uint16_t percent;
    } cases[] = {
        {11, 12, 16, 100},  // the classic sizes
        {9, 20, 30, 100},
        {8, 10, 24, 150},
    };
    // The context's styles are the theme's sizes times the percentage, with no reference to the
    // dialog font: the last case gives 8 x 1.5 = 12, 10 x 1.5 = 15 and 24 x 1.5 = 36. Button and
    // monospace have no size of their own and follow the body.
    for (const auto& c : cases) {
        use_sizes(c.small, c.body, c.heading);
        set_text_size_percent(c.percent);
        Harness h;
        apply_text_styles(h.ctx());
        const float k = static_cast<float>(c.percent) / 100;
        EXPECT_FLOAT_EQ(h.ctx().text_style(TextStyle::Small).size_pt, c.small * k);
        EXPECT_FLOAT_EQ(h.ctx().text_style(TextStyle::Body).size_pt, c.body * k);
        EXPECT_FLOAT_EQ(h.ctx().text_style(TextStyle::Button).size_pt, c.body * k);
        EXPECT_FLOAT_EQ(h.ctx().text_style(TextStyle::Monospace).size_pt, c.body * k);
        EXPECT_EQ(h.ctx().text_style(TextStyle::Monospace).family.kind, Family::Monospace);
        EXPECT_FLOAT_EQ(h.ctx().text_style(TextStyle::Heading).size_pt, c.heading * k);
    }
}

TEST_F(TextStyles, TheTooltipGrowsWithTheThemesBodyText) {
    // Small and heading stay at 11 and 16 for the first two measurements, so a difference in
    // height can come from the body size alone.
    use_sizes(11, 12, 16);
    Harness normal;
    const float at_twelve = tooltip_height(normal);
    ASSERT_GT(at_twelve, 0) << normal.shape_dump();
    use_sizes(11, 24, 16);
    Harness large;
    const float at_twenty_four = tooltip_height(large);
    EXPECT_GT(at_twenty_four, at_twelve + 8) << "the body text's size did not reach the tooltip";
    // The reverse check: the body is back at 12 while small and heading move in opposite
    // directions, so the height must return to the first one exactly.
    use_sizes(6, 12, 40);
    Harness others;
    EXPECT_FLOAT_EQ(tooltip_height(others), at_twelve) << "only the body size sizes the tooltip";
}

TEST_F(TextStyles, TheWidgetsFontsMoveWithTheThemesSizesFromTheClassicOnes) {
    struct Case {
        float small, body, heading;
        std::uint16_t percent;
        float small_pt, body_pt, heading_pt;  // from the dialog font (11) and its bold (13)
    } cases[] = {
        {11, 12, 16, 100, 11, 11, 13},  // the classic sizes draw as they always have
        {9, 20, 30, 100, 9, 19, 27},
        {8, 10, 24, 150, 12, 13.5f, 31.5f},
    };
    for (const auto& c : cases) {
        use_sizes(c.small, c.body, c.heading);
        set_text_size_percent(c.percent);
        const std::string what = "body " + std::to_string(c.body) + " at " + std::to_string(c.percent) + " %";
        EXPECT_FLOAT_EQ(ui_font(TextStyle::Small).size_pt, c.small_pt) << what;
        EXPECT_FLOAT_EQ(ui_font(TextStyle::Body).size_pt, c.body_pt) << what;
        EXPECT_FLOAT_EQ(ui_font(TextStyle::Button).size_pt, c.body_pt) << what;
        EXPECT_FLOAT_EQ(ui_font(TextStyle::Monospace).size_pt, c.body_pt) << what;
        EXPECT_EQ(ui_font(TextStyle::Monospace).family.kind, Family::Monospace) << what;
        EXPECT_FLOAT_EQ(ui_font(TextStyle::Heading).size_pt, c.heading_pt) << what;
        EXPECT_EQ(ui_font(TextStyle::Heading).family.name, "tahoma-bold") << what;
        EXPECT_EQ(ui_font(), ui_font(TextStyle::Body)) << what << ": body text unless a scope says otherwise";
        {
            const TextStyleScope small(TextStyle::Small);
            EXPECT_EQ(ui_font(), ui_font(TextStyle::Small)) << what;
            {
                const TextStyleScope heading(TextStyle::Heading);
                EXPECT_EQ(ui_font(), ui_font(TextStyle::Heading)) << what;
            }
            EXPECT_EQ(ui_font(), ui_font(TextStyle::Small))
                << what << ": an inner scope gives the outer back";
        }
        EXPECT_EQ(ui_font(), ui_font(TextStyle::Body)) << what;
    }
}

// The button is 200 points wide so that the caption is not shortened; the search below looks for
// the whole word.
TEST_F(TextStyles, AButtonDrawsItsCaptionInTheButtonStyle) {
    for (const float body : {12.0f, 18.0f}) {
        use_sizes(11, body, 16);
        Harness h;
        h.run([](Ui& ui) { push_button(ui, {{10, 10}, {210, 40}}, "Download", ButtonKind::Normal, false); });
        // Points into a block owned by the context's shapes, so it may be read until the harness
        // runs another pass.
        const TextBlock* caption = nullptr;
        for (const auto& s : h.ctx().shapes(Context::root())->shapes) {
            const auto* t = std::get_if<Shape::Text>(&s.what);
            if (t && t->block && t->block->text == "Download") caption = t->block.get();
        }
        ASSERT_NE(caption, nullptr) << h.shape_dump();
        // Laid out in black whatever colour the button used, since just the rectangles are
        // compared.
        const auto wanted =
            h.ctx().fonts().line("Download", ui_font(TextStyle::Button), Rgba8::opaque(0, 0, 0));
        // The dialog font is 11 and the classic body 12, so the shift leaves body - 1: 11 points
        // for 12, 17 for 18.
        EXPECT_FLOAT_EQ(ui_font(TextStyle::Button).size_pt, body - 1);
        EXPECT_FLOAT_EQ(caption->rect.width(), wanted->rect.width()) << "body " << body;
        EXPECT_FLOAT_EQ(caption->rect.height(), wanted->rect.height()) << "body " << body;
    }
}

}  // namespace
}  // namespace kzo::ui
