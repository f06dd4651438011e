// The text kit on the interface font set of this system: "tahoma" is Wine's Tahoma clone, bold text its
// bold, and Chinese in a Chinese-less set still finds its face; the marks that isolate a number or a name
// take no width in any face.

#include <gtest/gtest.h>

#include "ui/kit/ui_text.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::ui {
namespace {

std::string face_of_first(Context& ctx, const FontId& font, std::string_view text) {
    const auto block = ctx.fonts().line(text, font);
    if (block->rows.empty() || block->rows.front().clusters.empty()) return "none";
    return ctx.fonts().face_name(block->rows.front().clusters.front().face);
}

TEST(InterfaceFont, TheKitsFamiliesResolveToTheSystemsFonts) {
    fonts::reset_fonts_for_tests();
    testing::Harness h({.gpu = false});
    const float dejavu = text_width(h.ctx(), ui_font(), "Download");
    fonts::start_interface_fonts(h.ctx());
    h.run([](Ui&) {});
    const FontId bold{ui_font().size_pt, {Family::Named, "tahoma-bold"}};
    EXPECT_EQ(face_of_first(h.ctx(), ui_font(), "Download"), "tahoma");
    EXPECT_EQ(face_of_first(h.ctx(), bold, "Download"), "tahoma-bold");
    EXPECT_EQ(face_of_first(h.ctx(), ui_font(), "\u2605"), "symbols-0");
    EXPECT_NE(face_of_first(h.ctx(), ui_font(), "\u4e2d"), "tahoma");
    EXPECT_NE(text_width(h.ctx(), ui_font(), "Download"), dejavu) << "no longer the stand-in face";
    EXPECT_LT(text_width(h.ctx(), ui_font(), "Download"), text_width(h.ctx(), bold, "Download"));
    fonts::reset_fonts_for_tests();
}

// A number or a path wrapped in isolating marks (U+2066..U+2069) measures as the bare text, in the stand-in
// face and in the system's faces, regular and bold.
TEST(InterfaceFont, IsolatingMarksTakeNoWidth) {
    const struct {
        std::string_view isolated, bare;
    } cases[] = {{"\u2068195.31\u2069 KB", "195.31 KB"},
                 {"\u2066/home/u/Downloads\u2069", "/home/u/Downloads"},
                 {"Sunday, \u20673\u2069 January", "Sunday, 3 January"},
                 {"\u2067\u0645\u0644\u0641\u2069 2", "\u0645\u0644\u0641 2"}};
    fonts::reset_fonts_for_tests();
    testing::Harness h({.gpu = false});
    const FontId bold{ui_font().size_pt, {Family::Named, "tahoma-bold"}};
    for (const bool system : {false, true}) {
        if (system) {
            fonts::start_interface_fonts(h.ctx());
            h.run([](Ui&) {});
        }
        for (const FontId& font : {ui_font(), bold})
            for (const auto& c : cases)
                EXPECT_FLOAT_EQ(text_width(h.ctx(), font, c.isolated), text_width(h.ctx(), font, c.bare))
                    << c.bare << (system ? " in the system's faces" : " in the stand-in face");
    }
    fonts::reset_fonts_for_tests();
}

}  // namespace
}  // namespace kzo::ui
