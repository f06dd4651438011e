// The shared banner and readable texts: growth for long sublines, a shortened headline read whole, the
// mirrored layout and stable keys.

#include "app/window/frames/banner_head.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/core/shapes.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::Harness;

// Each word ends in a space, so the text can wrap after any of them and n alone sets how many
// lines it takes.
std::string words(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "helpers ";
    return out;
}

// The same subline is also laid out by readable_wrapped_text, and its line count gives the growth
// expected of the banner, so the test needs no fixed line count for the font in use.
TEST(BannerHead, LongSublinesGrowTheWindowFromTheNextPass) {
    struct Case {
        int words;
        bool grows;
    } cases[] = {{1, false}, {6, false}, {60, true}};
    for (const auto& c : cases) {
        Harness h;
        float extra = -1;
        std::size_t lines = 0;
        const auto scene = [&](Ui& ui) {
            Painter p = ui.painter();
            extra = banner_head(ui, p, 0, 0, "banner-test", "Choose a language", words(c.words));
            lines = readable_wrapped_text(ui, p, 80, 300, words(c.words), kBlack, 502, 14, {"t", "s"}, false);
        };
        h.run(scene);
        // The first pass can only measure the subline; the growth it finds takes effect in the
        // passes after it, so even 60 words give 0 here.
        EXPECT_EQ(extra, 0) << c.words;
        h.run(scene, 2);
        // Two lines fit without growth and each further one adds 14: four lines give (4 - 2) * 14
        // = 28. The count is raised to 2 before the subtraction because it is unsigned, and 1 - 2
        // would wrap to a huge number.
        const float want = static_cast<float>(std::max<std::size_t>(lines, 2) - 2) * 14;
        // A banner that never had to grow may have no recorded height, which counts as 0 here.
        EXPECT_EQ(grown_height(h.ctx(), "banner-test").value_or(0), want) << c.words;
        EXPECT_EQ(extra, want) << c.words;
        EXPECT_EQ(want > 0, c.grows) << c.words << " words, " << lines << " lines";
        if (c.grows) {
            EXPECT_GE(lines, 4u);
            // The band is drawn taller with the growth.
            bool band = false;
            // The band spans the full 520 width and is 84 high plus the growth, so 28 of growth
            // makes it 112. The match is exact on both corners.
            for (const auto& f : kit_testing::shapes_of<Shape::RectFill>(h.ctx()))
                band = band || (f.rect.min == Vec2{0, 0} && f.rect.max == Vec2{520, 84 + want});
            EXPECT_TRUE(band);
        }
    }
}

TEST(BannerHead, AShortenedHeadlineIsReadWhole) {
    Harness h;
    const std::string headline = "Download videos from YouTube and 1,000+ sites " + words(12);
    h.run([&](Ui& ui) {
        Painter p = ui.painter();
        banner_head(ui, p, 0, 0, "setup-banner", headline, "Two free helpers");
    });
    // The node is looked up by the banner's key plus "headline", the same id the banner gives its
    // text, so a change to either part of the key breaks this lookup.
    const AccessNode* node =
        h.ctx().access().find(Context::root(), readable_id(Context::root(), {"setup-banner", "headline"}));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->label, headline);
    EXPECT_LE(node->bounds.width(), 423);
    bool cut = false;
    // A text shape may carry no block, hence the check before its text is read. Only the painted
    // text ends in dots; the label above keeps the full headline.
    for (const auto& t : kit_testing::shapes_of<Shape::Text>(h.ctx()))
        cut = cut || (t.block && t.block->text.ends_with("..."));
    EXPECT_TRUE(cut);
}

