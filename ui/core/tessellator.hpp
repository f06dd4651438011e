#pragma once
// Turns a window's shapes into one mesh in device pixels. Edges that are not crisp get a one-pixel feather
// (coverage falls from 1 to 0 across it), centred on the exact edge, so a shape keeps its area at every ppp.

#include <cstddef>

#include "ui/core/mesh.hpp"
#include "ui/core/shapes.hpp"

namespace kzo::ui {

struct TessellateOptions {
    Vec2 white_uv;  // the atlas texel that plain shapes sample
    // Room to take at once, as a window's last mesh needed: a pass of large meshes then copies none of its
    // buffers again while they grow.
    std::size_t vertices_hint = 0;
    std::size_t indices_hint = 0;
};

Mesh tessellate(const ShapeList& list, const TessellateOptions& options);

}  // namespace kzo::ui
