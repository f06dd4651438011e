#include "ui/theme/fonts/font_set.hpp"

#include <gtest/gtest.h>

#include "platform/runtime/log.hpp"
#include "ui/theme/fonts/tests/font_fixtures.hpp"

namespace kzo::ui::fonts {
namespace {

using testing::FontsDir;
using Names = std::vector<std::string>;

// Keys into the families map. The tests look them up with at(), which throws when a family is
// absent, so a set that lacks one fails instead of being compared with an empty list.
const Family kProportional{Family::Proportional, {}};
const Family kMonospace{Family::Monospace, {}};
Family named(std::string n) {
    return {Family::Named, std::move(n)};
}

// Every stand-in under the file name the set looks for.
std::initializer_list<std::pair<std::string, std::string>> all_fonts() {
    // Static because an initializer_list only refers to its array: a plain local one would be
    // returned pointing at an array that ended with the call.
    static const std::initializer_list<std::pair<std::string, std::string>> files{
        {"NotoSans-Regular.ttf", "NotoSans-Regular.ttf"},
        {"tahoma.ttf", "tahoma.ttf"},
        {"tahomabd.ttf", "tahomabd.ttf"},
        {"LiberationSans-Bold.ttf", "LiberationSans-Bold.ttf"},
        {"NotoSansSymbols2-Regular.ttf", "NotoSansSymbols2-Regular.ttf"},
        {"NotoSansCJK-Regular.ttc", "NotoSansCJK-Regular.ttc"},
        {"NotoSansArabic-Regular.ttf", "NotoSansArabic-Regular.ttf"},
        {"NotoSansHebrew-Regular.ttf", "NotoSansHebrew-Regular.ttf"},
        {"NotoSansDevanagari-Regular.ttf", "NotoSansDevanagari-Regular.ttf"},
        {"NotoSansBengali-Regular.ttf", "NotoSansBengali-Regular.ttf"},
        {"NotoSansThai-Regular.ttf", "NotoSansThai-Regular.ttf"},
        {"NotoSansEthiopic-Regular.ttf", "NotoSansEthiopic-Regular.ttf"},
        {"NotoSansCherokee-Regular.ttf", "NotoSansCherokee-Regular.ttf"},
    };
    return files;
}

TEST(FontSet, EnglishWithEveryFontPresent) {
    const FontsDir dir(all_fonts());
    const auto defs = build_font_definitions("en", false);
    // The script files are in the folder too, but English asks for none of them, so no script row
    // stands before the symbols.
    EXPECT_EQ(defs.families.at(kProportional), (Names{"segoe-ui", "dejavu-sans", "symbols-0"}));
    EXPECT_EQ(defs.families.at(kMonospace),
              (Names{"segoe-ui", "dejavu-sans-mono", "dejavu-sans", "symbols-0"}));
    // The three named families tahoma, tahoma-bold and arial-bold differ only in their first face;
    // the tail is the base font as "segoe-ui-fallback", the symbols, then the toolkit's own face.
    EXPECT_EQ(defs.families.at(named("tahoma")),
              (Names{"tahoma", "segoe-ui-fallback", "symbols-0", "dejavu-sans"}));
    EXPECT_EQ(defs.families.at(named("tahoma-bold")),
              (Names{"tahoma-bold", "segoe-ui-fallback", "symbols-0", "dejavu-sans"}));
    EXPECT_EQ(defs.families.at(named("arial-bold")),
              (Names{"arial-bold", "segoe-ui-fallback", "symbols-0", "dejavu-sans"}));
    EXPECT_EQ(defs.families.at(named("system-ui")),
              (Names{"system-ui", "segoe-ui", "dejavu-sans", "segoe-ui-fallback", "symbols-0"}));
    // This compares pointers, not contents: one file under two names is held in memory once.
    EXPECT_EQ(defs.data.at("segoe-ui").bytes, defs.data.at("system-ui").bytes);
    EXPECT_NE(defs.data.at("tahoma").bytes, defs.data.at("tahoma-bold").bytes);
}

TEST(FontSet, ScriptFallbacksAndTheCjkFaceFollowTheLanguage) {
    const FontsDir dir(all_fonts());
    // The stand-in collection holds the faces JP, KR, SC, TC in that order.
    const struct {
        const char* language;
        Names fallbacks;
        // -1 stands for a language without a CJK row, whose face is not looked at.
        int cjk_face;
    } cases[] = {
        {"en", {}, -1},
        {"de", {}, -1},
        {"fr", {}, -1},
        {"ja", {"japanese"}, 0},
        {"ko", {"hangul"}, 1},
        {"zh-hans", {"han-sc"}, 2},
        {"zh-hant", {"han-tc"}, 3},
        {"hi", {"devanagari"}, -1},
        {"mr", {"devanagari"}, -1},
        {"bn", {"bengali"}, -1},
        {"th", {"thai"}, -1},
        {"am", {"ethiopic"}, -1},
        {"chr", {"cherokee"}, -1},
        {"ar", {"arabic"}, -1},
        {"fa", {"arabic"}, -1},
        {"he", {"hebrew"}, -1},
        {"ta", {}, -1},  // no Tamil file in the folder: left to other fonts
    };
    for (const auto& c : cases) {
        const auto defs = build_font_definitions(c.language, false);
        // Script rows go between the base fallback and the symbols: for "ja" the list is tahoma,
        // segoe-ui-fallback, japanese, symbols-0, dejavu-sans.
        Names want{"tahoma", "segoe-ui-fallback"};
        want.insert(want.end(), c.fallbacks.begin(), c.fallbacks.end());
        want.push_back("symbols-0");
        want.push_back("dejavu-sans");
        EXPECT_EQ(defs.families.at(named("tahoma")), want) << c.language;
        // The four CJK rows read one collection and differ only by face index; a wrong index would
        // draw Han characters in another region's forms. The test for -1 also keeps front() off an
        // empty list.
        if (c.cjk_face >= 0) {
            EXPECT_EQ(defs.data.at(c.fallbacks.front()).face, static_cast<std::uint32_t>(c.cjk_face))
                << c.language;
        }
    }
}

TEST(FontSet, AllScriptsSwitchLoadsEveryRowFoundInTableOrder) {
    const FontsDir dir(all_fonts());
    // The switch overrides the language: English alone adds no script row, while here eleven rows
    // come from eight files.
    const auto defs = build_font_definitions("en", true);
    EXPECT_EQ(
        defs.families.at(named("tahoma-bold")),
        (Names{"tahoma-bold", "segoe-ui-fallback", "han-sc", "han-tc", "japanese", "hangul", "devanagari",
               "bengali", "thai", "ethiopic", "cherokee", "arabic", "hebrew", "symbols-0", "dejavu-sans"}));
    // One file read once serves the four CJK rows.
    EXPECT_EQ(defs.data.at("han-sc").bytes, defs.data.at("hangul").bytes);
}

TEST(FontSet, MissingFontsLeaveTheToolkitDefaultsLeading) {
    // The variable names an empty folder, so the fonts installed on the machine don't fill the
    // gaps.
    const FontsDir dir({});
    const auto defs = build_font_definitions("ja", false);
    EXPECT_EQ(defs.families.at(kProportional), (Names{"dejavu-sans"}));
    // A family exists even when its own file is missing, so text that asks for it still gets a
    // face.
    EXPECT_EQ(defs.families.at(named("tahoma")), (Names{"dejavu-sans"}));
    EXPECT_EQ(defs.families.at(named("arial-bold")), (Names{"dejavu-sans"}));
    EXPECT_FALSE(defs.data.contains("segoe-ui"));
    EXPECT_FALSE(defs.data.contains("japanese"));
}

TEST(FontSet, AFileThatIsNoFontIsPassedOverWithOneWarning) {
    // The second entry links out of "set/" to a damaged font, under the name the set looks for.
    const FontsDir dir(
        {{"NotoSans-Regular.ttf", "NotoSans-Regular.ttf"}, {"tahoma.ttf", "../check/blank.ttf"}});
    const auto tahoma = dir.path() / "tahoma.ttf";
    log::Capture capture;
    auto defs = build_font_definitions("en", false);
    // Without a usable tahoma the family starts with the base font under its main name,
    // "segoe-ui", not as "segoe-ui-fallback". No symbols follow, since the folder has no such
    // file.
    EXPECT_EQ(defs.families.at(named("tahoma")), (Names{"segoe-ui", "dejavu-sans"}));
    // The second build meets the same file and must add nothing to the captured text.
    defs = build_font_definitions("en", false);
    EXPECT_EQ(capture.text(),
              "fonts: " + tahoma.string() + " is not a TrueType or OpenType font, passed over\n");
}

TEST(FontSet, ChineseRowsNeedTheirSampleCharacters) {
    {
        // The partial collection has the right name but lacks the sample characters, so the row is
        // left out: finding the file is not enough.
        const FontsDir dir({{"NotoSansCJK-Regular.ttc", "NotoSansCJK-Regular.ttc.partial"}});
        log::Capture capture;
        const auto defs = build_font_definitions("zh-hans", false);
        EXPECT_FALSE(defs.data.contains("han-sc"));
        EXPECT_EQ(capture.text(),
                  "fonts: no Chinese (Simplified) font with its characters in " + dir.path().string() +
                      " (looked for NotoSansCJK-Regular.ttc): its text comes from other fonts, or "
                      "shows as boxes\n");
    }
    // Made only after the first folder's block has ended: a FontsDir unsets the variable when it
    // goes, so one that ended later would take it away from this one.
    const FontsDir dir({{"NotoSansCJK-Regular.ttc", "NotoSansCJK-Regular.ttc"}});
    log::Capture capture;
    const auto defs = build_font_definitions("zh-hant", false);
    EXPECT_TRUE(defs.data.contains("han-tc"));
    EXPECT_EQ(capture.text(), "fonts: Chinese (Traditional) from NotoSansCJK-Regular.ttc face 3\n");
}

TEST(FontSet, AChosenFontLeadsAllButTheBoldFamilies) {
    const FontsDir dir(all_fonts());
    const auto file = testing::check_font("good.ttf");
    set_chosen_font(file, read_bytes(file).value());
    const auto defs = build_font_definitions("en", false);
    // The choice is global, so it is dropped right after the build, before a failing check could
    // leave it to later tests. The finished set keeps what it was built with.
    set_chosen_font(std::nullopt);
    // The chosen font takes over the name "segoe-ui" and the first place; the base font moves to
    // "segoe-ui-fallback". The proportional list, which without a choice is segoe-ui, dejavu-sans,
    // symbols-0, therefore gains that entry as well.
    EXPECT_EQ(defs.families.at(named("tahoma")),
              (Names{"segoe-ui", "tahoma", "segoe-ui-fallback", "symbols-0", "dejavu-sans"}));
    EXPECT_EQ(defs.families.at(kProportional),
              (Names{"segoe-ui", "dejavu-sans", "segoe-ui-fallback", "symbols-0"}));
    // The bold families keep their bold face in front and don't list the chosen font at all.
    EXPECT_EQ(defs.families.at(named("tahoma-bold")),
              (Names{"tahoma-bold", "segoe-ui-fallback", "symbols-0", "dejavu-sans"}));
    EXPECT_EQ(defs.families.at(named("arial-bold")),
              (Names{"arial-bold", "segoe-ui-fallback", "symbols-0", "dejavu-sans"}));
    EXPECT_EQ(defs.families.at(named("system-ui")).front(), "system-ui");
    // Without a choice these two names share one file's bytes; now "segoe-ui" holds the chosen
    // file, while "system-ui" does not.
    EXPECT_NE(defs.data.at("segoe-ui").bytes, defs.data.at("system-ui").bytes);
}

TEST(FontSet, TheSystemsOwnFontsMakeTheSet) {
    // The packages of scripts/packages: Noto, Wine's Tahoma clones, Liberation.
    const struct {
        const char* language;
        const char* row;
        std::uint32_t face;  // in NotoSansCJK-Regular.ttc: JP, KR, SC, TC, ...
    } cases[] = {{"ja", "japanese", 0},    {"ko", "hangul", 1},     {"zh-hans", "han-sc", 2},
                 {"zh-hant", "han-tc", 3}, {"hi", "devanagari", 0}, {"ar", "arabic", 0}};
    // No FontsDir is made here, so the result depends on the fonts installed on the machine.
    for (const auto& c : cases) {
        const auto defs = build_font_definitions(c.language, false);
        for (const char* name :
             {"segoe-ui", "system-ui", "tahoma", "tahoma-bold", "arial-bold", "symbols-0", c.row})
            EXPECT_TRUE(defs.data.contains(name)) << c.language << " " << name;
        // A missing row has already been reported above; the guard keeps at() from throwing, so
        // the remaining languages are still checked.
        if (defs.data.contains(c.row)) {
            EXPECT_EQ(defs.data.at(c.row).face, c.face) << c.language;
        }
    }
}

TEST(FontSet, AFontStillInUseIsSharedNotReadAgain) {
    const FontsDir dir(all_fonts());
    // This set must stay alive through the second build, as it is what keeps the bytes in use.
    const auto ja = build_font_definitions("ja", false);
    const auto again = build_font_definitions("ja", true);
    // Both rows are faces of the same collection, so equal pointers show that the second build
    // took over the bytes, although the row and the switch differ.
    EXPECT_EQ(ja.data.at("japanese").bytes, again.data.at("han-sc").bytes);
}

}  // namespace
}  // namespace kzo::ui::fonts
