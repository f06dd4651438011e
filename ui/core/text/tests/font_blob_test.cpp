/*
 * Checks which font paths are mapped into memory, and that mapped and copied bytes both match the
 * file they came from. The second test loads one font both ways, overwrites the copy on disk, and
 * then lays out text with both blobs to show that they measure alike.
 */
#include "ui/core/text/font_blob.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"
#include "ui/core/text/fonts.hpp"

namespace kzo::ui {
namespace {

// The refused paths each resemble an accepted one: `/usr/../home` begins with the right directory
// but leads out of it, `/usrlocal` shares only its letters, and `usr/share` lacks the leading
// slash.
TEST(FontBlob, OnlyFilesUnderUsrAreMapped) {
    struct Case {
        const char* path;
        bool mapped;
    };
    for (const Case c :
         {Case{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true},
          Case{"/usr/local/share/fonts/a.ttf", true}, Case{"/usr/../home/u/a.ttf", false},
          Case{"/usrlocal/a.ttf", false}, Case{"usr/share/fonts/a.ttf", false},
          Case{"/home/u/.local/share/fonts/a.ttf", false}, Case{"/tmp/usr/a.ttf", false}, Case{"", false}})
        EXPECT_EQ(font_file_mapped(c.path), c.mapped) << c.path;
}

// A system font is mapped and reads as the file; a copy of it elsewhere is read, so rewriting that file in
// place afterwards leaves the bytes a face was opened on as they were.
TEST(FontBlob, ASystemFontIsMappedAndAnyOtherFileIsACopyOfItsOwn) {
    const std::filesystem::path system(kDefaultFontFile);
    auto file = platform::read_file(system);
    if (!file) KZO_SKIP_MISSING() << "no DejaVu Sans: " << file.error().text;
    auto mapped = font_bytes_from_file(system);
    ASSERT_TRUE(mapped);
    EXPECT_TRUE((*mapped)->mapped());
    // Building the string with an explicit size keeps the zero bytes inside a font, so the whole
    // content is compared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*mapped)->data()), (*mapped)->size()), *file);

    testing::TempDir dir("font-blob");
    const auto copy = dir.path() / "DejaVuSans.ttf";
    ASSERT_TRUE(platform::write_text_file(copy, *file));
    auto read = font_bytes_from_file(copy);
    ASSERT_TRUE(read);
    EXPECT_FALSE((*read)->mapped());
    {
        // In place, as an editor or a copy over it would.
        std::FILE* out = std::fopen(copy.c_str(), "r+b");
        ASSERT_NE(out, nullptr);
        // Zeros over the full length leave no original byte in the file, so the comparison below
        // can only pass if the blob does not depend on the file any more.
        const std::string zeros(file->size(), '\0');
        std::fwrite(zeros.data(), 1, zeros.size(), out);
        std::fclose(out);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*read)->data()), (*read)->size()), *file);

    Fonts fonts;
    FontDefinitions defs;
    defs.data["mapped"] = FontData{*mapped, 0};
    defs.data["read"] = FontData{*read, 0};
    // Each family lists a single face, so a width measured in it comes from that one blob.
    defs.families[Family{Family::Proportional, {}}] = {"mapped"};
    defs.families[Family{Family::Monospace, {}}] = {"read"};
    fonts.set_fonts(std::move(defs));
    const FontId mapped_font{12, Family{Family::Proportional, {}}},
        read_font{12, Family{Family::Monospace, {}}};
    // Text in a family without faces is empty, so two failed loads would also give equal widths;
    // requiring a positive width rules that out.
    EXPECT_GT(fonts.width("Downloads", mapped_font), 0);
    EXPECT_EQ(fonts.width("Downloads", mapped_font), fonts.width("Downloads", read_font));

    EXPECT_FALSE(font_bytes_from_file(dir.path() / "missing.ttf"));
}

}  // namespace
}  // namespace kzo::ui
