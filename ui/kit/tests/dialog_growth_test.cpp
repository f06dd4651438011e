// Dialog growth and the button-row fitter as a dialog sees them: the height a window opener reads back,
// repaints asked for only on a change, and rows whose translated captions fit without passing the right
// limit, in the designed order and gaps.

#include "ui/kit/dialog_growth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "ui/kit/controls/push_button.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using Placed = std::vector<std::pair<float, float>>;
// NaN as the gap limit means no limit. In the table below it lets a designed gap of 25 survive:
// the second button starts at 120 + 25 = 145.
constexpr float kNoCap = std::numeric_limits<float>::quiet_NaN();

TEST(DialogGrowth, TheOpenerReadsTheGrownHeightAndRepaintsOnlyOnAChange) {
    testing::Harness h;
    EXPECT_FALSE(grown_height(h.ctx(), "banner")) << "a missing entry adds nothing";
    struct Step {
        float height;
        float stored;
        bool repaint;
    } steps[] = {{120.2f, 121, true}, {120.9f, 121, false}, {-4, 0, true}, {0, 0, false}};
    for (const auto& s : steps) {
        h.run([&](Ui& ui) { grow_window(ui.ctx(), "banner", s.height); });
        EXPECT_EQ(grown_height(h.ctx(), "banner"), s.stored) << s.height;
        EXPECT_EQ(h.ctx().pass_wanted(), s.repaint) << s.height;
        // Uses up the repaint just asked for, so that pass_wanted() in the next step speaks for
        // that step alone.
        h.run_until_idle([](Ui&) {});
    }
}

// The fitter's items for slots designed at the given lefts and widths, as fit_button_row builds them.
std::vector<RowItem> mirrored(const std::vector<std::pair<float, float>>& slots,
                              const std::vector<float>& need) {
    // Negating the right edges and reversing the order turns a row with a right limit into one
    // with a left limit. Slots {0, 75} and {81, 75} become {-156, 75} and {-75, 75}, still in
    // ascending order. Each need travels with its slot.
    std::vector<RowItem> items;
    for (std::size_t i = slots.size(); i-- > 0;)
        items.push_back({-(slots[i].first + slots[i].second), slots[i].second, need[i]});
    return items;
}

Placed unmirrored(const Placed& solved) {
    // Undoes `mirrored`: a solved {-156, 75} gives the left edge -(-156 + 75) = 81, and filling
    // from the back restores the designed order.
    Placed out(solved.size());
    for (std::size_t k = 0; k < solved.size(); ++k)
        out[solved.size() - 1 - k] = {-(solved[k].first + solved[k].second), solved[k].second};
    return out;
}

// A wide middle caption pushes its neighbour: 81 + 120 + 6 = 207, and the row ends at 282, within
// 300. With the limit at 237 the designed row already ends there, so nothing may grow. In the last
// case even the designed widths do not fit, and the row ends at 100 while starting at -56, with
// its gap of 6 kept.
TEST(DialogGrowth, TheRowSolver) {
    const std::vector<std::pair<float, float>> three{{0, 75}, {81, 75}, {162, 75}};
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> slots;
        std::vector<float> need;
        float max_gap, right;
        Placed placed;
    } cases[] = {
        {"all fit: unchanged", three, {75, 75, 75}, 6, 300, {{0, 75}, {81, 75}, {162, 75}}},
        {"a wide middle caption with room", three, {75, 120, 75}, 6, 300, {{0, 75}, {81, 120}, {207, 75}}},
        {"a wide middle caption without room", three, {75, 120, 75}, 6, 237, {{0, 75}, {81, 75}, {162, 75}}},
        {"a gap wider than max_gap narrowed", {{0, 75}, {100, 75}}, {120, 75}, 6, 300, {{0, 120}, {126, 75}}},
        {"no gap cap keeps a wide gap", {{0, 75}, {100, 75}}, {120, 75}, kNoCap, 300, {{0, 120}, {145, 75}}},
        {"grows at most to max_width", {{0, 75}}, {400}, 6, 1000, {{0, 190}}},
        {"a row that cannot fit extends left", {{0, 75}, {81, 75}}, {75, 75}, 6, 100, {{-56, 75}, {25, 75}}},
    };
    for (const auto& c : cases) {
        const auto items = mirrored(c.slots, c.need);
        // The right limit is negated along with the slots, and 190 is the greatest width a button
        // may grow to.
        EXPECT_EQ(unmirrored(solve_row(items, c.max_gap, -c.right, 190)), c.placed) << c.what;
    }
}

TEST(DialogGrowth, ButtonRowFitsTranslatedCaptions) {
    testing::Harness h;
    std::vector<ButtonSlot> row;
    const CaptionSlot slots[] = {
        {"&OK", 0, 75}, {"Start the download and close this window", 81, 75}, {"Cancel", 162, 75}};
    h.run([&](Ui& ui) { row = fit_button_row(ui, slots, 6, 400, 190); });
    // The expected width is measured with the harness's font rather than written down, so the test
    // does not depend on the face. Even at 190 the row ends at 81 + 190 + 6 + 75 = 352, so the
    // limit of 400 never holds the middle button back.
    const float middle = std::min(caption_button_width(h.ctx(), slots[1].caption, 75), 190.0f);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0], (ButtonSlot{0, 75}));
    EXPECT_EQ(row[1], (ButtonSlot{81, middle}));
    EXPECT_EQ(row[2], (ButtonSlot{81 + middle + 6, 75})) << "moved right, the designed gap kept";
    EXPECT_LE(row[2].left + row[2].width, 400);
}

}  // namespace
}  // namespace kzo::ui
