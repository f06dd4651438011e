// The push button as a user meets it: the caption and its underline, Alt plus the letter, Enter and the
// click on release, the focus ring, the accessible node, and widths for longer translations.

#include "ui/kit/controls/push_button.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "i18n/translate.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using namespace kit_testing;
using testing::Harness;

// The underline check in run_button works from this top edge: for this rectangle it looks for a
// line from y 26 to y 27.
constexpr Rect kRect{{10, 10}, {85, 31}};  // 75 x 21

// What one pass left behind. A pass that paints no text leaves the text empty, and a pass without
// access cues leaves the underline count at zero.
struct Seen {
    std::string text;
    int underlines = 0;
    bool clicked = false;
};

// One pass with the button; what it showed and whether it was clicked.
Seen run_button(Harness& h, std::string_view caption, ButtonKind kind, Rect r = kRect) {
    Seen seen;
    h.run([&](Ui& ui) { seen.clicked = push_button(ui, r, caption, kind, false).clicked(); });
    // Each text shape overwrites the one before, which is enough here because the pass draws a
    // single button.
    for (const auto& t : shapes_of<Shape::Text>(h.ctx())) seen.text = t.block->text;
    // The underline: one point high, two points under the baseline reference.
    for (const auto& m : shapes_of<Shape::MeshS>(h.ctx())) {
        const auto& v = m.mesh->vertices;
        // A mesh counts only if it has four vertices, its first one 16 points below the button's
        // top and its last one 17 points below. The comparison is exact, so a button placed at a
        // fractional position could miss its own underline.
        if (v.size() == 4 && v[0].pos.y == r.min.y + 16 && v[3].pos.y == r.min.y + 17) ++seen.underlines;
    }
    return seen;
}

// Each case runs three passes on its own harness. Alt plus the letter is sent between the first
// and the second, so the second pass is where a click must show up, and the third proves both that
// the click does not repeat and that the underline remains. A mark at the very end of the caption
// marks nothing and is shown as typed, and a shortened caption loses both its underline and its
// letter.
TEST(PushButton, CaptionMarksUnderlinesAndAccessKeys) {
    struct Case {
        const char* caption;
        ButtonKind kind;
        const char* shown;
        bool underlined;
        // Pressed with Alt in every case, also where the caption gives the button no such letter,
        // to show that nothing is clicked then.
        Key alt_key;
        bool alt_clicks;
    } cases[] = {
        {"&Close", ButtonKind::Normal, "Close", true, Key::C, true},
        {"&Close", ButtonKind::Disabled, "Close", true, Key::C, false},
        {"Save&", ButtonKind::Normal, "Save&", false, Key::E, false},
        {"A &&B", ButtonKind::Normal, "A &B", true, Key::B, false},  // the "&" is the letter
        {"&Xtremely long caption here", ButtonKind::Normal, "", false, Key::X, false},
    };
    for (const auto& c : cases) {
        Harness h({.gpu = false});
        const Seen before = run_button(h, c.caption, c.kind);
        EXPECT_EQ(before.underlines, 0) << c.caption << ": no underline before Alt";
        h.key(c.alt_key, {.alt = true});
        const Seen with_alt = run_button(h, c.caption, c.kind);
        EXPECT_EQ(with_alt.clicked, c.alt_clicks) << c.caption;
        const Seen after = run_button(h, c.caption, c.kind);
        EXPECT_EQ(after.underlines, c.underlined ? 1 : 0) << c.caption << ": cues stay after Alt";
        EXPECT_FALSE(after.clicked);
        // An empty expected text stands for a caption too long for the button. Where it is cut
        // depends on the font's widths, so only the closing dots are checked.
        if (*c.shown != 0) {
            EXPECT_EQ(after.text, c.shown);
        } else {
            EXPECT_TRUE(after.text.ends_with("...")) << after.text;
        }
    }
}

// The first two buttons share one rectangle and therefore one id, so a hover text left over from
// the long caption would be found again in the second pass. The hover text is the caption without
// its access mark.
TEST(PushButton, ShortenedCaptionCarriesTheFullOneAsHoverText) {
    Harness h({.gpu = false});
    Response r;
    h.run([&](Ui& ui) {
        r = push_button(ui, kRect, "&Xtremely long caption here", ButtonKind::Normal, false);
    });
    EXPECT_EQ(hover_text(h.ctx(), r.id), "Xtremely long caption here");
    h.run([&](Ui& ui) { r = push_button(ui, kRect, "&Xtreme", ButtonKind::Normal, false); });
    EXPECT_FALSE(hover_text(h.ctx(), r.id)) << "the same button with a caption that fits";
    h.run([&](Ui& ui) { r = push_button(ui, {{10, 40}, {85, 61}}, "OK", ButtonKind::Normal, false); });
    EXPECT_FALSE(hover_text(h.ctx(), r.id));
}