TEST(BannerHead, RightToLeftPutsTheIconAtTheRightEnd) {
    struct Case {
        const char* language;
        float icon_left, headline_right;
    } cases[] = {{"en", 18, 0}, {"ar", 520 - 18 - 48, 520 - 80}};
    for (const auto& c : cases) {
        LanguageScope language(c.language);
        Harness h;
        const auto scene = [&](Ui& ui) {
            Painter p = ui.painter();
            banner_head(ui, p, 0, 0, "banner-rtl", "Kivo", "Line");
        };
        h.run(scene);
        // The icon is loaded outside the pass, so the first run asks for it, this waits for it,
        // and the runs after it paint it. Without the wait the list of images could still be
        // empty.
        ASSERT_TRUE(h.ctx().images().wait_idle(std::chrono::seconds(10)));
        h.run_until_idle(scene);
        const auto images = kit_testing::shapes_of<Shape::Image>(h.ctx());
        ASSERT_FALSE(images.empty()) << c.language;
        EXPECT_FLOAT_EQ(images.front().dst.min.x, c.icon_left) << c.language;
        const AccessNode* node =
            h.ctx().access().find(Context::root(), readable_id(Context::root(), {"banner-rtl", "headline"}));
        ASSERT_NE(node, nullptr);
        // The end where the headline starts is the one checked, as the other end moves with the
        // length of the text.
        if (c.headline_right > 0) {
            EXPECT_FLOAT_EQ(node->bounds.max.x, c.headline_right) << c.language;
        } else {
            EXPECT_FLOAT_EQ(node->bounds.min.x, 80) << c.language;
        }
    }
}

TEST(ReadableTexts, KeysGiveStableDistinctIdsAndLiveRegions) {
    Harness h;
    const auto scene = [&](Ui& ui) {
        Painter p = ui.painter();
        readable_wrapped_text(ui, p, 10, 20, "Working", kBlack, 300, 16, {"helpers", "status"}, true);
        readable_wrapped_text(ui, p, 10, 60, "Note", kBlack, 300, 16, {"helpers", "advice"}, false);
        readable_label_indexed(ui, {{10, 90}, {100, 104}}, {"helpers-name", "", 0}, "yt-dlp");
        readable_label_indexed(ui, {{10, 110}, {100, 124}}, {"helpers-name", "", 1}, "ffmpeg");
        readable_label_numbered(ui, {{10, 130}, {100, 144}}, {"row", 1}, "numbered");
    };
    h.run(scene, 2);
    // Ids depend on the viewport, so they are worked out for the root, where the scene draws.
    const ViewportId probe = Context::root();
    struct Case {
        Id id;
        const char* label;
        bool live;
    } cases[] = {
        {readable_id(probe, {"helpers", "status"}), "Working", true},
        {readable_id(probe, {"helpers", "advice"}), "Note", false},
        {readable_indexed_id(probe, {"helpers-name", "", 0}), "yt-dlp", false},
        {readable_indexed_id(probe, {"helpers-name", "", 1}), "ffmpeg", false},
        {readable_numbered_id(probe, {"row", 1}), "numbered", false},
    };
    for (const auto& c : cases) {
        const AccessNode* node = h.ctx().access().find(Context::root(), c.id);
        ASSERT_NE(node, nullptr) << c.label;
        EXPECT_EQ(node->label, c.label);
        EXPECT_EQ(node->role, Role::Label);
        EXPECT_TRUE(node->value.empty());
        EXPECT_EQ(is_live_region(h.ctx(), c.id), c.live) << c.label;
    }
    // The numbered key hashes in "readable", the indexed one does not.
    EXPECT_NE(readable_numbered_id(probe, {"row", 1}), readable_indexed_id(probe, {"row", "", 1}));
    // The wrapped text's rectangle runs from 12 above its first line to 4 below its last.
    const AccessNode* status = h.ctx().access().find(Context::root(), cases[0].id);
    // The text is one line at y = 20, so its first line is also its last: 20 - 12 = 8 and 20 + 4 =
    // 24.
    EXPECT_FLOAT_EQ(status->bounds.min.y, 8);
    EXPECT_FLOAT_EQ(status->bounds.max.y, 24);
}

}  // namespace
}  // namespace kzo::window
