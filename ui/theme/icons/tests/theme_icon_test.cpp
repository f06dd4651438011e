/*
 * Follows a theme's icon_set name through theme_icon to the address, tint and bytes of the
 * picture. One small set is registered for the whole suite, with an entry for each kind of
 * treatment: symbolic SVG, full-colour PNG, symbolic PNG and full-colour SVG. The current theme is
 * state shared between tests, so it is put back after each one.
 */
#include "ui/theme/icons/theme_icon.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ui/theme/icons/icon_registry.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui::theme {
namespace {

PictureBytes text_bytes(std::string_view text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}
std::string text_of(const ImageBytes& b) {
    return {b->begin(), b->end()};
}

class ThemeIcons : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The bytes of tb-resume are no PNG; whitening leaves such bytes alone, and the entry
        // still counts as symbolic because of its name.
        register_icon_set("test-mixed",
                          index_icon_set({{"st-downloading-symbolic.svg", 16,
                                           text_bytes("<svg><path fill=\"#000\"/></svg>")},
                                          {"tb-stop.png", 24, text_bytes("png")},
                                          {"tb-resume-symbolic.png", 16, text_bytes("not a png")},
                                          {"tb-delete.svg", 16, text_bytes("<svg/>")}},
                                         false));
    }
    // Without this the next test would start with the theme the last one set.
    void TearDown() override { set_current_theme(classic_theme()); }
    static ResolvedTheme with_set(std::string name) {
        ResolvedTheme t = classic_theme();
        t.id = "with-set";
        t.icon_set = std::move(name);
        return t;
    }
};

TEST_F(ThemeIcons, NoSetInTheThemeMeansNoIcon) {
    EXPECT_FALSE(theme_icon("tb-stop", 24, Rgba8::opaque(0, 0, 0), true));
    set_current_theme(with_set("no-such-set"));
    EXPECT_FALSE(theme_icon("tb-stop", 24, Rgba8::opaque(0, 0, 0), true));
}

TEST_F(ThemeIcons, AddressesTintsAndModes) {
    set_current_theme(with_set("test-mixed"));
    // The generation changes when a set is registered again, so it is read from the set and not
    // written into the expected addresses.
    const auto gen = find_icon_set("test-mixed")->generation;
    struct Case {
        const char* id;
        float px;
        Rgba8 colour;
        bool enabled;
        std::string address;
        Rgba8 tint;
    };
    // The only tb-stop is the 24 px one, so asking for 20 puts 24 in the address. Disabling
    // changes the tint but not the address. For the symbolic PNG the tint is the premultiplied
    // colour as passed in, and the address says white because the bytes do not carry the colour.
    const Case cases[] = {
        // st-checking is missing: the downloading picture under the checking name
        {"st-checking",
         16,
         Rgba8::opaque(0x12, 0x34, 0x56),
         true,
         fmt::format("bytes://kzo/icon-set/test-mixed/{}/16/123456/st-checking.svg", gen),
         {255, 255, 255, 255}},
        {"tb-stop",
         20,
         Rgba8::opaque(1, 2, 3),
         true,
         fmt::format("bytes://kzo/icon-set/test-mixed/{}/24/color/tb-stop.png", gen),
         {255, 255, 255, 255}},
        {"tb-stop",
         20,
         Rgba8::opaque(1, 2, 3),
         false,
         fmt::format("bytes://kzo/icon-set/test-mixed/{}/24/color/tb-stop.png", gen),
         {115, 115, 115, 115}},
        {"tb-resume",
         16,
         Rgba8{10, 20, 30, 128},
         true,
         fmt::format("bytes://kzo/icon-set/test-mixed/{}/16/white/tb-resume.png", gen),
         {10, 20, 30, 128}},
        // premultiplied (0, 0, 0, 128) is black: a symbolic SVG keeps only the colour's opacity in the tint
        {"st-downloading",
         16,
         Rgba8{0, 0, 0, 128},
         true,
         fmt::format("bytes://kzo/icon-set/test-mixed/{}/16/000000/st-downloading.svg", gen),
         {128, 128, 128, 128}},
        {"tb-delete",
         16,
         Rgba8::opaque(1, 2, 3),
         true,
         fmt::format("bytes://kzo/icon-set/test-mixed/{}/16/color/tb-delete.svg", gen),
         {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto icon = theme_icon(c.id, c.px, c.colour, c.enabled);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->address, c.address);
        EXPECT_EQ(icon->tint, c.tint);
    }
    // The root gains a fill because it had none, and the black path takes the same colour.
    EXPECT_EQ(text_of(theme_icon("st-checking", 16, Rgba8::opaque(0x12, 0x34, 0x56), true)->bytes),
              "<svg fill=\"#123456\"><path fill=\"#123456\"/></svg>");
    // Only st-checking has a replacement; another id the set lacks gives no icon.
    EXPECT_FALSE(theme_icon("ui-close", 16, Rgba8::opaque(0, 0, 0), true));
}

TEST_F(ThemeIcons, TwoColoursGiveTwoPicturesAndAHalfTransparentColourIsUnpremultiplied) {
    set_current_theme(with_set("test-mixed"));
    const auto red = theme_icon("st-downloading", 16, Rgba8::opaque(255, 0, 0), true);
    // 128 x 255 / 128 = 255, so the straight colour is pure red again.
    const auto half_red = theme_icon("st-downloading", 16, Rgba8{128, 0, 0, 128}, true);
    const auto blue = theme_icon("st-downloading", 16, Rgba8::opaque(0, 0, 255), true);
    EXPECT_EQ(red->address, half_red->address);  // the same straight colour
    EXPECT_NE(red->address, blue->address);
    EXPECT_EQ(text_of(blue->bytes), "<svg fill=\"#0000ff\"><path fill=\"#0000ff\"/></svg>");
}

}  // namespace
}  // namespace kzo::ui::theme
