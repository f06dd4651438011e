/*
 * Turns each paint call into one Shape appended to the list, carrying the painter's band, clip and
 * area. The public methods first drop input that could draw nothing (an empty rectangle, a
 * zero-width stroke, a null mesh), then go through add(), which drops the shape when the clip is
 * empty. Shapes are appended in call order.
 */
#include "ui/core/painter.hpp"

#include <algorithm>
#include <utility>

namespace kzo::ui {

void Painter::add(decltype(Shape::what) what) {
    if (clip_.empty()) return;  // nothing of it could show
    list_->shapes.push_back(Shape{std::move(what), band_, clip_, area_});
}

void Painter::rect(Rect r, Radii radii, Rgba8 fill) {
    if (r.empty() || fill == kTransparent) return;
    add(Shape::RectFill{r, radii, fill});
}

void Painter::rect_crisp(Rect r, Rgba8 fill) {
    if (r.empty() || fill == kTransparent) return;
    add(Shape::RectCrisp{r, fill});
}

void Painter::rect_stroke(Rect r, Radii radii, Stroke stroke, StrokeKind kind) {
    if (r.empty() || stroke.width <= 0 || stroke.colour == kTransparent) return;
    add(Shape::RectStroke{r, radii, stroke, kind});
}

// A transparent fill is still added, unlike in rect(), because the optional stroke may show by
// itself.
void Painter::circle(Vec2 centre, float radius, Rgba8 fill, std::optional<Stroke> stroke) {
    if (radius <= 0) return;
    add(Shape::Circle{centre, radius, fill, stroke});
}

void Painter::polyline(std::span<const Vec2> points, Stroke stroke, bool closed) {
    if (points.size() < 2 || stroke.width <= 0) return;
    add(Shape::Polyline{{points.begin(), points.end()}, stroke, closed});
}

void Painter::convex(std::span<const Vec2> points, Rgba8 fill) {
    if (points.size() < 3) return;
    add(Shape::Convex{{points.begin(), points.end()}, fill});
}

void Painter::mesh(std::shared_ptr<const ShapeMesh> m) {
    if (!m || m->indices.empty()) return;
    add(Shape::MeshS{std::move(m)});
}

void Painter::image(TextureId texture, Rect dst, Rect uv, Rgba8 tint, float rotation, Radii radii) {
    if (dst.empty()) return;
    add(Shape::Image{texture, dst, uv, tint, rotation, radii});
}

void Painter::soft_rect(Rect r, float radius, float blur, Rgba8 colour) {
    if (r.empty() || colour == kTransparent) return;
    // A negative radius or blur is stored as 0 and the shape is kept, where an empty rectangle
    // drops it.
    add(Shape::SoftRect{r, std::max(radius, 0.0f), std::max(blur, 0.0f), colour});
}

void Painter::text(Vec2 top_left, std::shared_ptr<const TextBlock> block, Rgba8 fallback) {
    if (!block || block->rows.empty()) return;
    add(Shape::Text{top_left, std::move(block), fallback});
}

}  // namespace kzo::ui
