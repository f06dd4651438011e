// A theme's small, body and heading sizes reach what the main window draws: the list's rows and the tree in
// body text, the toolbar's captions in the button style, the status strip in small text and the empty list's
// title as a heading, each moved by as much as the theme moves its style from the classic sizes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

using main_testing::MainHarness;
using TS = theme::Size;

class MainTextSizes : public ::testing::Test {
  protected:
    void TearDown() override { theme::set_current_theme(before); }
    static void use_sizes(float small, float body, float heading) {
        theme::ResolvedTheme t = theme::classic_theme();
        t.id = "sized";
        t.sizes[TS::FontSmall] = small;
        t.sizes[TS::FontBody] = body;
        t.sizes[TS::FontHeading] = heading;
        theme::set_current_theme(std::move(t));
    }
    // The drawn block of the first text shape that holds `part` and lies at or below `below`.
    static const TextBlock* drawn(MainHarness& m, std::string_view part, float below = 0) {
        for (const auto& s : m.h.ctx().shapes(Context::root())->shapes) {
            const auto* t = std::get_if<Shape::Text>(&s.what);
            if (t && t->block && t->block->text.contains(part) && t->pos.y >= below) return t->block.get();
        }
        return nullptr;
    }
    theme::ThemePtr before = theme::current_theme_ptr();
};

// The text as drawn has the extent of the same text laid out at `size` in `family`, and not at the
// classic size when that differs.
void expect_drawn_at(MainHarness& m, const TextBlock* block, float size, std::string_view family,
                     float classic, std::string_view what) {
    ASSERT_NE(block, nullptr) << what << " is not drawn\n" << m.h.shape_dump();
    const auto at = [&](float pt) {
        return m.h.ctx().fonts().line(block->text, FontId{pt, {Family::Named, std::string(family)}},
                                      Rgba8::opaque(0, 0, 0));
    };
    const auto wanted = at(size);
    EXPECT_FLOAT_EQ(block->rect.width(), wanted->rect.width()) << what << " '" << block->text << "'";
    EXPECT_FLOAT_EQ(block->rect.height(), wanted->rect.height()) << what << " '" << block->text << "'";
    if (size != classic) {
        EXPECT_NE(block->rect.height(), at(classic)->rect.height()) << what;
    }
}

TEST_F(MainTextSizes, TheListButtonsStatusStripAndHeadingDrawAtTheThemesSizes) {
    struct Case {
        float small, body, heading;
        // What the widgets draw: the dialog font (11) and its bold (13) moved by the theme.
        float small_pt, body_pt, heading_pt;
    } cases[] = {
        {11, 12, 16, 11, 11, 13},  // the classic sizes
        {8, 15, 22, 8, 14, 19},
        {14, 10, 12, 14, 9, 9},
    };
    for (const auto& c : cases) {
        use_sizes(c.small, c.body, c.heading);
        const std::string what = "small " + std::to_string(c.small) + ", body " + std::to_string(c.body);
        MainHarness full;
        full.with_items(main_testing::every_state());
        full.settle();
        expect_drawn_at(full, drawn(full, "movie.mkv"), c.body_pt, "tahoma", 11, what + ": a list row");
        expect_drawn_at(full, drawn(full, "All Downloads"), c.body_pt, "tahoma", 11, what + ": the tree");
        expect_drawn_at(full, drawn(full, "Resume"), c.body_pt, "tahoma", 11, what + ": a toolbar button");
        expect_drawn_at(full, drawn(full, "downloads", 570), c.small_pt, "tahoma", 11,
                        what + ": the status strip");
        MainHarness empty;
        empty.settle();
        const std::string title = "No downloads";
        expect_drawn_at(empty, drawn(empty, title), c.heading_pt, "tahoma-bold", 13, what + ": the heading");
    }
}

}  // namespace
}  // namespace kzo::window
