#pragma once
// One RGBA page for the small images a frame draws (file-type icons, status marks), so a list's rows draw
// in a few calls instead of one per icon. Each image sits in its own place with its edge texels repeated
// around it, so linear sampling near its edges reads what a clamped texture of its own would. The page is
// kSize texels square to the places' coordinates but holds only its first rows() (a power of two), grown
// when the images drawn need more, so its texture is as large as what it serves.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/core/geometry.hpp"
#include "ui/core/images/image.hpp"
#include "ui/core/images/textures.hpp"

namespace kzo::ui::gl {

class IconPage {
  public:
    static constexpr int kSize = 1024;
    static constexpr int kMaxSide = 64;
    static constexpr int kGutter = 2;
    static constexpr int kFirstRows = 128;

    // Small, linear-filtered images go on the page; others keep a texture of their own.
    static bool suits(const TextureEntry& entry);
    // The image with kGutter repeated edge texels on every side.
    static std::vector<std::uint8_t> padded(const Image& image);

    // The padded place (texels) for a w × h image; none when the rows held are full.
    std::optional<Rect> allocate(int w, int h);
    // Empties the page, keeping the rows it holds.
    void clear();
    // Doubles the rows held (the page is then empty); false when it holds them all.
    bool grow();
    int rows() const { return rows_; }

  private:
    int rows_ = kFirstRows;
    int shelf_x_ = 0;
    int shelf_y_ = 0;
    int shelf_h_ = 0;
};

}  // namespace kzo::ui::gl
