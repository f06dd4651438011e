// The text kit: the interface font's size, shortening with "..." and the baseline a block is painted on.

#include "ui/kit/ui_text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/text.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using namespace kit_testing;
using testing::Harness;

// Sets the process-wide percentage for one block and restores the value it found, not a fixed 100,
// so scopes can nest. The old value is read in the initialiser list, before the body overwrites
// it.
class PercentScope {
  public:
    explicit PercentScope(std::uint16_t p) : before_(text_size_percent()) { set_text_size_percent(p); }
    ~PercentScope() { set_text_size_percent(before_); }

  private:
    std::uint16_t before_;
};

// English scales freely: 9 x 1.25 = 11.25. Japanese at 125 % would be 11.25 too but is raised to
// the minimum of 12, while at 150 % its 13.5 is already above it. Korean at 75 % would be 6.75 and
// also ends at 12.
TEST(UiText, FontSizeFollowsPercentageAndCjkMinimum) {
    theme::ResolvedTheme t = theme::classic_theme();
    // The body size stays classic, so the theme's shift is zero and the dialog size reaches the
    // scaling unchanged.
    t.sizes[theme::Size::FontDialog] = 9;
    t.sizes[theme::Size::FontCjk] = 12;
    ThemeScope theme(t);
    struct Case {
        const char* language;
        std::uint16_t percent;
        float size;
    } cases[] = {{"en", 125, 11.25f}, {"en", 100, 9}, {"ja", 125, 12}, {"ja", 150, 13.5f}, {"ko", 75, 12}};
    for (const auto& c : cases) {
        LanguageScope lang(c.language);
        PercentScope percent(c.percent);
        EXPECT_FLOAT_EQ(ui_font().size_pt, c.size) << c.language << " " << c.percent;
        EXPECT_EQ(ui_font().family, (Family{Family::Named, "tahoma"}));
    }
}

// Equal widths at the same size show that the named family is shaped with the face an empty family
// gives. A separate font for "tahoma" would make this fail.
TEST(UiText, TahomaStandsForTheCoreFaceUntilTheFontSetExists) {
    Harness h({.gpu = false});
    const FontId f = ui_font();
    const FontId core{f.size_pt, {}};
    for (const char* text : {"Download", "Cancel", "\u00c9t\u00e9 ..."}) {
        EXPECT_FLOAT_EQ(text_width(h.ctx(), f, text), h.ctx().fonts().width(text, core)) << text;
    }
}

TEST(UiText, FitTextKeepsTheLongestPrefixThatFits) {
    Harness h({.gpu = false});
    Context& ctx = h.ctx();
    const FontId f = ui_font();
    const std::string text = "Download complete";
    const float full = text_width(ctx, f, text);
    // The room equals the width exactly, so this fixes the comparison as "at most", not "less
    // than".
    EXPECT_EQ(fit_text(ctx, f, text, full), text) << "a text that fits is unchanged";
    // When even the ellipsis is too wide it is returned all the same; callers never get an empty
    // string for a text that does not fit.
    EXPECT_EQ(fit_text(ctx, f, text, 1), "...") << "not even the mark fits";
    // The last room is exactly the width of one letter with the ellipsis, the edge where a prefix
    // just fits.
    for (float room : {full - 1, full / 2, text_width(ctx, f, "D...")}) {
        const std::string fitted = fit_text(ctx, f, text, room);
        ASSERT_TRUE(fitted.ends_with("...")) << room;
        // The number of bytes kept. It can serve as a character count because this text is plain
        // ASCII.
        const std::size_t k = fitted.size() - 3;
        EXPECT_LE(text_width(ctx, f, fitted), room);
        EXPECT_GT(text_width(ctx, f, text.substr(0, k + 1) + "..."), room)
            << "one more character is too wide";
    }
    // Whole characters: never half of "é".
    const std::string accented = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
    // Each "é" is two bytes here, so a search by bytes could stop at an odd offset and return
    // broken UTF-8.
    const std::string cut = fit_text(ctx, f, accented, text_width(ctx, f, "\u00e9\u00e9..."));
    EXPECT_EQ(cut, "\u00e9\u00e9...");
}

