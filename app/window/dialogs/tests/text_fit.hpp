#pragma once
// Texts a window painted that do not fit where they are painted: a label or caption cut by its box (the
// clip it was painted under) or running past the window's edge. A line per text, empty when all fit:
//
//   EXPECT_EQ(testing::cut_texts(h, vp), "");

#include <cmath>
#include <string>
#include <variant>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/core/shapes.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::testing {

inline std::string cut_texts(Harness& h, ViewportId vp) {
    const ShapeList* shapes = h.ctx().shapes(vp);
    if (shapes == nullptr) return "no such window\n";
    // Glyph edges and rounding may reach a point past the box.
    constexpr float kAllowance = 1.0f;
    const Rect window{{0, 0}, shapes->size};
    std::string out;
    for (const Shape& s : shapes->shapes) {
        const auto* t = std::get_if<Shape::Text>(&s.what);
        if (t == nullptr || !t->block || t->block->text.empty()) continue;
        const Rect painted = t->block->rect.translated(t->pos);
        const Rect box = s.clip.intersect(window);
        const bool cut = painted.min.x < box.min.x - kAllowance || painted.max.x > box.max.x + kAllowance ||
                         painted.max.y > window.max.y + kAllowance;
        if (!cut) continue;
        out += t->block->text + ": " + std::to_string(std::lround(painted.min.x)) + ".." +
               std::to_string(std::lround(painted.max.x)) + " in " + std::to_string(std::lround(box.min.x)) +
               ".." + std::to_string(std::lround(box.max.x)) + "\n";
    }
    return out;
}

}  // namespace kzo::window::testing
