// The tab strip: the caller's positions in English, widths capped to the room, picking by pointer and by
// keyboard, and the focus only on the chosen tab.

#include "ui/kit/tab_strip.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "i18n/translate.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using kit_testing::shapes_of;
using testing::Harness;

// The cap returned when no tab needs shortening.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr Rect kStrip{{10, 10}, {390, 200}};
// After the caption come the tab's left and right, then the first and last x of the bounds a
// screen reader gets, all counted from the strip's origin. With the origin at 10, Speed's 66 and
// 122 become bounds from 76 to 133, as the last x is included.
const TabSpec kTabs[] = {{"General", 0, 64, 2, 62},
                         {"Speed", 64, 124, 66, 122},
                         {"Files", 124, 184, 126, 182},
                         {"Log", 184, 234, 186, 232}};

// Tabs narrower than the cap keep their width and the wider ones share what is left. In the first
// case the two of 60 stay, and 100 and 200 both become 90, which fills the 300 exactly. Rounding
// down keeps the sum within the room: 49.5 becomes 49.
TEST(TabStrip, WidthCap) {
    struct Case {
        std::vector<float> widths;
        float room;
        float cap;
    } cases[] = {
        {{60, 60, 100, 200}, 300, 90},  // floor((300 - 120) / 2)
        {{60, 60, 100}, 300, kInf},     // they fit: never capped
        {{}, 10, kInf},
        {{50, 50}, 99, 49},
    };
    for (const auto& c : cases) EXPECT_EQ(tab_width_cap(c.widths, c.room), c.cap) << c.room;
}

TEST(TabStrip, LayoutCapsAndShortensCaptions) {
    Harness h({.gpu = false});
    std::vector<TabPlace> places;
    const std::vector<std::string> captions{"A", "B", "A much longer caption than the rest",
                                            "Another long one here"};
    h.run([&](Ui& ui) { places = tab_layout(ui, captions, 0, 200); });
    ASSERT_EQ(places.size(), 4u);
    // A natural width is the caption rounded up to a whole point, plus 8 of padding on each side.
    const float natural_a = std::ceil(text_width(h.ctx(), ui_font(), "A")) + 16;
    EXPECT_EQ(places[0].right - places[0].left, natural_a) << "small tabs keep their natural width";
    EXPECT_EQ(places[1].left, places[0].right + 2);
    EXPECT_LE(places[3].right, 200);
    EXPECT_EQ(places[2].right - places[2].left, places[3].right - places[3].left) << "both at the cap";
    EXPECT_TRUE(places[2].shown.ends_with("..."));
    EXPECT_EQ(places[0].shown, "A");
}

// A caller that takes the answer at once, so the repeated frame already draws the new tab as
// chosen. The pick is never cleared, so a test that expects none has to check before the first
// pick.
struct Strip {
    std::size_t chosen = 0;
    std::optional<std::size_t> picked;  // a pick repeats the frame, whose own answer is none
    int runs = 0;
    void operator()(Ui& ui) {
        ++runs;
        const auto answer = tab_strip(ui, kStrip.min, kStrip, kTabs, chosen);
        if (answer) chosen = *answer;
        if (answer) picked = answer;
    }
};

TEST(TabStrip, EnglishUsesTheTablePositions) {
    Harness h({.gpu = false});
    Strip s;
    h.run([&](Ui& ui) { s(ui); });
    std::vector<float> xs;
    for (const auto& t : shapes_of<Shape::Text>(h.ctx())) xs.push_back(t.pos.x);
    // Unchosen tabs first, then the chosen one.
    EXPECT_EQ(xs, (std::vector<float>{10 + 72, 10 + 132, 10 + 192, 10 + 8}));
    const auto* node = h.ctx().access().query(Context::root(), "tab:Speed");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->bounds, (Rect{{76, 12}, {133, 30}}));
    // The place in the set counts from 1.
    EXPECT_EQ(node->pos_in_set, (std::pair<int, int>{2, 4}));
}

// English captions wider than the places the table gives them (a wider face) are laid out from their widths,
// each inside its own tab, as a translation is.
TEST(TabStrip, EnglishCaptionsTooWideForTheirPlacesAreLaidOutFromTheirWidths) {
    Harness h({.gpu = false});
    // Both tabs are 40 wide in the table, too little for the second caption, while the strip's 380
    // points have room for both in full.
    const TabSpec tabs[] = {{"Schedule", 0, 40, 2, 38}, {"Files in the queue", 40, 80, 42, 78}};
    h.run([&](Ui& ui) { (void)tab_strip(ui, kStrip.min, kStrip, tabs, 0); });
    for (const char* caption : {"Schedule", "Files in the queue"}) {
        const auto* node = h.ctx().access().query(Context::root(), std::string("tab:") + caption);
        ASSERT_NE(node, nullptr);
        bool inside = false;
        for (const auto& t : shapes_of<Shape::Text>(h.ctx())) {
            // The block's rectangle is relative to the text's position. Comparing the text with
            // the full caption also rules out a shortened one, and the 3 points keep it clear of
            // the tab's edges.
            const Rect painted = t.block->rect.translated(t.pos);
            inside = inside || (t.block->text == caption && painted.min.x >= node->bounds.min.x + 3 &&
                                painted.max.x <= node->bounds.max.x - 3);
        }
        EXPECT_TRUE(inside) << caption << " inside its tab";
    }
}

