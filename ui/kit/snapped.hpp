#pragma once
// Fills that keep one-pixel details sharp: the painter's own rectangles feather their edges, so widgets that
// imitate native controls down to single pixels paint plain triangle meshes through these instead.

#include <span>

#include "ui/core/painter.hpp"

namespace kzo::ui {

struct GradientStop {
    float position = 0;  // 0 top ... 1 bottom
    Rgba8 colour;
};

// Each edge on the nearest device pixel, keeping at least one pixel where the rectangle has any extent.
void fill_rect_snapped(Painter& p, Rect r, Rgba8 colour);
// The same fill added to a mesh of many, painted at once (`p.mesh`): a picture of many small parts is one
// shape, not one per part.
void add_rect_snapped(ShapeMesh& m, float ppp, Rect r, Rgba8 colour);
// A vertical multi-stop gradient with rounded top and bottom corners, the curves built one band per point.
void paint_gradient_rect(Painter& p, Rect r, float top_radius, float bottom_radius,
                         std::span<const GradientStop> stops);
// The raised glossy face of the "luna" scroll bars.
void paint_raised_face(Painter& p, Rect r, Rgba8 face);

}  // namespace kzo::ui
