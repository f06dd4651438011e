/*
 * Checks the built-in icon sets as find_icon_set and builtin_icon_files deliver them: how many ids
 * each holds, which pictures are one-colour or PNG, and which ids are absent. The Adwaita and
 * Breeze test reads the machine's own /usr/share/icons and is skipped when that yields no files.
 */
#include <gtest/gtest.h>

#include <set>

#include "testing/installed.hpp"
#include "ui/theme/icons/icon_registry.hpp"
#include "ui/theme/icons/png_bytes.hpp"
#include "ui/theme/icons/theme_icon.hpp"

namespace kzo::ui::theme {
namespace {

// Entries are keyed by id and size, so the set folds an id drawn at several sizes into one.
std::set<std::string> ids_of(const IconSet& set) {
    std::set<std::string> ids;
    for (const auto& [key, entry] : set.entries) ids.insert(key.id);
    return ids;
}

TEST(BuiltinIconSets, MetroDrawsEveryIdInTheCallersColour) {
    const IconSetPtr metro = find_icon_set("metro");
    ASSERT_TRUE(metro);
    EXPECT_EQ(ids_of(*metro).size(), kIconIdCount);
    for (const auto& [key, entry] : metro->entries) {
        SCOPED_TRACE(key.id);
        EXPECT_TRUE(entry.symbolic);
        EXPECT_EQ(entry.is_png, key.id == "ui-to-tray");
    }
    // The one id drawn as PNG has to exist at each size in kIconSizes, and its decoded width must
    // match the size it is filed under.
    for (std::uint32_t size : kIconSizes) {
        const IconEntry* tray = metro->find("ui-to-tray", size);
        ASSERT_TRUE(tray) << size;
        const auto image = decode_png_rgba(*tray->bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, static_cast<int>(size));
    }
    EXPECT_FALSE(metro->find("tb-start-queue", 24));  // 16 px only: a 24 px ask takes the 16 px drawing
    // An SVG of 16 reaches 16 x 1.25 = 20 px, short of 24, so the picker falls back to the largest
    // size present.
    const auto picked = pick_icon_size(*metro, "tb-start-queue", 24);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->size, 16u);
}

TEST(BuiltinIconSets, TheFullColourSetsHoldFortyNineIdsFromTango) {
    for (std::string_view name : {"luna", "aero", "aqua"}) {
        SCOPED_TRACE(name);
        const IconSetPtr set = find_icon_set(name);
        ASSERT_TRUE(set);
        const auto ids = ids_of(*set);
        // These are the 54 known ids less the five listed below.
        EXPECT_EQ(ids.size(), 49u);
        for (const char* absent : {"st-checking", "ui-minimize", "ui-maximize", "ui-restore", "ui-close"})
            EXPECT_FALSE(ids.contains(absent)) << absent;
        for (const auto& [key, entry] : set->entries) EXPECT_FALSE(entry.symbolic) << key.id;
        const IconEntry* folder = set->find("cat-folder", 16);
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->is_png);
        EXPECT_TRUE(set->find("cat-folder", 48));
    }
}

// Against the installed Adwaita and Breeze themes: most ids come from the theme itself, one-colour where
// the theme draws them so, and none of them is st-checking.
TEST(BuiltinIconSets, DesktopThemesFromTheInstalledIcons) {
    for (std::string_view name : {"adwaita", "breeze"}) {
        SCOPED_TRACE(name);
        const auto files = builtin_icon_files(name, "/usr/share/icons");
        if (files.empty()) KZO_SKIP_MISSING() << "no installed " << name << " icons";
        const IconSetPtr set = find_icon_set(name);
        ASSERT_TRUE(set);
        const auto ids = ids_of(*set);
        // The one id short is st-checking, for which build_icon borrows the downloading picture.
        EXPECT_EQ(ids.size(), kIconIdCount - 1);
        EXPECT_FALSE(ids.contains("st-checking"));
        const IconEntry* close = set->find("ui-close", 16);
        ASSERT_TRUE(close);
        EXPECT_TRUE(close->symbolic);
        const auto icon = theme_icon_of_set(name, "ui-close", 16, Rgba8::opaque(0x10, 0x20, 0x30), true);
        ASSERT_TRUE(icon);
        // Unpremultiplying leaves an opaque colour as it is, so the recoloured SVG carries exactly
        // these three bytes in hex.
        const std::string text(icon->bytes->begin(), icon->bytes->end());
        EXPECT_NE(text.find("#102030"), std::string::npos);
    }
}

TEST(BuiltinIconSets, AStandInFillsAnIdTheDesktopThemeLacks) {
    const auto none = builtin_icon_files("adwaita", "/nonexistent");
    // With the set flag false, the one-colour mark has to come from each file's own name.
    const IconSet set = index_icon_set(none, false);
    EXPECT_EQ(ids_of(set).size(), kIconIdCount - 1);
    for (const auto& [key, entry] : set.entries) EXPECT_TRUE(entry.symbolic) << key.id;
}

}  // namespace
}  // namespace kzo::ui::theme
