#include "ui/core/images/atlas.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace kzo::ui {
namespace {

std::uint8_t texel(const FontAtlas& atlas, int x, int y) {
    return atlas.pixels()[static_cast<std::size_t>(y) * FontAtlas::kSize + static_cast<std::size_t>(x)];
}

// The page holds the rows its shelves reached, a power of two, and what was written stays as it grows.
TEST(FontAtlas, HoldsOnlyTheRowsItsShelvesReachedAndKeepsTheirTexels) {
    FontAtlas atlas;
    EXPECT_EQ(atlas.rows(), FontAtlas::kFirstRows);
    EXPECT_EQ(atlas.pixels().size(), static_cast<std::size_t>(FontAtlas::kFirstRows) * FontAtlas::kSize);
    EXPECT_EQ(texel(atlas, 0, 0), 255) << "the white block";
    const auto first = atlas.allocate(3, 3);
    ASSERT_TRUE(first);
    const std::vector<std::uint8_t> glyph(9, 77);
    atlas.write(*first, glyph.data(), 3);
    struct Case {
        int h;
        int rows;  // held once a shelf of that height is placed under the others
    };
    for (const Case c : {Case{50, 64}, Case{60, 128}, Case{200, 512}, Case{600, 1024}, Case{900, 2048}}) {
        const auto place = atlas.allocate(FontAtlas::kSize - 1, c.h);
        ASSERT_TRUE(place) << c.h;
        EXPECT_EQ(atlas.rows(), c.rows) << c.h;
        EXPECT_EQ(atlas.pixels().size(), static_cast<std::size_t>(c.rows) * FontAtlas::kSize);
        EXPECT_EQ(texel(atlas, static_cast<int>(first->min.x) + 2, static_cast<int>(first->min.y) + 2), 77);
    }
    EXPECT_FALSE(atlas.allocate(FontAtlas::kSize - 1, 400)) << "past the whole page";
    EXPECT_EQ(atlas.rows(), FontAtlas::kSize);
    atlas.clear();
    EXPECT_EQ(texel(atlas, static_cast<int>(first->min.x), static_cast<int>(first->min.y)), 0);
    EXPECT_EQ(atlas.allocate(3, 3)->min, first->min) << "emptied, the same places again";
}

}  // namespace
}  // namespace kzo::ui
