// The widgets' look, pinned at 1 and 1.25 pixels per point: the shapes each paints (text goldens, which do
// not depend on the rasteriser) and, where OpenGL is at hand, the pictures. The text face is the harness's
// DejaVu for every family, so the pictures do not follow the system's fonts.

#include <gtest/gtest.h>

#include <string>

#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/multiline_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/tab_strip.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::ThemeScope;
using testing::Harness;

// Each hit range reaches 2 points beyond the tab on both sides, as TabSpec asks, so the two ranges
// meet at 64 without a gap.
const TabSpec kTabs[] = {{"General", 0, 64, 2, 62}, {"Speed", 64, 124, 66, 122}};

// Places each widget at fixed coordinates within 360 by 240, the root size of the harness. Moving
// or adding one changes the text and picture goldens of each style that uses this body.
void gallery(Ui& ui) {
    Painter p = ui.painter();
    fill_rect_snapped(p, {{0, 0}, {360, 240}}, theme::theme_colour(theme::Role::Window));
    push_button(ui, {{10, 10}, {85, 31}}, "&Close", ButtonKind::Normal, false);
    push_button(ui, {{95, 10}, {170, 31}}, "OK", ButtonKind::Default, false);
    push_button(ui, {{180, 10}, {255, 31}}, "Apply", ButtonKind::Disabled, false);
    push_button(ui, {{265, 10}, {340, 31}}, "Start", ButtonKind::Accent, false);
    // The values are locals and start afresh in each pass, so a repeated run paints the same
    // picture; the scroll offset below works likewise.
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

// Compares the gallery in one button style and at one scale with its stored goldens. The theme is
// set before the harness runs and stays in force until the function returns.
void check_gallery(std::string_view style, float ppp) {
    theme::ResolvedTheme t = kit_testing::classic_with(theme::Control::Button, style);
    // A style name that the check box does not know falls back to its style 0, so a name need only
    // exist for buttons.
    t.controls[theme::Control::Check] = theme::control_style_of(theme::Control::Check, style).value_or(0);
    // The scroll bars stay classic whatever the style, so their part of the goldens does not vary
    // with it.
    t.controls[theme::Control::Scroll] = theme::control_style_of(theme::Control::Scroll, "classic").value();
    ThemeScope scope(t);
    Harness h({.native_ppp = ppp, .root_size = {360, 240}});
    // Run twice so that what is compared comes from a second pass, after the widgets have been
    // laid out once.
    h.run(gallery);
    h.run(gallery);
    // Any scale other than 1 is named 1.25, so a test at a third scale would need a name of its
    // own here or it would share those goldens.
    const std::string name = "kit/gallery_" + std::string(style) + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    // Stands before the skip so that the shapes are compared on machines without a GPU too; only
    // the picture needs one.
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
// Luna is pinned at scale 1 and aqua at 1.25, while fluent is pinned at both, so fluent alone
// shows what the scale by itself changes.
TEST(Gallery, LunaAtOnePixelPerPoint) {
    check_gallery("luna", 1);
}
TEST(Gallery, AquaAtOneAndAQuarter) {
    check_gallery("aqua", 1.25f);
}

// The entry fields and static texts: boxes, number and spin boxes (one invalid), the multi-line box with
// its bar, a wrapped note and the thin lines.
void fields_gallery(Ui& ui) {
    Painter p = ui.painter();
    fill_rect_snapped(p, {{0, 0}, {360, 240}}, theme::theme_colour(theme::Role::Window));
    const Rgba8 ink = theme::theme_colour(theme::Role::Text);
    std::string url = "https://example.org/file.zip", secret = "secret", off = "disabled";
    std::string kb = "512", bad = "", spin = "8", notes;
    // Twelve lines are more than the box's 76 points can show at this text size, which brings up
    // its bar.
    for (int i = 0; i < 12; ++i) notes += "udp://tracker" + std::to_string(i) + ".example.org:1337\n";
    caption_at(ui, 10, 12, "Address:", ink);
    framed_text_box(ui, {{70, 8}, {350, 29}}, url, true, false);
    framed_text_box(ui, {{70, 36}, {200, 57}}, secret, true, true);
    framed_text_box(ui, {{210, 36}, {350, 57}}, off, false, false);
    number_box(ui, {{10, 64}, {80, 85}}, kb, 0, 9999999, true);
    number_box(ui, {{90, 64}, {160, 85}}, bad, 1, 500, true);
    spin_box(ui, {{170, 64}, {250, 85}}, spin, 1, 16, true, "gallery-spin");
    multiline_text_box(ui, {{10, 94}, {250, 170}}, notes, "gallery-notes", true);
    etched_separator(p, 10, 180, 340);
    wrapped_text(ui, 10, 188,
                 "Trackers are asked for peers in the order shown; a blank line starts a new tier.", ink, 250,
                 14);
}

// Works like `check_gallery`, but the style varies the field focus control and no other control is
// changed from the classic theme.
void check_fields(std::string_view style, float ppp) {
    ThemeScope scope(kit_testing::classic_with(theme::Control::FieldFocus, style));
    Harness h({.native_ppp = ppp, .root_size = {360, 240}});
    h.run(fields_gallery);
    // The strings are made anew in each pass, so the second one again starts from the same text.
    h.run(fields_gallery);
    const std::string name = "kit/fields_" + std::string(style) + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(h.shape_dump(), name + ".txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(), name + ".png");
}

// The line style is pinned at scale 1 and the ring style at 1.25, so the two sets of goldens
// differ in both style and scale and cannot be compared with each other.
TEST(Gallery, FieldsAtOnePixelPerPoint) {
    check_fields("line", 1);
}
TEST(Gallery, FieldsAtOneAndAQuarter) {
    check_fields("ring", 1.25f);
}

}  // namespace
}  // namespace kzo::ui
