#pragma once
// The glyph atlas: one page of single-channel coverage with a white block in the corner that plain shapes
// sample, packed in shelves. The renderer uploads it again whenever its generation moves.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/core/geometry.hpp"

namespace kzo::ui {

class FontAtlas {
  public:
    static constexpr int kSize = 2048;

    FontAtlas();

    // A place for a w × h bitmap, with a one-texel gap around it; none when the page is full.
    std::optional<Rect> allocate(int w, int h);  // texel rectangle
    // Copies rows of coverage into a place given by allocate().
    void write(Rect place, const std::uint8_t* pixels, int pitch);
    // Empties the page but for the white block; every glyph must be placed again.
    void clear();

    Vec2 white_uv() const { return {1.0f / kSize, 1.0f / kSize}; }
    Rect uv_of(Rect texels) const { return texels.scaled(1.0f / kSize); }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::uint64_t generation() const { return generation_; }

  private:
    std::vector<std::uint8_t> pixels_;
    int shelf_x_ = 0;
    int shelf_y_ = 0;
    int shelf_h_ = 0;
    std::uint64_t generation_ = 1;
};

}  // namespace kzo::ui
