#pragma once
// Pictures from bytes at an exact size in pixels: PNG through libpng (resampled when its own size differs),
// SVG rasterised at that size through librsvg. Outside bytes are not trusted: sizes are checked before
// anything is decoded, and an SVG is read without a base address, so it cannot pull in files or network
// resources (only inline data: pictures). Any thread; no state.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "ui/core/images/image.hpp"

namespace kzo::ui {

inline constexpr int kMaxImageSide = 4096;             // px, asked or held in a PNG's header
inline constexpr std::size_t kMaxSvgBytes = 1u << 20;  // 1 MiB of SVG text

enum class ImageFormat : std::uint8_t { Png, Svg };
// PNG by its signature; anything else is offered to the SVG reader, except gzip (a compressed SVG could
// unpack far past the size limit).
std::expected<ImageFormat, ImageError> sniff_image(std::span<const std::uint8_t> bytes);

// Exactly width x height pixels, premultiplied.
std::expected<Image, ImageError> decode_image(std::span<const std::uint8_t> bytes, int width, int height);
std::expected<Image, ImageError> rasterise_svg(std::span<const std::uint8_t> bytes, int width, int height);
// Area-weighted resampling in premultiplied space, so edges do not darken.
Image resample(const Image& source, int width, int height);

}  // namespace kzo::ui
