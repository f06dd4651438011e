#pragma once
// Turns a window's shapes into one mesh in device pixels. Edges that are not crisp get a one-pixel feather
// (coverage falls from 1 to 0 across it), centred on the exact edge, so a shape keeps its area at every ppp.

#include "ui/core/mesh.hpp"
#include "ui/core/shapes.hpp"

namespace kzo::ui {

struct TessellateOptions {
    Vec2 white_uv;  // the atlas texel that plain shapes sample
};

Mesh tessellate(const ShapeList& list, const TessellateOptions& options);

}  // namespace kzo::ui