// The search reads most candidates' widths off the full text's clusters; it must end where shaping every
// candidate ends, kerning pairs, ligatures, marks and right-to-left text included.
TEST(UiText, FitTextEndsWhereShapingEveryCandidateEnds) {
    Harness h({.gpu = false});
    Context& ctx = h.ctx();
    // The reference: the same binary search with the same rounding, but shaping each candidate it
    // visits. Keeping the steps identical matters because shaped widths need not grow evenly with
    // each character, and a different search could then settle on another prefix.
    auto shaped_only = [&](const FontId& f, const std::string& text, float room) {
        if (text_width(ctx, f, text) <= room) return text;
        std::vector<std::size_t> bounds{0};
        for (std::size_t pos = 0; pos < text.size();) {
            pos += platform::next_code_point(text, pos).length;
            bounds.push_back(pos);
        }
        std::size_t lo = 0, hi = bounds.size() - 1;
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (text_width(ctx, f, text.substr(0, bounds[mid]) + "...") <= room) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        return text.substr(0, bounds[lo]) + "...";
    };
    // The Latin strings go through the width estimate, with kerning and ligatures to pull it off
    // the true value. Those with Hebrew or Arabic yield no cluster starts, so there the search
    // shapes every candidate it tries.
    const char* texts[] = {"AVAVAV Wave To. LTA Yo",
                           "office affluent fficient ffl",
                           "e\u0301e\u0301e\u0301 cafe\u0301 na\u00efve",
                           "holiday-1234.zip nightly build",
                           "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
                           "report \u05e9\u05dc\u05d5\u05dd.zip",
                           "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                           "\u4e0b\u8f7d\u5b8c\u6210 done"};
    for (const float size : {8.0f, 9.0f, 13.0f}) {
        const FontId f{size, {Family::Named, "tahoma"}};
        for (const std::string text : texts) {
            const float full = text_width(ctx, f, text);
            // Half-point steps from no room to just past the full width take in the bare ellipsis,
            // the cuts between and the unchanged text.
            for (float room = 0; room < full + 2; room += 0.5f)
                ASSERT_EQ(fit_text(ctx, f, text, room), shaped_only(f, text, room)) << text << " " << room;
        }
    }
}

// With y = 10 the baseline belongs at 11. The block's top is rounded to a whole point, so the
// baseline may miss by up to half a point, hence the tolerance; x = 20.4 rounds to 20.
TEST(UiText, PaintPutsTheFirstBaselineOnY1) {
    for (float size : {8.0f, 11.0f, 17.0f}) {
        Harness h({.gpu = false});
        Rect covered;
        std::shared_ptr<const TextBlock> block;
        h.run([&](Ui& ui) {
            Painter p = ui.painter();
            block = layout_text(ui.ctx(), FontId{size, {}}, "Baseline", kBlack);
            covered = paint_text_block(ui.ctx(), p, 20.4f, 10, block, kBlack);
        });
        EXPECT_EQ(covered.min.x, 20);
        EXPECT_NEAR(covered.min.y + block->rows.at(0).baseline, 11, 0.5f) << size;
        const auto texts = shapes_of<Shape::Text>(h.ctx());
        ASSERT_EQ(texts.size(), 1u);
        // The returned rectangle must start where the text was really drawn, since callers and the
        // audit rely on it.
        EXPECT_EQ(texts[0].pos, covered.min);
    }
}

TEST(UiText, FitAuditReportsOverflowAndOverlapOncePerRun) {
    // The process id keeps test processes running side by side from writing to one file.
    const auto file =
        std::filesystem::temp_directory_path() / ("kzo-fit-audit-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    {
        auto audit = theme::FitAudit::open(file);
        ASSERT_TRUE(audit);
        const Rect clip{{0, 0}, {100, 50}};
        // Three frames paint the same faults, and each may still appear once in the log.
        for (std::uint64_t frame : {1u, 2u, 3u}) {
            // 3 points past the clip's right edge, every frame.
            audit_painted_text(*audit, {"en", 7, frame, 1, {{60, 0}, {103, 12}}, clip, "Too wide"});
            // 1 point past it is within the allowance.
            audit_painted_text(*audit, {"en", 7, frame, 1, {{60, 20}, {101, 32}}, clip, "Just fits"});
            // Two texts of one layer overlapping by 3 points across and most of their height.
            audit_painted_text(*audit, {"en", 7, frame, 1, {{0, 36}, {30, 48}}, clip, "Left\nside"});
            // Across, 27..30 is 3 points, more than the 2 allowed; down, 38..48 is 10 points, more
            // than half of the lower text's 10. Both conditions must hold for a report.
            audit_painted_text(*audit, {"en", 7, frame, 1, {{27, 38}, {60, 48}}, clip, "Right"});
            // The same text twice, or another layer, is no overlap.
            audit_painted_text(*audit, {"en", 7, frame, 1, {{27, 38}, {60, 48}}, clip, "Right"});
            audit_painted_text(*audit, {"en", 7, frame, 2, {{0, 36}, {30, 48}}, clip, "Other layer"});
        }
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The line break in "Left\nside" is logged as " / " so that an entry stays on one line. "Just
    // fits" is missing because 101 is not beyond 100 + 1.
    EXPECT_EQ(text.str(), "en\t60..103 in 0..100\tToo wide\nen\toverlap\tLeft / side | Right\n");
    std::filesystem::remove(file);
}

// The paragraph direction comes from the interface language and not from the letters, so the same
// Latin word changes direction once the language does.
TEST(UiText, LayoutFollowsTheInterfaceDirection) {
    Harness h({.gpu = false});
    EXPECT_EQ(layout_text(h.ctx(), ui_font(), "Open", kBlack)->paragraph, Dir::Ltr);
    LanguageScope ar("ar");
    EXPECT_EQ(layout_text(h.ctx(), ui_font(), "Open", kBlack)->paragraph, Dir::Rtl)
        << "a Latin caption in a right-to-left interface";
}

}  // namespace
}  // namespace kzo::ui
