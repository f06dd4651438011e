#pragma once
// The shapes a pass paints, in points, each with its band and clip. Tessellated at the end of the pass;
// dumped as text for tests of the pixel-exact rules, since a dump does not depend on the rasteriser.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/core/colour.hpp"
#include "ui/core/geometry.hpp"
#include "ui/core/id.hpp"
#include "ui/core/mesh.hpp"
#include "ui/core/text/text.hpp"

namespace kzo::ui {

struct Radii {
    std::uint8_t nw = 0, ne = 0, sw = 0, se = 0;
    static constexpr Radii all(std::uint8_t r) { return {r, r, r, r}; }
    bool none() const { return nw == 0 && ne == 0 && sw == 0 && se == 0; }
    friend bool operator==(Radii, Radii) = default;
};

enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

struct Stroke {
    float width = 1;
    Rgba8 colour;
};

enum class BandOrder : std::uint8_t { Background, Main, Foreground, Tooltip };
std::string_view band_name(BandOrder);

// A band and, inside it, an in-window area (a popup inside the window); the zero id is the window itself,
// which lies under every area of its band.
struct Band {
    BandOrder order = BandOrder::Main;
    Id area;
    friend bool operator==(const Band&, const Band&) = default;
};

// Vertices in points; the tessellator scales them.
struct ShapeMesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    TextureId texture = kAtlasTexture;
};

struct Shape {
    struct RectCrisp {
        Rect rect;
        Rgba8 fill;
    };
    struct RectFill {
        Rect rect;
        Radii radii;
        Rgba8 fill;
    };
    struct RectStroke {
        Rect rect;
        Radii radii;
        Stroke stroke;
        StrokeKind kind;
    };
    struct Circle {
        Vec2 centre;
        float radius;
        Rgba8 fill;
        std::optional<Stroke> stroke;
    };
    struct Polyline {
        std::vector<Vec2> points;
        Stroke stroke;
        bool closed;
    };
    struct Convex {
        std::vector<Vec2> points;
        Rgba8 fill;
    };
    struct MeshS {
        std::shared_ptr<const ShapeMesh> mesh;
    };
    struct Image {
        TextureId texture;
        Rect dst;
        Rect uv;
        Rgba8 tint;
        float rotation;
        Radii radii;
    };
    // Full colour blur / 2 inside the edge, fading to nothing blur / 2 outside it (glows and shadows).
    struct SoftRect {
        Rect rect;
        float radius;
        float blur;
        Rgba8 colour;
    };
    struct Text {
        Vec2 pos;
        std::shared_ptr<const TextBlock> block;
        Rgba8 fallback;
    };

    std::variant<RectCrisp, RectFill, RectStroke, Circle, Polyline, Convex, MeshS, Image, Text, SoftRect>
        what;
    BandOrder band = BandOrder::Main;
    Rect clip;  // pt
    Id area;    // zero: the window's own
};

struct ShapeList {
    std::vector<Shape> shapes;
    float ppp = 1;
    Vec2 size;  // pt, the window's inner size
    // The areas from bottom to top, within each band; an area not listed lies under the listed ones.
    std::vector<Id> areas;

    // One line per shape, in paint order; coordinates in px.
    std::string dump() const;
};

}  // namespace kzo::ui
