#pragma once
// The glyph atlas: one page of single-channel coverage with a white block in the corner that plain shapes
// sample, packed in shelves. The page is kSize texels square to the glyphs' coordinates, but holds only the
// rows its shelves reached, rounded up to a power of two (an English window's text fills a few hundred), so
// neither this copy nor the renderer's texture of it is larger than what is drawn. The renderer uploads it
// again whenever its generation moves.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/core/geometry.hpp"

namespace kzo::ui {

class FontAtlas {
  public:
    static constexpr int kSize = 2048;
    static constexpr int kFirstRows = 64;

    FontAtlas();

    // A place for a w × h bitmap, with a one-texel gap around it; none when the page is full.
    std::optional<Rect> allocate(int w, int h);  // texel rectangle
    // Copies rows of coverage into a place given by allocate().
    void write(Rect place, const std::uint8_t* pixels, int pitch);
    // Empties the page but for the white block; every glyph must be placed again.
    void clear();

    Vec2 white_uv() const { return {1.0f / kSize, 1.0f / kSize}; }
    Rect uv_of(Rect texels) const { return texels.scaled(1.0f / kSize); }
    // rows() whole rows of kSize texels.
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // The rows held: a power of two from kFirstRows to kSize.
    int rows() const { return rows_; }
    std::uint64_t generation() const { return generation_; }

  private:
    // Grows the rows held to cover `bottom` (exclusive).
    void hold_rows(int bottom);

    std::vector<std::uint8_t> pixels_;
    int rows_ = kFirstRows;
    int shelf_x_ = 0;
    int shelf_y_ = 0;
    int shelf_h_ = 0;
    std::uint64_t generation_ = 1;
};

}  // namespace kzo::ui
