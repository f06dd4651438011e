#pragma once
// PNG files in memory with straight (not premultiplied) alpha, for the pictures the program prepares itself
// (whitened one-colour icons, resized logos, icons handed to the browser). Any thread; no state.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kzo::ui::theme {

struct StraightImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha, rows top to bottom
};

// 8-bit RGBA whatever the file's own format; none for bytes that do not decode or a side over `max_side`
// (read from the header before any pixel is decoded).
std::optional<StraightImage> decode_png_rgba(std::span<const std::uint8_t> bytes, int max_side = 4096);
// The PNG's width and height from its header alone; none when the bytes are not a PNG.
std::optional<std::pair<int, int>> png_size(std::span<const std::uint8_t> bytes);
// An 8-bit RGBA PNG; none when the encoder fails or the pixels do not match the size.
std::optional<std::vector<std::uint8_t>> encode_png_rgba(const StraightImage& image);

}  // namespace kzo::ui::theme
