#pragma once
// Paints into one window's shape list, in one band and inside one clip rectangle. Geometry is in points.

#include <memory>
#include <optional>
#include <span>

#include "ui/core/shapes.hpp"

namespace kzo::ui {

class Painter {
  public:
    Painter(ShapeList& list, BandOrder band, Rect clip, Id area = {})
        : list_(&list), band_(band), clip_(clip), area_(area) {}

    Painter clipped(Rect r) const { return Painter(*list_, band_, clip_.intersect(r), area_); }
    Painter in_band(BandOrder b) const { return Painter(*list_, b, clip_, area_); }
    Id area() const { return area_; }
    Rect clip() const { return clip_; }
    BandOrder band() const { return band_; }
    float ppp() const { return list_->ppp; }

    // Smoothed edges (a one-pixel feather).
    void rect(Rect r, Radii radii, Rgba8 fill);
    // Whole pixels, no feather: each edge goes to the nearest pixel edge.
    void rect_crisp(Rect r, Rgba8 fill);
    void rect_stroke(Rect r, Radii radii, Stroke stroke, StrokeKind kind = StrokeKind::Inside);
    void circle(Vec2 centre, float radius, Rgba8 fill, std::optional<Stroke> stroke = {});
    void polyline(std::span<const Vec2> points, Stroke stroke, bool closed = false);
    void convex(std::span<const Vec2> points, Rgba8 fill);
    void mesh(std::shared_ptr<const ShapeMesh> m);
    // Rotated (radians, about the centre) after its corners are rounded; rounded edges are smoothed.
    void image(TextureId texture, Rect dst, Rect uv, Rgba8 tint, float rotation = 0, Radii radii = {});
    void text(Vec2 top_left, std::shared_ptr<const TextBlock> block, Rgba8 fallback);
    // A rounded rectangle whose edge is blurred over `blur` pt, centred on the edge; the blur is kept
    // within the rectangle's smaller side.
    void soft_rect(Rect r, float radius, float blur, Rgba8 colour);

  private:
    void add(decltype(Shape::what) what);

    ShapeList* list_;
    BandOrder band_;
    Rect clip_;
    Id area_;
};

}  // namespace kzo::ui
