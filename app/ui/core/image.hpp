#pragma once
// RGBA8 pictures with premultiplied alpha, and PNG files (which hold straight alpha) read and written
// through libpng.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/ui/core/colour.hpp"
#include "platform/io_error.hpp"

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

}  // namespace kzo::ui
