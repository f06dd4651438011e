/*
 * Checks the SVG icons at two levels: the address and text of a single picture, and the shapes or
 * pixels that a window ends up with. The first kind calls the icon functions directly; the second
 * runs a body through a Harness. A picture is painted only in passes after it has loaded, so
 * settle stands between a change to the body and the look at the shape dump. Clicks take effect in
 * passes run after them, so the link tests gather the result in a flag over several passes.
 */
#include "ui/icons/svg_icons.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ui/core/context.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/icons/icon_registry.hpp"
#include "ui/theme/icons/theme_icon.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {
using namespace std::chrono_literals;

std::string text_of(const ImageBytes& b) {
    return {b->begin(), b->end()};
}

// Passes until the images asked for have loaded and been painted.
void settle(testing::Harness& h, const std::function<void(Ui&)>& body) {
    // This pass is what asks for the pictures; without it wait_idle would have nothing to wait
    // for.
    h.run(body);
    ASSERT_TRUE(h.ctx().images().wait_idle(10s));
    h.run_until_idle(body);
}

TEST(SvgIcons, MarksAreNamedByColourAndCachedPerColour) {
    const ImageSource ok =
        svg_icon_texture("mark-ok", Rgba8::opaque(0x10, 0x80, 0x20), status_mark_body(StatusMark::Ok));
    EXPECT_EQ(ok.address, "bytes://kzo/mark/mark-ok-108020.svg");
    const std::string doc = text_of(ok.bytes);
    EXPECT_TRUE(doc.starts_with(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="#108020" stroke-width="2")"))
        << doc;
    // The body text differs, yet the same buffer comes back: the lookup goes by name and colour,
    // not by body. A different drawing therefore needs a different name to be seen.
    const ImageSource again = svg_icon_texture("mark-ok", Rgba8::opaque(0x10, 0x80, 0x20), "ignored: cached");
    EXPECT_EQ(again.bytes, ok.bytes);  // the same shared bytes
    // The channels are premultiplied by alpha. Dividing them out gives 8 * 255 / 128 = 16, 64 *
    // 255 / 128 = 128 and 16 * 255 / 128 = 32, which is 108020 again, and the alpha of 128 is
    // added as a fourth pair, 80.
    const ImageSource translucent =
        svg_icon_texture("mark-ok", Rgba8{8, 64, 16, 128}, status_mark_body(StatusMark::Ok));
    EXPECT_EQ(translucent.address,
              "bytes://kzo/mark/mark-ok-108020"
              "80.svg");
    EXPECT_NE(text_of(translucent.bytes).find("stroke=\"#10802080\""), std::string::npos);
}

// The stroke is given in view box units, so it has to shrink as the icon grows: 0.9 * 40 and 1.5 *
// 24 are both 36, which draws the same thickness at either size. The size is part of the address,
// which keeps the two pictures apart.
TEST(SvgIcons, EmptyStateIconsKeepTheirLineWidthAtBothSizes) {
    const ImageSource large = empty_state_icon(EmptyStateIcon::Feeds, 40, Rgba8::opaque(1, 2, 3));
    const ImageSource small = empty_state_icon(EmptyStateIcon::Feeds, 24, Rgba8::opaque(1, 2, 3));
    EXPECT_EQ(large.address, "bytes://kzo/empty/empty-feeds-40-010203.svg");
    EXPECT_EQ(small.address, "bytes://kzo/empty/empty-feeds-24-010203.svg");
    EXPECT_NE(text_of(large.bytes).find(R"(width="40" height="40")"), std::string::npos);
    EXPECT_NE(text_of(large.bytes).find(R"(stroke-width="0.900")"), std::string::npos);
    EXPECT_NE(text_of(small.bytes).find(R"(stroke-width="1.500")"), std::string::npos);
}

TEST(SvgIcons, AMarkPaintsOnceLoadedAndMirrors) {
    testing::Harness h;
    auto body = [](Ui& ui) {
        Painter p = ui.painter();
        paint_status_mark(ui, p, 10, 10, StatusMark::Fail);
    };
    h.run(body);
    EXPECT_EQ(h.shape_dump().find("image"), std::string::npos) << "nothing while it loads";
    settle(h, body);
    EXPECT_NE(h.shape_dump().find("image"), std::string::npos) << h.shape_dump();
    std::string mirrored;
    auto rtl = [&](Ui& ui) {
        Painter p = ui.painter();
        // Within the span from 0 to 100 an x becomes 100 - x, so the mark from 10 to 26 lands on
        // 74 to 90. The span stays in force until popped, hence the matching pop in the same pass.
        push_mirror_span(0, 100, true);
        paint_status_mark(ui, p, 10, 10, StatusMark::Fail);
        pop_mirror_span();
    };
    settle(h, rtl);
    EXPECT_NE(h.shape_dump().find("74"), std::string::npos) << "covers 100-26 .. 100-10: " << h.shape_dump();
}

TEST(SvgIcons, ThePanelPicksItsIconSizeByHeightAndItsLinkActivates) {
    testing::Harness h;
    bool activated = false;
    Rect panel{{0, 0}, {300, 121}};
    auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        // The call stands to the left of ||, so the label is painted on every pass even once
        // activated is true, and a later pass cannot clear the flag.
        activated = icon_label(ui, p, panel, EmptyStateIcon::Downloads, "Nothing here", "Add a download.", {},
                               "add") ||
                    activated;
    };
    settle(h, body);
    // Lower than 122 points: the 24-point icon from y = max(60.5 - 35, 8); else the 40-point one from 16.
    EXPECT_NE(h.shape_dump().find("image texture=1 px(138,26)-(162,50)"), std::string::npos)
        << h.shape_dump();
    // The body holds panel by reference, so this one point of extra height reaches the next pass
    // and switches to the 40-point icon, centred at (300 - 40) / 2 = 130.
    panel.max.y = 122;
    settle(h, body);
    EXPECT_NE(h.shape_dump().find("px(130,16)-(170,56)"), std::string::npos) << h.shape_dump();
    // With a link: the bar is 27 higher, and a click on the link's text activates it.
    panel = {{0, 0}, {300, 400}};
    auto with_link = [&](Ui& ui) {
        Painter p = ui.painter();
        activated =
            icon_label(ui, p, panel, EmptyStateIcon::Links, "No links", "", "Add links", "add") || activated;
    };
    settle(h, with_link);
    // The node is found by its accessible name, so the link must have been painted by the settle
    // before it.
    h.click_node("link:Add links");
    h.run(with_link);
    h.run(with_link);
    EXPECT_TRUE(activated);
}

