// The widgets' look, pinned at 1 and 1.25 pixels per point: the shapes each paints (text goldens, which do
// not depend on the rasteriser) and, where OpenGL is at hand, the pictures. The text face is the harness's
// DejaVu for every family, so the pictures do not follow the system's fonts.

#include <gtest/gtest.h>

#include <string>

#include "app/ui/kit/check_box.hpp"
#include "app/ui/kit/push_button.hpp"
#include "app/ui/kit/radio_button.hpp"
#include "app/ui/kit/scroll_bars.hpp"
#include "app/ui/kit/snapped.hpp"
#include "app/ui/kit/tab_strip.hpp"
#include "app/ui/kit/tests/kit_fixtures.hpp"
#include "app/ui/testing/golden.hpp"
#include "app/ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::ThemeScope;
using testing::Harness;

const TabSpec kTabs[] = {{"General", 0, 64, 2, 62}, {"Speed", 64, 124, 66, 122}};

void gallery(Ui& ui) {
    Painter p = ui.painter();
    fill_rect_snapped(p, {{0, 0}, {360, 240}}, theme::theme_colour(theme::Role::Window));
    push_button(ui, {{10, 10}, {85, 31}}, "&Close", ButtonKind::Normal, false);
    push_button(ui, {{95, 10}, {170, 31}}, "OK", ButtonKind::Default, false);
    push_button(ui, {{180, 10}, {255, 31}}, "Apply", ButtonKind::Disabled, false);
    push_button(ui, {{265, 10}, {340, 31}}, "Start", ButtonKind::Accent, false);
    bool on = true, off = false;
    check_box(ui, 10, 45, on, "Checked");
    check_box(ui, 120, 45, off, "Unchecked");
    check_box(ui, 230, 45, off, "Disabled", false);
    radio_button(ui, 10, 65, true, "Chosen");
    radio_button(ui, 120, 65, false, "Other");
    tab_strip(ui, {10, 85}, {{10, 85}, {200, 150}}, kTabs, 0);
    float offset = 300;
    draw_scroll_bars(ui, Id::from("gallery-bar"), {{330, 45}, {347, 230}}, true, 1000, 200, 16, offset);
}

void check_gallery(std::string_view style, float ppp) {
    theme::ResolvedTheme t = kit_testing::classic_with(theme::Control::Button, style);
    t.controls[theme::Control::Check] = theme::control_style_of(theme::Control::Check, style).value_or(0);
    t.controls[theme::Control::Scroll] = theme::control_style_of(theme::Control::Scroll, "classic").value();
    ThemeScope scope(t);
    Harness h({.native_ppp = ppp, .root_size = {360, 240}});
    h.run(gallery);
    h.run(gallery);
    const std::string name = "kit/gallery_" + std::string(style) + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(h.shape_dump(), name + ".txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(), name + ".png");
}

TEST(Gallery, FluentAtOnePixelPerPoint) {
    check_gallery("fluent", 1);
}
TEST(Gallery, FluentAtOneAndAQuarter) {
    check_gallery("fluent", 1.25f);
}
TEST(Gallery, LunaAtOnePixelPerPoint) {
    check_gallery("luna", 1);
}
TEST(Gallery, AquaAtOneAndAQuarter) {
    check_gallery("aqua", 1.25f);
}

}  // namespace
}  // namespace kzo::ui