// A tab too narrow for its caption shows it shortened, and the whole caption as a tooltip under the pointer;
// the tab still lights up there and takes a click.
TEST(TabStrip, AShortenedCaptionShowsWholeOnHover) {
    Harness h;
    const TabSpec tabs[] = {{"Schedule", 0, 40, 2, 38}, {"Files in the queue", 40, 80, 42, 78}};
    std::optional<std::size_t> picked;
    // The strip is only 120 wide here, so laying the tabs out from their captions is not enough
    // and one has to be cut.
    auto body = [&](Ui& ui) {
        // Stored only when there is an answer, because the repeated frame answers none and would
        // wipe the pick.
        if (const auto p = tab_strip(ui, {10, 10}, {{10, 10}, {130, 200}}, tabs, 0)) picked = p;
    };
    h.run(body);
    bool cut = false;
    for (const auto& t : shapes_of<Shape::Text>(h.ctx())) cut = cut || t.block->text.ends_with("...");
    ASSERT_TRUE(cut) << "the narrow strip shortens a caption";
    // The node is found by the whole caption, though the tab shows it cut.
    const auto* node = h.ctx().access().query(Context::root(), "tab:Files in the queue");
    ASSERT_NE(node, nullptr);
    h.move(node->bounds.centre());
    // A frame has to see the pointer over the tab before the clock moves on, as the tooltip comes
    // after a wait.
    h.run(body);
    h.advance(std::chrono::milliseconds(600));
    const std::string dump = h.shape_dump();
    EXPECT_NE(dump.find("band=Tooltip"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Files in the queue"), std::string::npos) << dump;
    bool hot = false;
    for (const auto& m : shapes_of<Shape::MeshS>(h.ctx())) {
        // Mesh vertices hold packed colours, so the theme's colour is packed for the comparison.
        for (const auto& v : m.mesh->vertices)
            hot = hot || v.colour == theme::theme_colour(theme::Role::TabHot).packed();
    }
    EXPECT_TRUE(hot) << "the hovered tab is drawn hot";
    h.click(node->bounds.centre());
    h.run_until_idle(body);
    EXPECT_EQ(picked, 1u) << "the tooltip's area leaves the click to the tab";
}

TEST(TabStrip, PickByPointerAndFocusOnlyOnTheChosenTab) {
    Harness h({.gpu = false});
    Strip s;
    auto body = [&](Ui& ui) { s(ui); };
    h.run(body);
    h.key(Key::Tab);
    h.run(body);
    const auto focused = h.ctx().focused();
    ASSERT_TRUE(focused);
    h.key(Key::Tab);
    h.run(body);
    EXPECT_EQ(h.ctx().focused(), focused) << "Tab reaches the chosen tab only";
    // x 40 in the strip is inside General, which runs from 0 to 64 and is already chosen.
    h.click({10 + 40, 20});
    h.run(body);
    EXPECT_FALSE(s.picked) << "clicking the chosen tab picks nothing";
    // x 150 is inside Files, from 124 to 184. Press and release go into separate frames, and the
    // count is reset between them, so that it covers the frame of the pick alone.
    h.move({10 + 150, 20}).press();
    h.run(body);
    h.release();
    s.runs = 0;
    h.run(body);
    EXPECT_EQ(s.picked, 2u);
    // One run answers with the pick and the repeat draws the strip with the new tab chosen. As
    // only the chosen tab takes the focus, the focus has to move along with the pick.
    EXPECT_EQ(s.runs, 2);
    const auto now = h.ctx().focused();
    ASSERT_TRUE(now) << "the picked tab holds the focus";
    EXPECT_EQ(h.ctx().access().find(Context::root(), *now)->label, "Files");
}

// The arrows stop at the ends and do not wrap, so Right on the last tab and Left on the first pick
// nothing. In a right-to-left language Right goes towards the start: from 1 to 0.
TEST(TabStrip, KeyboardMoves) {
    struct Case {
        std::size_t chosen;
        Key key;
        bool rtl;
        std::optional<std::size_t> picked;
    } cases[] = {
        {3, Key::Right, false, std::nullopt},
        {0, Key::Left, false, std::nullopt},
        {1, Key::Right, false, 2},
        {2, Key::Home, false, 0},
        {1, Key::End, false, 3},
        {1, Key::Right, true, 0},
    };
    for (const auto& c : cases) {
        // Made before the harness, so the language holds until the harness is gone, and then ends
        // with the case.
        std::optional<LanguageScope> lang;
        if (c.rtl) lang.emplace("ar");
        Harness h({.gpu = false});
        Strip s;
        s.chosen = c.chosen;
        auto body = [&](Ui& ui) {
            MirrorScope span(0, 400);
            s(ui);
        };
        h.run(body);
        // Tab puts the focus on the chosen tab, which has to have it before the key can move the
        // choice.
        h.key(Key::Tab);
        h.run(body);
        h.key(c.key);
        h.run(body);
        EXPECT_EQ(s.picked, c.picked) << static_cast<int>(&c - cases);
        if (c.picked) {
            h.run(body);
            ASSERT_TRUE(h.ctx().focused());
            // Labels are in the language of the case, so the caption from the table is translated
            // before comparing.
            EXPECT_EQ(h.ctx().access().find(Context::root(), *h.ctx().focused())->label,
                      i18n::translate(kTabs[*c.picked].caption))
                << "the focus follows";
        }
    }
}

}  // namespace
}  // namespace kzo::ui