TEST(SvgIcons, ALinkIgnoresTheSecondaryButton) {
    testing::Harness h;
    bool activated = false;
    auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        activated = link_label(ui, p, 20, 20, "Open the page", "page") || activated;
    };
    h.run(body);
    // On its text, which stands on the baseline at y 20.
    h.move({30, 17}).press(Button::Secondary).release(Button::Secondary);
    h.run(body);
    h.run(body);
    EXPECT_FALSE(activated);
    EXPECT_NE(h.access_dump().find("link \"Open the page\""), std::string::npos) << h.access_dump();
    // The same point as the secondary click above. That it activates now shows the earlier click
    // was ignored and did not simply miss the text.
    h.click({30, 17});
    h.run(body);
    h.run(body);
    EXPECT_TRUE(activated);
}

// One picture per built-in set, every id at 24 px in the text colour on the window colour: the goldens are
// there to review the art, and they catch a set that lost pictures.
TEST(SvgIcons, EveryBuiltInSetDrawsItsIcons) {
    for (std::string_view set : theme::kBuiltinIconSets) {
        SCOPED_TRACE(set);
        // Room for nine columns and six rows, 54 icons, in cells of 32 points that hold a 24-point
        // icon and a gap of 8.
        testing::Harness h(testing::HarnessOptions{.root_size = {9 * 32 + 8, 6 * 32 + 8}});
        auto body = [&](Ui& ui) {
            Painter p = ui.painter();
            p.rect_crisp({{0, 0}, {9 * 32 + 8, 6 * 32 + 8}}, Rgba8::opaque(250, 250, 250));
            int i = 0;
            for (const auto& row : theme::icon_ids()) {
                const float x = 8 + static_cast<float>(i % 9) * 32, y = 8 + static_cast<float>(i / 9) * 32;
                // Counted before the missing-icon check, so an id without a picture leaves its own
                // cell blank and the others keep their places. Index 10, for example, stays at x
                // 40, y 40.
                ++i;
                const auto icon =
                    theme::theme_icon_of_set(set, row.id, 24, Rgba8::opaque(0x20, 0x20, 0x28), true);
                if (!icon) continue;
                const ImageLookup got = ui.ctx().images().get(icon->address, icon->bytes, 24, 24);
                // There is no texture until the picture has loaded; the lookup in the first pass
                // starts that, and the passes at the end of settle paint it.
                if (got.texture)
                    p.image(*got.texture, {{x, y}, {x + 24, y + 24}}, {{0, 0}, {1, 1}}, icon->tint);
            }
        };
        settle(h, body);
        KZO_SKIP_WITHOUT_GPU(h);
        testing::expect_golden(h.screenshot(), fmt::format("icons/set-{}.png", set),
                               {.channel = 2, .pixels_ratio = 0.002});
    }
}

}  // namespace
}  // namespace kzo::ui
