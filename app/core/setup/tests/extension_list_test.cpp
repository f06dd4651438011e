// A category's typed file types put into their one form, with the separators, stars and dots people type,
// Unicode blanks, and texts that hold no extension at all or are very long.

#include "app/core/setup/extension_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kzo::app {
namespace {

TEST(ExtensionList, TypedTypesBecomeBareExtensionsWithSingleSpaces) {
    struct Case {
        std::string typed, kept;
    } cases[] = {
        {"*.iso, .img;zip", "iso img zip"},
        {"*.*.tar   .GZ ;; , Rar", "tar GZ Rar"},
        {"..7z *..bin", "7z bin"},  // the star and dot go first, then every dot
        {"mp4\tmkv\nwebm\r\navi", "mp4 mkv webm avi"},
        {"flac\u00a0ogg\u3000opus\u2028wav", "flac ogg opus wav"},
        {"\u0645\u0644\u0641, .\u0635\u0648\u0631\u0629", "\u0645\u0644\u0641 \u0635\u0648\u0631\u0629"},
        {"", ""},
        {" ,;*. . *.* ", "*"},
        {";;;", ""},
        {"a*.b", "a*.b"},  // only a leading star and dot is taken away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(normalise_extension_list(c.typed), c.kept);
        EXPECT_EQ(normalise_extension_list(c.kept), c.kept) << "the form is kept as it is";
    }
}

TEST(ExtensionList, ALongOrBrokenTextGivesAClearResult) {
    std::string many;
    for (int i = 0; i < 10000; ++i) many += "*.e" + std::to_string(i) + (i % 2 ? ";" : ", ");
    const std::string kept = normalise_extension_list(many);
    EXPECT_TRUE(kept.starts_with("e0 e1 e2 "));
    EXPECT_TRUE(kept.ends_with(" e9999"));
    EXPECT_EQ(std::count(kept.begin(), kept.end(), ' '), 9999);
    // Bytes that are no UTF-8 stay inside their piece; nothing is lost or split there.
    EXPECT_EQ(normalise_extension_list("\xff\xfe.bin, .\xc3"), "\xff\xfe.bin \xc3");
}

}  // namespace
}  // namespace kzo::app
