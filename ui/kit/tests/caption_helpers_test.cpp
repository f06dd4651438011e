// The heading that ends where the English one would and the clickable caption beside a check box.

#include "ui/kit/caption_helpers.hpp"

#include <gtest/gtest.h>

#include "i18n/translate.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using kit_testing::shapes_of;
using testing::Harness;

// Compares the end of the painted text with the end the English caption would have from x 40. A
// text without a translation must stay at 40, since both widths are then equal.
TEST(AlignedTitle, ATranslatedHeadingEndsWhereTheEnglishOneWould) {
    struct Case {
        const char* language;
        const char* text;
        bool mirrored;
        bool moved;
    } cases[] = {
        {"en", "Connection", false, false},
        {"de", "Connection", false, true},
        {"de", "No such text in any catalogue", false, false},
        {"ar", "Connection", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.text);
        LanguageScope language(c.language);
        Harness h({.gpu = false});
        float english = 0, shown = 0;
        h.run([&](Ui& ui) {
            // The span runs from 0 to 400, so a mirrored x becomes 400 - x.
            MirrorScope span(0, 400, c.mirrored);
            Painter p = ui.painter();
            english = text_width(ui.ctx(), ui_font(), c.text);
            shown = text_width(ui.ctx(), ui_font(), i18n::translate(c.text));
            aligned_title(ui, p, ui_font(), 40, 30, c.text);
        });
        const auto texts = shapes_of<Shape::Text>(h.ctx());
        ASSERT_EQ(texts.size(), 1u);
        // Checks the case itself: if the translated caption were as wide as the English one, a
        // title that never moved would pass unnoticed.
        EXPECT_EQ(c.moved, shown != english);
        const float end = 40 + english;  // where the English heading ends, left to right
        if (c.mirrored) {
            // Mirrored, the far end of the heading is its left edge, so pos.x is compared directly
            // and the width of the text is not needed.
            EXPECT_NEAR(texts[0].pos.x, 400 - end, 1.0f) << "its far end mirrored";
        } else {
            EXPECT_NEAR(texts[0].pos.x + texts[0].block->rect.width(), end, 1.0f);
            if (!c.moved) {
                EXPECT_NEAR(texts[0].pos.x, 40, 1.0f) << "unchanged x";
            }
        }
    }
}

// The words span x 36 to 136. Clicks at 60 and 120 fall inside and flip the value on and off
// again; 150 falls outside and must change nothing, so the count ends at 2.
TEST(CaptionToggle, EachClickOnTheWordsFlipsTheBoxOnce) {
    Harness h({.gpu = false});
    bool value = false;
    int changes = 0;
    const Rect caption{{36, 20}, {136, 33}};
    // `changed` is counted over each pass that runs, including those until idle, so a single click
    // reported twice would show up in the count.
    auto body = [&](Ui& ui) {
        if (caption_toggle(ui, caption, "remote-on", value).changed) ++changes;
    };
    // A first pass puts the caption on the screen, so that the click has something to land on.
    h.run(body);
    h.click({60, 26});
    h.run_until_idle(body);
    EXPECT_TRUE(value);
    h.click({120, 26});
    h.run_until_idle(body);
    EXPECT_FALSE(value);
    h.click({150, 26});  // beside the words
    h.run_until_idle(body);
    EXPECT_FALSE(value);
    EXPECT_EQ(changes, 2);
}

TEST(CaptionToggle, TheWordsAreMirroredInRightToLeftLayout) {
    Harness h({.gpu = false});
    bool value = false;
    auto body = [&](Ui& ui) {
        // Mirrored about 400, the words lie from 264 to 364. The click at 60 therefore misses, and
        // 340, its mirror image, hits.
        MirrorScope span(0, 400, true);
        caption_toggle(ui, Rect{{36, 20}, {136, 33}}, "remote-on", value);
    };
    h.run(body);
    h.click({60, 26});  // where the left-to-right words would be
    h.run_until_idle(body);
    EXPECT_FALSE(value);
    h.click({340, 26});
    h.run_until_idle(body);
    EXPECT_TRUE(value);
}

}  // namespace
}  // namespace kzo::ui
