/*
 * Packs small images into one page in shelves: places run left to right, and a full shelf is
 * followed by one below its tallest place. Single places are never freed; clear and grow drop them
 * all, so callers must allocate again.
 */
#include "ui/gl/icon_page.hpp"

#include <algorithm>
#include <cstddef>

namespace kzo::ui::gl {

bool IconPage::suits(const TextureEntry& entry) {
    if (entry.image == nullptr || entry.params.nearest) return false;
    const Image& im = *entry.image;
    // The size check lets padded read four bytes per texel without running off the pixels.
    return im.width > 0 && im.height > 0 && im.width <= kMaxSide && im.height <= kMaxSide &&
           im.rgba.size() == static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.height) * 4;
}

std::vector<std::uint8_t> IconPage::padded(const Image& image) {
    const int w = image.width + 2 * kGutter, h = image.height + 2 * kGutter;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        // With kGutter 2, output rows 0 to 2 all read source row 0.
        const int sy = std::clamp(y - kGutter, 0, image.height - 1);
        for (int x = 0; x < w; ++x) {
            const int sx = std::clamp(x - kGutter, 0, image.width - 1);
            const auto* src = &image.rgba[(static_cast<std::size_t>(sy) * image.width + sx) * 4];
            std::copy(src, src + 4, &out[(static_cast<std::size_t>(y) * w + x) * 4]);
        }
    }
    return out;
}

std::optional<Rect> IconPage::allocate(int w, int h) {
    w += 2 * kGutter;
    h += 2 * kGutter;
    if (w > kSize || h > kSize) return std::nullopt;
    // On an empty page, 16 × 16 images take 20 × 20 each: 51 fit, and the 52nd (1020 + 20 > 1024)
    // opens a shelf at y 20.
    if (shelf_x_ + w > kSize) {
        shelf_y_ += shelf_h_;
        shelf_x_ = 0;
        shelf_h_ = 0;
    }
    if (shelf_y_ + h > rows_) return std::nullopt;
    const Rect place{{static_cast<float>(shelf_x_), static_cast<float>(shelf_y_)},
                     {static_cast<float>(shelf_x_ + w), static_cast<float>(shelf_y_ + h)}};
    shelf_x_ += w;
    shelf_h_ = std::max(shelf_h_, h);
    return place;
}

void IconPage::clear() {
    shelf_x_ = 0;
    shelf_y_ = 0;
    shelf_h_ = 0;
}

bool IconPage::grow() {
    if (rows_ >= kSize) return false;
    // 128 rows become 256, 512, then 1024.
    rows_ *= 2;
    clear();
    return true;
}

}  // namespace kzo::ui::gl
