#pragma once
// Where a window's new mesh draws differently from its last one, so that a frame changing a few pixels (a
// running download's figures, the status bar's totals) redraws only those over the window's kept last frame.
// Pure and cheap beside drawing: two walks over the meshes' triangles. The textures' pixels are the caller's
// to compare: a texture that changed under the same triangles changes pixels no triangle names.

#include <vector>

#include "ui/core/geometry.hpp"
#include "ui/core/mesh.hpp"

namespace kzo::ui {

// The pixels a draw of `now` may colour differently from a draw of `before` over the same target, as a few
// rectangles of whole pixels (one pixel to spare), none overlapping another: the bounds of the triangles
// not common to both, each cut by its clip. Both draws share the other triangles in the same order, so a
// pixel outside the rectangles blends the same colours in both: redrawing the rectangles alone (cleared,
// then the whole mesh under their scissor) makes the target `now`'s. Empty when the meshes draw the same.
// When the two meshes' draw commands line up (the same clips and textures in the same order), each
// command's changed triangles give a rectangle of their own; else one rectangle bounds them all.
std::vector<Rect> changed_areas(const Mesh& before, const Mesh& now);

}  // namespace kzo::ui