// A caption made of dots sits one point higher than a word at the same height: 12 against 13 in a
// 21 point button. Spaces around the dots do not change that, as the last case shows.
TEST(PushButton, BaselineByHeightAndCaption) {
    struct Case {
        const char* caption;
        float height;
        float y;  // baseline reference below the top
    } cases[] = {{"...", 21, 12}, {"OK", 21, 13}, {"OK", 25, 15}, {" ... ", 24, 13}};
    for (const auto& c : cases) {
        Harness h({.gpu = false});
        const Rect r{{10, 40}, {200, 40 + c.height}};
        run_button(h, c.caption, ButtonKind::Normal, r);
        const auto texts = shapes_of<Shape::Text>(h.ctx());
        ASSERT_EQ(texts.size(), 1u);
        // The row's baseline is measured from the top of its text block, so the block's own
        // position is added. For "OK" in the 25 point button the sum should be 40 + 15 + 1 = 56,
        // within half a point.
        const float baseline = texts[0].pos.y + texts[0].block->rows.at(0).baseline;
        EXPECT_NEAR(baseline, r.min.y + c.y + 1, 0.5f) << c.caption << " " << c.height;
    }
}

// The steps build on each other: the press gives the button the focus, and the later Enter and
// Space reach it only because nothing takes that focus away.
TEST(PushButton, ClicksOnReleaseAndEnterStaysWithTheButton) {
    Harness h({.gpu = false});
    std::vector<bool> clicks;
    bool dialog_enter = false;
    auto body = [&](Ui& ui) {
        clicks.push_back(push_button(ui, kRect, "OK", ButtonKind::Normal, false).clicked());
        // Asked after the button is drawn, as a dialog does for its default action, so an Enter
        // the button has used up must no longer be visible here.
        dialog_enter = enter_pressed(ui.ctx());
    };
    h.run(body);
    // Only the press is sent, so the next pass sees the mouse button held down over the widget.
    h.move(kRect.centre()).press();
    h.run(body);
    EXPECT_FALSE(clicks.back()) << "not on the press";
    // The expected id is built from the viewport, the widget kind and the rectangle, independently
    // of the response the button returns.
    EXPECT_EQ(h.ctx().focused(), widget_id(Ui(h.ctx(), Context::root(), {}, {}), "button", kRect))
        << "the press takes the focus";
    h.release();
    h.run(body);
    EXPECT_TRUE(clicks.back()) << "on the release";
    h.key(Key::Enter);
    h.run(body);
    EXPECT_TRUE(clicks.back()) << "Enter clicks the focused button";
    EXPECT_FALSE(dialog_enter) << "and does not reach the dialog's default action";
    h.key(Key::Space);
    h.run(body);
    EXPECT_TRUE(clicks.back());
}

TEST(PushButton, DefaultFocusRingShowsOnceTheKeyboardIsUsed) {
    // Declared before the harness, so the chosen focus style outlasts every pass drawn in this
    // test.
    ThemeScope theme(kit_testing::classic_with(theme::Control::Focus, "ring"));
    Harness h({.gpu = false});
    // Draws one pass and counts the strokes that are two points wide and lie two points inside the
    // button, here from (12, 12) to (83, 29). Calling it twice in a row therefore also tests that
    // the ring survives a pass without input.
    auto rings = [&] {
        h.run([&](Ui& ui) { push_button(ui, kRect, "OK", ButtonKind::Default, true); });
        int n = 0;
        for (const auto& s : shapes_of<Shape::RectStroke>(h.ctx()))
            n += s.stroke.width == 2 && s.rect == kRect.shrunk(2);
        return n;
    };
    EXPECT_EQ(rings(), 0);
    h.key(Key::Down);
    EXPECT_EQ(rings(), 1) << "a navigation key";
    EXPECT_EQ(rings(), 1) << "and it stays";
    h.click({300, 300});
    EXPECT_EQ(rings(), 0) << "a mouse click elsewhere hides it";
    h.key(Key::F6);
    EXPECT_EQ(rings(), 1);
}

