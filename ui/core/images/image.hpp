#pragma once
// RGBA8 pictures with premultiplied alpha, and PNG files (which hold straight alpha) read and written
// through libpng.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/io_error.hpp"
#include "ui/core/colour.hpp"

namespace kzo::ui {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // premultiplied, rows top to bottom

    Image() = default;
    Image(int w, int h, Rgba8 fill = kTransparent);
    Rgba8 at(int x, int y) const;
    void set(int x, int y, Rgba8 c);
    bool operator==(const Image&) const = default;
};

platform::IoResult<void> write_png(const std::filesystem::path& file, const Image& image);
platform::IoResult<Image> read_png(const std::filesystem::path& file);

enum class ImageError : std::uint8_t {
    EmptySize,   // a width or height of 0
    TooLarge,    // a side over kMaxImageSide, or an SVG over kMaxSvgBytes
    NotAnImage,  // neither PNG nor SVG, or bytes that do not decode
    Missing,     // no bytes under the address
    Unreadable,  // a file that could not be read
};
std::string_view image_error_text(ImageError error);

// A PNG held in memory. The header is read first: a picture wider or taller than `max_side` is refused
// before any pixel is decoded.
std::expected<Image, ImageError> decode_png(std::span<const std::uint8_t> bytes, int max_side);

}  // namespace kzo::ui
