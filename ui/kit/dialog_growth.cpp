#include "ui/kit/dialog_growth.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kzo::ui {

namespace {

Id grow_id(std::string_view key) {
    return Id::of("grow", key);
}

// The item to give up one point: the largest excess over its first floor, else the widest above its
// second floor; the later one on a tie. None when no item can shrink.
std::optional<std::size_t> item_to_shrink(const std::vector<float>& desired, const std::vector<float>& floor1,
                                          const std::vector<float>& floor2) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < desired.size(); ++i) {
        if (desired[i] - floor1[i] >= 1 &&
            (!best || desired[i] - floor1[i] >= desired[*best] - floor1[*best]))
            best = i;
    }
    if (best) return best;
    for (std::size_t i = 0; i < desired.size(); ++i) {
        if (desired[i] - floor2[i] >= 1 && (!best || desired[i] >= desired[*best])) best = i;
    }
    return best;
}

}  // namespace

void grow_window(Context& ctx, std::string_view key, float height) {
    // NaN records 0: a NaN would never equal what is stored and ask for a pass every pass.
    const float h = std::isnan(height) ? 0.0f : std::ceil(std::max(height, 0.0f));
    if (grown_height(ctx, key) == h) return;
    ctx.memory().put(grow_id(key), h);
    ctx.request_repaint();
}

std::optional<float> grown_height(Context& ctx, std::string_view key) {
    const auto* v = ctx.memory().get<float>(grow_id(key));
    return v ? std::optional<float>(*v) : std::nullopt;
}

std::vector<std::pair<float, float>> solve_row(std::span<const RowItem> items, float max_gap,
                                               float start_limit, float max_width) {
    const std::size_t n = items.size();
    std::vector<std::pair<float, float>> out(n);
    if (n == 0) return out;
    std::vector<float> gap(n, 0), desired(n), floor1(n), floor2(n);
    float gaps = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const float g = items[i + 1].start - (items[i].start + items[i].width);
        gap[i] = std::isnan(max_gap) ? g : std::min(g, max_gap);
        gaps += gap[i];
    }
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const RowItem& it = items[i];
        desired[i] = std::clamp(it.needed, it.width, std::max(it.width, max_width));
        floor2[i] = std::min(it.width, std::max(it.needed, 73.0f));
        floor1[i] = std::max(it.needed, floor2[i]);
        sum += desired[i];
    }
    const float room = (items[n - 1].start + items[n - 1].width) - start_limit - gaps;
    for (float overflow = std::ceil(sum - room); overflow > 0; --overflow) {
        const auto i = item_to_shrink(desired, floor1, floor2);
        if (!i) break;
        desired[*i] -= 1;
    }
    std::vector<float> start(n);
    float bound = std::numeric_limits<float>::infinity();
    for (std::size_t i = n; i-- > 0;) {
        start[i] = std::min(bound, items[i].start + items[i].width) - desired[i];
        if (i > 0) bound = start[i] - gap[i - 1];
    }
    float limit = start_limit;
    for (std::size_t i = 0; i < n; ++i) {
        start[i] = std::max(start[i], limit);
        limit = start[i] + desired[i] + gap[i];
        out[i] = {start[i], desired[i]};
    }
    return out;
}

std::vector<ButtonSlot> fit_button_row(Ui& ui, std::span<const CaptionSlot> slots, float max_gap, float right,
                                       float max_width) {
    // The solver fills from its start: the row, mirrored, fills from its right end.
    std::vector<RowItem> items;
    for (std::size_t i = slots.size(); i-- > 0;) {
        const CaptionSlot& s = slots[i];
        items.push_back({-(s.left + s.width), s.width, caption_button_width(ui.ctx(), s.caption, s.width)});
    }
    const auto solved = solve_row(items, max_gap, -right, max_width);
    std::vector<ButtonSlot> out(slots.size());
    for (std::size_t k = 0; k < solved.size(); ++k) {
        const auto [start, width] = solved[k];
        out[slots.size() - 1 - k] = ButtonSlot{-(start + width), width};
    }
    return out;
}

}  // namespace kzo::ui
