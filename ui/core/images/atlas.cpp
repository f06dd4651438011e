/*
 * Packs bitmaps left to right along a shelf and opens a new shelf below when one no longer fits
 * across. Places are never given back one by one, only all together by clear(). A caller allocates
 * first and then writes; the write moves the generation, while allocate() alone leaves it as it
 * was.
 */
#include "ui/core/images/atlas.hpp"

#include <algorithm>
#include <cstring>

namespace kzo::ui {

namespace {
constexpr int kWhite = 2;  // the white block is 2 × 2, so linear filtering at its centre stays white
constexpr int kGap = 1;
}  // namespace

FontAtlas::FontAtlas() {
    // The whole page's room at once, so growing never copies; only the rows held are ever touched.
    pixels_.reserve(static_cast<std::size_t>(kSize) * kSize);
    pixels_.resize(static_cast<std::size_t>(rows_) * kSize);
    clear();
}

void FontAtlas::hold_rows(int bottom) {
    if (bottom <= rows_) return;
    while (rows_ < bottom) rows_ *= 2;
    // Rows have a fixed width, so appending some leaves the places already handed out where they
    // were.
    pixels_.resize(static_cast<std::size_t>(rows_) * kSize, 0);
}

void FontAtlas::clear() {
    std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
    for (int y = 0; y < kWhite; ++y) {
        for (int x = 0; x < kWhite; ++x)
            pixels_[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)] = 255;
    }
    shelf_x_ = kWhite + kGap;
    shelf_y_ = 0;
    shelf_h_ = kWhite;
    ++generation_;
}

std::optional<Rect> FontAtlas::allocate(int w, int h) {
    if (w <= 0 || h <= 0 || w + kGap > kSize || h + kGap > kSize) return std::nullopt;
    if (shelf_x_ + w + kGap > kSize) {
        // After clear() the next free x is 3; a bitmap 2045 wide needs 3 + 2045 + 1 = 2049 texels,
        // one too many, so it starts a shelf at y = 0 + 2 + 1 = 3.
        shelf_y_ += shelf_h_ + kGap;
        shelf_x_ = 0;
        shelf_h_ = 0;
    }
    if (shelf_y_ + h + kGap > kSize) return std::nullopt;
    hold_rows(shelf_y_ + h + kGap);
    const Rect place{{static_cast<float>(shelf_x_), static_cast<float>(shelf_y_)},
                     {static_cast<float>(shelf_x_ + w), static_cast<float>(shelf_y_ + h)}};
    shelf_x_ += w + kGap;
    shelf_h_ = std::max(shelf_h_, h);
    return place;
}

void FontAtlas::write(Rect place, const std::uint8_t* pixels, int pitch) {
    const int x0 = static_cast<int>(place.min.x), y0 = static_cast<int>(place.min.y);
    const int w = static_cast<int>(place.width()), h = static_cast<int>(place.height());
    for (int y = 0; y < h; ++y) {
        std::memcpy(&pixels_[static_cast<std::size_t>(y0 + y) * kSize + static_cast<std::size_t>(x0)],
                    pixels + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<std::size_t>(w));
    }
    ++generation_;
}

}  // namespace kzo::ui
