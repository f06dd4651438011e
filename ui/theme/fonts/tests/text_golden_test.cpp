// One line of Latin, Arabic, Chinese and symbols through the interface font set of this system, at 1 and
// 1.25 pixels per point: which font draws each script, and, where OpenGL is at hand, the picture.

#include <gtest/gtest.h>

#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"
#include "ui/theme/fonts/text_drawing.hpp"

namespace kzo::ui::fonts {
namespace {

constexpr std::string_view kLine = "Kivo 1.0 مرحبا 下载 ★";
const FontId kDialog{13, Family{Family::Named, "tahoma"}};

std::string face_of(Fonts& fonts, const TextBlock& block, std::string_view snippet) {
    const auto at = block.text.find(snippet);
    for (const auto& row : block.rows) {
        for (const auto& c : row.clusters) {
            if (c.byte_begin == at) return fonts.face_name(c.face);
        }
    }
    return "none";
}

void check_line(float ppp) {
    reset_fonts_for_tests();
    testing::Harness h({.native_ppp = ppp, .root_size = {220, 28}});
    start_interface_fonts(h.ctx());
    auto paint = [](Ui& ui) {
        Painter p = ui.painter();
        p.rect_crisp({{0, 0}, {220, 28}}, kWhite);
        p.text({6, 5}, ui.ctx().fonts().line(kLine, kDialog), kBlack);
    };
    h.run(paint);
    h.run(paint);
    Fonts& fonts = h.ctx().fonts();
    const auto block = fonts.line(kLine, kDialog);
    EXPECT_EQ(face_of(fonts, *block, "Kivo"), "tahoma");
    EXPECT_EQ(face_of(fonts, *block, "مرحبا"), "tahoma");  // Wine's Tahoma has Arabic, as the real one does
    EXPECT_EQ(face_of(fonts, *block, "★"), "symbols-0");
    const std::string han = face_of(fonts, *block, "下载");
    EXPECT_EQ(han.rfind("fallback", 0), 0u) << han << ": Chinese comes from the script provider";
    const std::string name = ppp == 1 ? "fonts/mixed_line_ppp1" : "fonts/mixed_line_ppp1.25";
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(), name + ".png");
    reset_fonts_for_tests();
}

TEST(MixedLine, AtOnePixelPerPoint) {
    check_line(1);
}
TEST(MixedLine, AtOneAndAQuarter) {
    check_line(1.25f);
}

}  // namespace
}  // namespace kzo::ui::fonts