// The first pass runs before the Arabic scope opens, so its node carries the English caption. The
// later passes use the same harness in a mirrored layout.
TEST(PushButton, AccessNodeAndMirroredPlace) {
    Harness h({.gpu = false});
    h.run([&](Ui& ui) { push_button(ui, kRect, "&Close", ButtonKind::Disabled, false); });
    EXPECT_NE(h.access_dump().find("button \"Close\" disabled"), std::string::npos) << h.access_dump();
    LanguageScope ar("ar");
    bool clicked = false;
    auto body = [&](Ui& ui) {
        // Mirroring across a span from 0 to 400 turns x into 400 - x, so the edges 10 and 85
        // become 390 and 315.
        MirrorScope span(0, 400);
        clicked = push_button(ui, kRect, "OK", ButtonKind::Normal, false).clicked();
    };
    h.run(body);
    // The caption is translated: the node carries the Arabic word.
    const auto* node =
        h.ctx().access().query(Context::root(), "button:" + std::string(i18n::translate("OK")));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->bounds, (Rect{{315, 10}, {390, 31}}));
    // x 350 lies inside the mirrored button and far outside the unmirrored one, so the click also
    // proves that input follows the painted place.
    h.click({350, 20});
    h.run(body);
    EXPECT_TRUE(clicked);
}

// A caption that fits asks for its text plus 16 points, rounded up, but no more than the designed
// width; one that does not fit may ask for more than designed. The button's width then lies
// between the designed width and the limit, and the designed width wins when the limit is smaller.
TEST(PushButton, WidthsForLongerTranslations) {
    Harness h({.gpu = false});
    Context& ctx = h.ctx();
    const float ok = text_width(ctx, ui_font(), "OK");
    const float cancel = text_width(ctx, ui_font(), "Cancel");
    struct Case {
        const char* caption;
        float designed, limit, caption_width, width;
    } cases[] = {
        {"OK", 73, 100, std::ceil(ok + 16), 73},  // fits: what it needs, the row keeps the designed width
        {"&OK", ok + 4, 0, ok + 4, ok + 4},       // just fits: never more than designed
        {"Cancel", 20, 30, std::ceil(cancel + 16), 30},  // needs more: capped by the limit
        {"Cancel", 20, 100, std::ceil(cancel + 16), std::ceil(cancel + 16)},
        {"Cancel", 20, 10, std::ceil(cancel + 16), 20},  // never below the designed width
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(caption_button_width(ctx, c.caption, c.designed), c.caption_width) << c.caption;
        EXPECT_FLOAT_EQ(button_width(ctx, c.caption, c.designed, c.limit), c.width) << c.caption;
    }
    std::vector<ButtonSlot> slots;
    const std::pair<std::string_view, float> row[] = {{"OK", 73}, {"Cancel", 73}};
    h.run([&](Ui& ui) { slots = right_aligned_button_row(ui, row, 300, 8, 100); });
    // The row is laid out back from its right edge at 300: "Cancel" starts at 300 - 73 = 227, and
    // "OK" at 227 - 8 - 73 = 146.
    EXPECT_EQ(slots, (std::vector<ButtonSlot>{{146, 73}, {227, 73}}));
}

TEST(PushButton, UntranslatedCaptionGetsItsLetterByIndex) {
    Harness h({.gpu = false});
    bool clicked = false;
    auto body = [&](Ui& ui) {
        // The index counts from zero, so 1 picks the "r" of "Browse".
        clicked = access_key_button(ui, kRect, "Browse", ButtonKind::Normal, false, true, 1).clicked();
    };
    h.key(Key::B, {.alt = true});
    h.run(body);
    EXPECT_FALSE(clicked) << "the letter is the second one";
    h.key(Key::R, {.alt = true});
    h.run(body);
    EXPECT_TRUE(clicked);
}

TEST(PushButton, ALabelsWidthIsItsTranslatedCaptionAnd24Points) {
    Harness h({.gpu = false});
    Context& ctx = h.ctx();
    EXPECT_FLOAT_EQ(fit_label_width(ctx, "OK", 73), 73) << "a short caption keeps the least width";
    const float wide = text_width(ctx, ui_font(), "Connection settings of this download");
    // Here the text decides the width: its own length plus 24 points, rounded up to a whole point.
    EXPECT_FLOAT_EQ(fit_label_width(ctx, "Connection settings of this download", 73), std::ceil(wide + 24));
    kit_testing::LanguageScope german("de");
    const std::string_view translated = i18n::translate("Connection...");
    const float w = text_width(ctx, ui_font(), translated);
    // The caller passes the untranslated caption and must get the width of the German one. The
    // least width is 0, so it cannot hide a wrong measurement.
    EXPECT_FLOAT_EQ(fit_label_width(ctx, "Connection...", 0), std::ceil(w + 24));
}

}  // namespace
}  // namespace kzo::ui
