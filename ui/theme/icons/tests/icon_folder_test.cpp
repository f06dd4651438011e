/*
 * Exercises icon folders from disk to picture: files are written under a size directory in a
 * temporary folder, read and registered as a named set, then looked up directly or through
 * theme_icon_of_set. The registry is shared by the whole process, so the tests register under
 * different names. The later tests cover what the theme loader does with a theme's icons folder
 * and what a reload changes.
 */
#include "ui/theme/icons/icon_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"
#include "ui/theme/icons/icon_registry.hpp"
#include "ui/theme/icons/png_bytes.hpp"
#include "ui/theme/icons/theme_icon.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::ui::theme {
namespace {
namespace fs = std::filesystem;

// The temporary stream closes at the end of its statement, so the file is complete before the next
// call reads it; binary mode keeps PNG bytes unaltered.
void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Makes an opaque white square. The side must be above zero, or encode_png_rgba returns none and
// there is nothing to copy.
std::string png_text(int side) {
    const auto png =
        encode_png_rgba({side, side, std::vector<std::uint8_t>(std::size_t(side) * side * 4, 255)});
    return {png->begin(), png->end()};
}

TEST(IconFolder, OnePictureMakesASetOfItsOwn) {
    kzo::testing::TempDir dir;
    write(dir.path() / "24" / "tb-add-url.png", png_text(24));
    ASSERT_TRUE(load_icon_folder("folder-one", dir.path(), false));
    const IconSetPtr set = find_icon_set("folder-one");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->entries.size(), 1u);
    ASSERT_TRUE(set->find("tb-add-url", 24));
    EXPECT_TRUE(set->find("tb-add-url", 24)->is_png);
}

// For one id at one size a single file is kept: the -symbolic name beats the plain one, even as a
// PNG against an SVG. The limits are tried on both sides: 262,144 bytes pass and 300,000 do not, a
// side of 1024 passes and 1025 does not.
TEST(IconFolder, WhichPicturesAreTaken) {
    kzo::testing::TempDir dir;
    const fs::path s16 = dir.path() / "16";
    write(s16 / "st-error-symbolic.svg", "<svg>symbolic</svg>");
    write(s16 / "st-error.svg", "<svg>plain</svg>");
    write(s16 / "st-paused-symbolic.png", png_text(16));
    write(s16 / "st-paused.svg", "<svg>plain</svg>");  // with mono a plain SVG is one-colour, yet loses
    write(s16 / "st-queued.svg", std::string(300'000, ' '));
    write(s16 / "st-seeding.svg", std::string(262'144, ' '));  // exactly 256 KiB is taken
    write(s16 / "ft-image.png", png_text(1025));
    write(s16 / "ft-text.png", png_text(1024));
    write(s16 / "Tb-stop.svg", "<svg/>");
    write(dir.path() / "20" / "tb-stop.svg", "<svg/>");  // not a size folder
    fs::create_directories(s16 / "ft-code.svg");         // a folder of a picture's name
    const auto found = read_icon_folder(dir.path());
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.name);
    // The comparison fixes the order as well: here the PNG files come before the SVG files, by
    // name within each kind.
    EXPECT_EQ(names, (std::vector<std::string>{"ft-text.png", "st-paused-symbolic.png",
                                               "st-error-symbolic.svg", "st-seeding.svg"}));
    ASSERT_TRUE(load_icon_folder("folder-rules", dir.path(), true));
    const IconSetPtr set = find_icon_set("folder-rules");
    const IconEntry* error = set->find("st-error", 16);
    EXPECT_EQ(std::string(error->bytes->begin(), error->bytes->end()), "<svg>symbolic</svg>");
    EXPECT_TRUE(set->find("st-paused", 16)->is_png);
    EXPECT_TRUE(set->find("st-seeding", 16)->symbolic);  // mono
}

TEST(IconFolder, NothingFoundRegistersNothing) {
    kzo::testing::TempDir dir;
    // The only file is over the size limit, so the folder yields no picture.
    write(dir.path() / "16" / "st-queued.svg", std::string(300'000, ' '));
    EXPECT_FALSE(load_icon_folder("folder-empty", dir.path(), false));
    EXPECT_FALSE(find_icon_set("folder-empty"));
}

TEST(IconFolder, TheThemeLoaderUsesTheFolderOnlyWhenNoSetIsNamed) {
    kzo::testing::TempDir dir;
    write(dir.path() / "mine" / "theme.toml", "name = \"Mine\"\n");
    write(dir.path() / "mine" / "icons" / "16" / "tb-stop-symbolic.svg", "<svg/>");
    write(dir.path() / "named" / "theme.toml", "icon-set = \"metro\"\n");
    write(dir.path() / "named" / "icons" / "16" / "tb-stop-symbolic.svg", "<svg/>");
    // A folder without usable pictures leaves icon_set unset and adds a note; the theme itself
    // still loads.
    write(dir.path() / "bare" / "theme.toml", "\n");
    write(dir.path() / "bare" / "icons" / "16" / "readme.txt", "nothing here");
    std::optional<PywalSource> pywal;
    auto mine = load_theme("mine", dir.path(), pywal);
    ASSERT_TRUE(mine);
    // The set made from the folder goes by the theme's id, "mine", not by its display name "Mine".
    EXPECT_EQ(mine->theme.icon_set, "mine");
    EXPECT_TRUE(find_icon_set("mine"));
    auto named = load_theme("named", dir.path(), pywal);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->theme.icon_set, "metro");
    EXPECT_FALSE(find_icon_set("named"));
    auto bare = load_theme("bare", dir.path(), pywal);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->theme.icon_set, std::nullopt);
    EXPECT_EQ(bare->warnings, (Notes{"icons: no icon KZO knows in the folder"}));
}

// A theme reloaded after its pictures changed shows the new pictures: the set's generation is part of the
// image address, so the toolkit does not serve the old picture from its cache.
TEST(IconFolder, AReloadedFolderShowsItsNewPictures) {
    kzo::testing::TempDir dir;
    write(dir.path() / "16" / "tb-stop-symbolic.svg", "<svg><path fill=\"#000\"/></svg>");
    write(dir.path() / "16" / "tb-resume.svg", "<svg/>");
    ASSERT_TRUE(load_icon_folder("folder-reload", dir.path(), false));
    const auto before = theme_icon_of_set("folder-reload", "tb-stop", 16, Rgba8::opaque(1, 2, 3), true);
    ASSERT_TRUE(before);
    // This call puts tb-resume into the picture cache, so the last check proves that a reload also
    // hides a picture already cached.
    EXPECT_TRUE(theme_icon_of_set("folder-reload", "tb-resume", 16, Rgba8::opaque(1, 2, 3), true));
    // Both the old and the new fill become #010203 when recoloured, so the added d attribute is
    // what makes the bytes differ.
    write(dir.path() / "16" / "tb-stop-symbolic.svg", "<svg><path fill=\"#fff\" d=\"M0 0\"/></svg>");
    fs::remove(dir.path() / "16" / "tb-resume.svg");
    ASSERT_TRUE(load_icon_folder("folder-reload", dir.path(), false));
    const auto after = theme_icon_of_set("folder-reload", "tb-stop", 16, Rgba8::opaque(1, 2, 3), true);
    ASSERT_TRUE(after);
    EXPECT_NE(after->address, before->address);
    EXPECT_NE(*after->bytes, *before->bytes);
    EXPECT_FALSE(theme_icon_of_set("folder-reload", "tb-resume", 16, Rgba8::opaque(1, 2, 3), true));
}

}  // namespace
}  // namespace kzo::ui::theme
