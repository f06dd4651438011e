/*
 * Checks the picture files, the texture table and the picture comparison through their public
 * calls. The PNG tests write into a temporary folder and read back, comparing pixels on success
 * and the error kind on failure. The texture test follows one name through load, reload and free,
 * and the last test compares two small pictures whose differences lie on both sides of the
 * tolerance.
 */
#include "ui/core/images/image.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"
#include "ui/core/images/textures.hpp"

namespace kzo::ui {
namespace {

TEST(Png, RoundTripKeepsPremultipliedPixels) {
    kzo::testing::TempDir dir;
    Image img(3, 2, kTransparent);
    img.set(0, 0, Rgba8::opaque(1, 2, 3));
    img.set(1, 0, Rgba8{0, 0, 0, 0});
    img.set(2, 0, Rgba8{64, 32, 0, 128});
    img.set(0, 1, Rgba8{255, 255, 255, 255});
    // Low alpha makes the rounding show: 5 of 20 is 63.75 in straight alpha, which 8 bits cannot
    // hold.
    img.set(1, 1, Rgba8{10, 0, 5, 20});
    const auto file = dir.path() / "a.png";
    ASSERT_TRUE(write_png(file, img).has_value());
    auto back = read_png(file);
    ASSERT_TRUE(back.has_value()) << back.error().text;
    ASSERT_EQ(back->width, 3);
    ASSERT_EQ(back->height, 2);
    EXPECT_EQ(back->at(0, 0), img.at(0, 0));
    EXPECT_EQ(back->at(1, 0), img.at(1, 0));
    EXPECT_EQ(back->at(0, 1), img.at(0, 1));
    // Partly covered pixels pass through straight alpha: within one step.
    for (auto [x, y] : {std::pair{2, 0}, std::pair{1, 1}}) {
        const Rgba8 a = img.at(x, y), b = back->at(x, y);
        EXPECT_EQ(a.a, b.a);
        EXPECT_NEAR(a.r, b.r, 1);
        EXPECT_NEAR(a.g, b.g, 1);
        EXPECT_NEAR(a.b, b.b, 1);
    }
}

TEST(Png, ErrorsAreValues) {
    kzo::testing::TempDir dir;
    auto missing = read_png(dir.path() / "none.png");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, platform::IoErrorKind::NotFound);
    std::ofstream(dir.path() / "junk.png") << "not a picture";
    auto junk = read_png(dir.path() / "junk.png");
    ASSERT_FALSE(junk.has_value());
    EXPECT_EQ(junk.error().kind, platform::IoErrorKind::InvalidData);
    // The parent folders do not exist, so the write has to fail and not create them.
    EXPECT_FALSE(write_png(dir.path() / "no" / "such" / "folder.png", Image(1, 1)).has_value());
}

TEST(Textures, SameNameKeepsItsIdAndNewPixelsGetANewGeneration) {
    Textures t;
    const TextureId a = t.load("flags", Image(1, 1, kWhite));
    const TextureId b = t.load("other", Image(1, 1, kBlack));
    EXPECT_NE(a, b);
    // Id 0 belongs to the glyph atlas, so a loaded texture must not get it.
    EXPECT_NE(a, kAtlasTexture);
    const auto before = t.snapshot().at(a).generation;
    EXPECT_EQ(t.load("flags", Image(2, 2, kBlack)), a);
    const auto snap = t.snapshot();
    // The id stays the same on a reload, so the higher generation is what tells a reader that the
    // pixels changed.
    EXPECT_GT(snap.at(a).generation, before);
    EXPECT_EQ(snap.at(a).image->width, 2);
    t.free(a);
    EXPECT_FALSE(t.find("flags").has_value());
    EXPECT_EQ(t.find("other"), b);
}

}  // namespace
}  // namespace kzo::ui

#include "ui/testing/golden.hpp"

namespace kzo::ui {
namespace {

TEST(GoldenCompare, ToleranceIsPerChannel) {
    Image a(4, 1, Rgba8::opaque(100, 100, 100));
    Image b = a;
    b.set(0, 0, Rgba8::opaque(101, 99, 100));
    b.set(1, 0, Rgba8::opaque(100, 100, 102));
    const auto d = testing::compare_images(a, b, 1);
    EXPECT_TRUE(d.same_size);
    // Pixel 0 is off by 1 in two channels, which the tolerance of 1 lets pass; pixel 1 is off by 2
    // in blue alone and is the one counted.
    EXPECT_EQ(d.pixels_beyond, 1);
    EXPECT_EQ(d.max_channel, 2);
    EXPECT_EQ(d.diff.at(1, 0), Rgba8::opaque(255, 0, 0));
    // A difference within the tolerance leaves the pixel white in the diff picture; one beyond it
    // is red.
    EXPECT_EQ(d.diff.at(0, 0), kWhite);
    EXPECT_FALSE(testing::compare_images(a, Image(4, 2), 1).same_size);
}

}  // namespace
}  // namespace kzo::ui
