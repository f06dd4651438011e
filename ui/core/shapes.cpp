/*
 * Writes a shape list as text, one entry per shape in list order: the shape's own description,
 * then its band, its area if it has one, and its clip. Lengths and positions are multiplied by the
 * list's ppp and printed in pixels, so the same layout can give different text at another scale.
 */
#include "ui/core/shapes.hpp"

#include <cstdio>

namespace kzo::ui {

std::string_view band_name(BandOrder b) {
    switch (b) {
        case BandOrder::Background:
            return "Background";
        case BandOrder::Main:
            return "Main";
        case BandOrder::Foreground:
            return "Foreground";
        case BandOrder::Tooltip:
            return "Tooltip";
    }
    // Reached only for a value outside the enumerators, which prints as Main.
    return "Main";
}

namespace {

std::string num(float v) {
    char buf[32];
    // Zero is tested for so that -0.0 prints as 0 and not -0. Six significant digits turn
    // 12.3456789 into 12.3457, and the longest result fits the 32 bytes.
    std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v) == 0.0 ? 0.0 : static_cast<double>(v));
    return buf;
}

std::string px_point(Vec2 p, float ppp) {
    return "(" + num(p.x * ppp) + "," + num(p.y * ppp) + ")";
}

std::string px_rect(Rect r, float ppp) {
    return "px" + px_point(r.min, ppp) + "-" + px_point(r.max, ppp);
}

std::string radii_text(Radii r) {
    return "radii=(" + std::to_string(r.nw) + "," + std::to_string(r.ne) + "," + std::to_string(r.sw) + "," +
           std::to_string(r.se) + ")";
}

std::string_view kind_name(StrokeKind k) {
    switch (k) {
        case StrokeKind::Inside:
            return "inside";
        case StrokeKind::Middle:
            return "middle";
        case StrokeKind::Outside:
            return "outside";
    }
    return "inside";
}

// std::visit needs an overload for every alternative of Shape::what, so a new shape type does not
// compile until it can be described here.
struct Describe {
    float ppp;
    std::string operator()(const Shape::RectCrisp& s) const {
        const Rect p = snap_to_pixels(s.rect, ppp);
        // The rectangle is already in pixels after snapping, so it is printed with a scale of 1;
        // passing ppp would scale it twice.
        return "rect_crisp " + px_rect(p, 1) + " " + s.fill.hex();
    }
    std::string operator()(const Shape::RectFill& s) const {
        return "rect " + px_rect(s.rect, ppp) + " " + radii_text(s.radii) + " " + s.fill.hex();
    }
    std::string operator()(const Shape::RectStroke& s) const {
        return "rect_stroke " + px_rect(s.rect, ppp) + " " + radii_text(s.radii) +
               " width=" + num(s.stroke.width * ppp) + " " + s.stroke.colour.hex() + " " +
               std::string(kind_name(s.kind));
    }
    std::string operator()(const Shape::Circle& s) const {
        std::string out =
            "circle px" + px_point(s.centre, ppp) + " r=" + num(s.radius * ppp) + " " + s.fill.hex();
        if (s.stroke) out += " stroke width=" + num(s.stroke->width * ppp) + " " + s.stroke->colour.hex();
        return out;
    }
    std::string operator()(const Shape::Polyline& s) const {
        std::string out = s.closed ? "polygon" : "polyline";
        for (auto p : s.points) out += " " + px_point(p, ppp);
        return out + " width=" + num(s.stroke.width * ppp) + " " + s.stroke.colour.hex();
    }
    std::string operator()(const Shape::Convex& s) const {
        std::string out = "convex";
        for (auto p : s.points) out += " " + px_point(p, ppp);
        return out + " " + s.fill.hex();
    }
    std::string operator()(const Shape::MeshS& s) const {
        // Follows the mesh pointer without a check: Painter::mesh() never adds a null one, and
        // shapes put in the list another way must keep that rule. Three indices make one triangle,
        // so 12 print as 4.
        return "mesh vertices=" + std::to_string(s.mesh->vertices.size()) +
               " triangles=" + std::to_string(s.mesh->indices.size() / 3) +
               " texture=" + std::to_string(s.mesh->texture.v);
    }
    std::string operator()(const Shape::Image& s) const {
        // The rotation is an angle, so it is not scaled by ppp; it is left out when zero, as the
        // radii are when there are none.
        return "image texture=" + std::to_string(s.texture.v) + " " + px_rect(s.dst, ppp) +
               " tint=" + s.tint.hex() + (s.rotation != 0 ? " rotation=" + num(s.rotation) : "") +
               (s.radii.none() ? "" : " " + radii_text(s.radii));
    }
    std::string operator()(const Shape::SoftRect& s) const {
        return "soft_rect " + px_rect(s.rect, ppp) + " r=" + num(s.radius * ppp) +
               " blur=" + num(s.blur * ppp) + " " + s.colour.hex();
    }
    std::string operator()(const Shape::Text& s) const {
        return "text px" + px_point(s.pos, ppp) + " \"" + s.block->text + "\" " + s.fallback.hex();
    }
};

}  // namespace

std::string ShapeList::dump() const {
    std::string out;
    for (const auto& s : shapes) {
        out += std::visit(Describe{ppp}, s.what);
        out += " band=";
        out += band_name(s.band);
        if (s.area != Id{}) out += " area=" + s.area.short_form();
        // The clip is snapped the way a crisp rectangle is, so its printed edges are those of the
        // pixel grid.
        const Rect c = snap_to_pixels(s.clip, ppp);
        out +=
            " clip=(" + num(c.min.x) + "," + num(c.min.y) + ")-(" + num(c.max.x) + "," + num(c.max.y) + ")\n";
    }
    return out;
}

}  // namespace kzo::ui
