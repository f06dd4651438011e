/*
 * Checks three parts of the text drawing setup: the number that tells one installation from
 * another, the ordered font files a character falls back to, and the switch between smooth and
 * classic glyphs. The first two run tables of cases through functions that need no window; the
 * last goes through a harness, because installing needs a context to act on.
 */
#include "ui/theme/fonts/text_drawing.hpp"

#include <gtest/gtest.h>

#include "i18n/active_language.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::ui::fonts {
namespace {

// Reduces each source to its file name, plus "#" and the face family when one is set, and keeps
// the order. The directory is dropped, so the expected lists hold no paths.
std::vector<std::string> files_for(char32_t cp, std::string_view language) {
    std::vector<std::string> out;
    for (const auto& s : script_fallback_sources(cp, language)) {
        out.push_back(std::filesystem::path(s.path).filename().string() +
                      (s.face_family.empty() ? "" : "#" + std::string(s.face_family)));
    }
    return out;
}

// The key is a sum of separate parts: "ja" with smooth text is 12 + 2 = 14, and "ar" right to
// left, smooth, with choice 3 is 1 + 2 + 3 * 256 = 771.
TEST(TextDrawing, InstallationKeyFollowsHanVariantDirectionSmoothAndChoice) {
    const struct {
        const char* language;
        bool rtl, smooth;
        std::uint64_t choice, key;
    } cases[] = {
        {"en", false, false, 0, 0},      {"de", false, true, 0, 2},  {"zh-hans", false, false, 0, 4},
        {"zh-hant", false, false, 0, 8}, {"ja", false, true, 0, 14}, {"ko", false, false, 1, 272},
        {"ar", true, false, 0, 1},       {"ar", true, true, 3, 771},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_installation_key(c.language, c.rtl, c.smooth, c.choice), c.key) << c.language;
}

TEST(TextDrawing, ScriptFallbacksByCharacterAndHanOrderByLanguage) {
    using V = std::vector<std::string>;
    const V sc{"NotoSansCJK-Regular.ttc#Noto Sans CJK SC"}, tc{"NotoSansCJK-Regular.ttc#Noto Sans CJK TC"},
        jp{"NotoSansCJK-Regular.ttc#Noto Sans CJK JP"}, kr{"NotoSansCJK-Regular.ttc#Noto Sans CJK KR"};
    auto cat = [](std::initializer_list<V> parts) {
        V out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Only the Han character is tried in several languages, as its order alone depends on them.
    // 'A' lies in no script range, so its list is empty.
    const struct {
        char32_t cp;
        const char* language;
        V files;
    } cases[] = {
        {U'中', "en", cat({sc, tc, jp})},
        {U'中', "zh-hans", cat({sc, tc, jp})},
        {U'中', "zh-hant", cat({tc, sc, jp})},
        {U'中', "ja", cat({jp, sc, tc})},
        {U'中', "ko", cat({kr, sc, tc, jp})},
        {U'あ', "en", jp},
        {U'한', "en", kr},
        {U'\u0915', "en", {"NotoSansDevanagari-Regular.ttf"}},
        {U'\u0E01', "en", {"NotoSansThai-Regular.ttf"}},
        {U'\u0627', "en", {"NotoSansArabic-Regular.ttf"}},
        {U'\u05D0', "en", {"NotoSansHebrew-Regular.ttf"}},
        {U'\u13A0', "en", {"NotoSansCherokee-Regular.ttf"}},
        {U'A', "en", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files_for(c.cp, c.language), c.files)
            << static_cast<std::uint32_t>(c.cp) << " " << c.language;
}

TEST(TextDrawing, SmoothSettingSetsTheRenderModeAndChangesTheGlyphs) {
    reset_fonts_for_tests();
    testing::Harness h;
    set_smooth_text(true);
    install_text_drawing(h.ctx());
    EXPECT_EQ(h.ctx().fonts().render_mode(), TextRenderMode::Smooth);
    const FontId font{12.6f, Family{Family::Proportional, {}}};
    const float smooth = h.ctx().fonts().width("Kivo Download", font);
    set_smooth_text(false);
    // The flag alone changes nothing in the context. This second install applies it, and is not
    // skipped because the smooth part of the key went from 2 to 0.
    install_text_drawing(h.ctx());
    EXPECT_EQ(h.ctx().fonts().render_mode(), TextRenderMode::Classic);
    const float classic = h.ctx().fonts().width("Kivo Download", font);
    EXPECT_EQ(classic, std::round(classic)) << "classic advances are whole pixels";
    EXPECT_NE(smooth, classic);
}

}  // namespace
}  // namespace kzo::ui::fonts
