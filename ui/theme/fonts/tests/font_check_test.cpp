/*
 * Runs the font check over generated fixtures and judges it by its answer: the face index on
 * success, the exact warning line on refusal. The cases go from damaged fonts through paths that
 * are no readable file and the size limit to a collection, and end with a loop of seeded random
 * damage that calls the in-memory functions directly. The fixture folder is shared by the whole
 * test program, so a test that writes its own file there removes it again.
 */
#include "ui/theme/fonts/font_check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/runtime/log.hpp"
#include "ui/theme/fonts/font_choice.hpp"
#include "ui/theme/fonts/font_files.hpp"
#include "ui/theme/fonts/tests/font_fixtures.hpp"

namespace kzo::ui::fonts {
namespace {

using testing::check_font;

// Folds both outcomes into one string, so a single EXPECT_EQ covers them and a failure prints the
// reason.
std::string refusal(const std::filesystem::path& p) {
    auto r = read_checked_font(p);
    return r ? std::string("accepted") : r.error();
}

TEST(FontCheck, GoodAndBadFontsAsTheCheckJudgesThem) {
    // An empty path means the fixture script failed; without this stop each case would look for a
    // relative "check/..." path and fail with a misleading message.
    ASSERT_FALSE(testing::font_fixtures().empty()) << "make_fonts.py failed";
    const std::string cannot_draw = " is not a font the interface's text renderer can draw with, passed over";
    const struct {
        const char* file;
        bool accepted;
    } cases[] = {
        {"good.ttf", true},
        {"edge-point.ttf", true},  // a point exactly 4 em out is still inside
        {"bold-first.ttc", true},
        {"truncated.ttf", false},
        {"table-outside.ttf", false},
        {"maxp-short.ttf", false},
        {"no-glyphs.ttf", false},
        {"units-zero.ttf", false},
        {"glyph-out-of-range.ttf", false},
        {"no-hhea.ttf", false},
        {"empty-cmap.ttf", false},
        {"blank.ttf", false},
        {"far-point.ttf", false},
        {"not-a-font.ttf", false},
    };
    for (const auto& c : cases) {
        const auto path = check_font(c.file);
        EXPECT_EQ(refusal(path), c.accepted ? "accepted" : "fonts: " + path.string() + cannot_draw) << c.file;
    }
}

TEST(FontCheck, RefusesWhatIsNoFileOrCannotBeRead) {
    // The folder exists, so its refusal is about its kind; the missing file below is refused with
    // the system's own error text.
    const auto dir = testing::font_fixtures() / "check";
    EXPECT_EQ(refusal(dir), "fonts: " + dir.string() + " is not a regular file, passed over");
    const auto missing = dir / "missing.ttf";
    EXPECT_EQ(refusal(missing),
              "fonts: " + missing.string() + " can't be read (No such file or directory), passed over");
}

TEST(FontCheck, SizeLimitIsExactly128MiB) {
    const auto good = check_font("good.ttf");
    const auto big = testing::font_fixtures() / "big.ttf";
    for (const std::uint64_t size : {kFontFileLimit, kFontFileLimit + 1}) {
        // Copied anew for each size; without the overwrite option the second round would throw on
        // the file left by the first.
        std::filesystem::copy_file(good, big, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(big, size);  // sparse: zeros after a good font
        const bool over = size > kFontFileLimit;
        EXPECT_EQ(refusal(big), over ? "fonts: " + big.string() + " is larger than 128 MB, passed over"
                                     : std::string("accepted"))
            << size;
    }
    std::filesystem::remove(big);
}

TEST(FontCheck, CollectionIsCheckedWithItsRegularFace) {
    auto checked = read_checked_font(check_font("bold-first.ttc"));
    ASSERT_TRUE(checked);
    // The bold face comes first in this collection, so the regular one has index 1; a single font
    // has only index 0.
    EXPECT_EQ(checked->face, 1u);
    EXPECT_EQ(regular_face_index(*read_bytes(check_font("good.ttf")).value()), 0u);
}

TEST(FontCheck, RandomBytesAndDamagedCopiesNeverCrashTheCheck) {
    auto good = read_bytes(check_font("good.ttf")).value();
    auto cjk = read_bytes(testing::font_fixtures() / "set" / "NotoSansCJK-Regular.ttc").value();
    // A fixed seed gives the same damage on each run, so a crash can be reproduced.
    std::mt19937 rng(20261228);
    int accepted = 0;
    for (int round = 0; round < 600; ++round) {
        const auto& base = round % 2 == 0 ? *good : *cjk;
        std::vector<std::byte> bytes(base.begin(), base.end());
        // Every third round cuts the file at a random length, from 0 to its full size; the others
        // overwrite 1 to 8 bytes, so round 7 writes 8 bytes into the collection.
        if (round % 3 == 0) {
            bytes.resize(rng() % (base.size() + 1));
        } else {
            for (int k = 0; k < 1 + round % 8; ++k)
                bytes[rng() % bytes.size()] = static_cast<std::byte>(rng());
        }
        // Twelve of the 600 rounds, round 0 included, replace the damaged copy with pure noise of
        // 0 to 4095 bytes.
        if (round % 50 == 0) {
            bytes.resize(rng() % 4096);
            for (auto& b : bytes) b = static_cast<std::byte>(rng());
        }
        const std::uint32_t face = regular_face_index(bytes);
        if (font_drawable(bytes, face)) ++accepted;
        (void)face_named(bytes, "Noto Sans CJK SC");
    }
    // Some damage lands in unused bytes; the point is no crash and no sanitizer report.
    EXPECT_LT(accepted, 600);
}

}  // namespace
}  // namespace kzo::ui::fonts
