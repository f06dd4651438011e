#pragma once
// The theme's progress bar: a thin line with a pill (the default), a bordered meter ("bar"), chunks
// ("blocks") or a glossy fill ("gloss"), each either filled to a fraction or as a marquee, a block 40 % as
// wide as the bar that crosses it once every 1⅔ seconds. In a right-to-left interface it fills from the
// right.

#include <utility>
#include <vector>

#include "ui/core/painter.hpp"

namespace kzo::ui {

// The filled part of the bar, both ends within [0, 1].
struct ProgressSpan {
    float start = 0;
    float end = 0;
    friend bool operator==(ProgressSpan, ProgressSpan) = default;
};

// Determinate: from 0 to the fraction (clamped); else the marquee's block at `time` (seconds).
ProgressSpan progress_span(bool determinate, float fraction, double time);

// The "blocks" style's chunks (left, right) from the inner left edge, for a fill from b to c of an inner
// area `inner_width` by `inner_height`.
std::vector<std::pair<float, float>> progress_chunks(float inner_width, float inner_height, float b, float c);

// The "blocks" and "gloss" styles; false, painting nothing, for the others.
bool paint_styled_progress_bar(Painter& p, Rect r, float start, float end, Rgba8 bar, bool mirrored);

void paint_progress_bar(Painter& p, Rect r, bool determinate, float fraction, double time);

}  // namespace kzo::ui
