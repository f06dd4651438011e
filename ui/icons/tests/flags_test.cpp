#include "ui/icons/flags.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "testing/installed.hpp"
#include "ui/assets/embedded.hpp"
#include "ui/core/images/image.hpp"

#include "i18n/language_names.hpp"
#include "ui/core/images/image_decode.hpp"

namespace kzo::ui {
namespace {

TEST(LanguageFlags, EveryLanguageHasAFlagThatDraws) {
    for (const auto& row : i18n::language_rows()) {
        SCOPED_TRACE(row.code);
        const auto flag = language_flag(row.code);
        ASSERT_TRUE(flag);
        EXPECT_EQ(flag->address, "bytes://flag-" + std::string(row.code) + ".svg");
        const std::string text(flag->bytes->begin(), flag->bytes->end());
        const auto root = text.find("<svg");
        EXPECT_NE(text.substr(root, text.find('>', root) - root)
                      .find(" id=\"flag-icons-" + std::string(row.flag) + "\""),
                  std::string::npos);
        const auto image = decode_image(*flag->bytes, 20, 15);
        ASSERT_TRUE(image);
        int opaque = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 20; ++x) opaque += image->at(x, y).a == 255;
        EXPECT_GT(opaque, 100);  // a drawn flag, not an empty picture
    }
    EXPECT_FALSE(language_flag("xx"));
    // Two languages sharing a flag share its picture but not its address.
    EXPECT_EQ(*language_flag("nb")->bytes, *language_flag("nn")->bytes);
    EXPECT_NE(*language_flag("ca")->bytes, *language_flag("es")->bytes);  // Catalonia, not Spain
}

}  // namespace
}  // namespace kzo::ui

namespace kzo::ui {
namespace {

// The country table's codes (with AN, AP and EU among the ISO ones, UN and ZZ left out), or the ISO
// codes in a build without the table.
#ifdef KZO_FLAGS_IN_TABLE_ORDER
constexpr std::string_view kCell17 = "az";
constexpr std::size_t kLastCountry = 254;
#else
constexpr std::string_view kCell17 = "bb";
constexpr std::size_t kLastCountry = 249;
#endif

TEST(FlagSheet, CellSeventeenIsTheEighteenthCountryInCodeOrder) {
    EXPECT_EQ(flag_sheet_code(1), "ad");
    EXPECT_EQ(flag_sheet_code(18), kCell17);
    EXPECT_EQ(flag_sheet_code(kLastCountry), "zw");
    EXPECT_FALSE(flag_sheet_code(0));
    EXPECT_FALSE(flag_sheet_code(kLastCountry + 1));
    const auto png = assets::find_file(assets::flag_sheet(), "flag-sheet.png");
    ASSERT_TRUE(png);
    const auto sheet = decode_png(*png, 4096);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->width, kFlagSheetWidth);
    ASSERT_EQ(sheet->height, kFlagSheetHeight);
    // Cell 17: column 1, row 1, drawn from its country's flag.
    std::ifstream in("/usr/share/iso-flags-svg/country-4x3/" + std::string(kCell17) + ".svg",
                     std::ios::binary);
    const std::vector<std::uint8_t> bb((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    if (bb.empty()) KZO_SKIP_MISSING() << "the installed ISO flags";
    const auto want = rasterise_svg(bb, 32, 24);
    ASSERT_TRUE(want);
    int differing = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const Rgba8 a = sheet->at(32 + x, 24 + y), b = want->at(x, y);
            differing += std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2;
        }
    EXPECT_EQ(differing, 0);
    // The cells after the last country are empty, and so are those of codes without flag art.
    EXPECT_TRUE(flag_cell_drawn(1));
    EXPECT_TRUE(flag_cell_drawn(18));
    EXPECT_TRUE(flag_cell_drawn(kLastCountry));
    EXPECT_FALSE(flag_cell_drawn(kLastCountry + 1));
    EXPECT_FALSE(flag_cell_drawn(0));
#ifdef KZO_FLAGS_IN_TABLE_ORDER
    EXPECT_EQ(flag_sheet_code(10), "ap");
    EXPECT_FALSE(flag_cell_drawn(10)) << "the registry's Asia-Pacific region has no flag";
#endif
    EXPECT_EQ(sheet->at(511, 383).a, 0);
    const Rect uv = flag_cell_uv(18);
    EXPECT_FLOAT_EQ(uv.min.x, 32.0f / 512);
    EXPECT_FLOAT_EQ(uv.max.y, 48.0f / 384);
}

}  // namespace
}  // namespace kzo::ui
