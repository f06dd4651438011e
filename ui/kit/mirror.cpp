/*
 * Reflects x coordinates for right-to-left dialogs about the middle of the innermost span on a
 * stack, since left + right - x swaps the two ends of a span. Pushes and pops must pair, as
 * MirrorScope makes them do; a container without mirroring still pushes an entry, so that its pop
 * takes its own and not its parent's.
 */
#include "ui/kit/mirror.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "i18n/active_language.hpp"

namespace kzo::ui {

namespace {
// Per thread: the mirrored spans of the drawing pass running on this thread.
thread_local std::vector<MirrorSpan> t_stack;
}  // namespace

bool ui_is_rtl() {
    return i18n::active_language_is_right_to_left();
}

void push_mirror_span(float left, float right) {
    push_mirror_span(left, right, ui_is_rtl());
}

void push_mirror_span(float left, float right, bool mirrored) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    t_stack.push_back(mirrored ? MirrorSpan{left, right} : MirrorSpan{nan, nan});
}

std::optional<MirrorSpan> pop_mirror_span() {
    if (t_stack.empty()) return std::nullopt;
    const MirrorSpan top = t_stack.back();
    t_stack.pop_back();
    return top;
}

std::optional<float> mirror_axis() {
    if (t_stack.empty() || std::isnan(t_stack.back().left)) return std::nullopt;
    return t_stack.back().left + t_stack.back().right;
}

float mirror_x(float x) {
    const auto axis = mirror_axis();
    return axis ? *axis - x : x;
}

Rect mirror(Rect r) {
    const auto axis = mirror_axis();
    if (!axis) return r;
    // The edges swap roles so that min.x stays the smaller: about axis 100, 10..30 becomes 70..90.
    return {{*axis - r.max.x, r.min.y}, {*axis - r.min.x, r.max.y}};
}

}  // namespace kzo::ui
