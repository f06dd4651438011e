/*
 * Stores pictures as tightly packed RGBA rows and converts between the premultiplied alpha used in
 * memory and the straight alpha of PNG. Writing divides a copy by alpha, so the caller's picture
 * is untouched. Both ways of reading, from a file or from memory, start libpng themselves and
 * share one helper that decodes and multiplies. What libpng reports as a failure comes back in the
 * result.
 */
#include "ui/core/images/image.hpp"

#include <png.h>

#include <cstdio>
#include <memory>

namespace kzo::ui {

// The sides are widened before they are multiplied, so a large picture does not overflow int.
// Neither may be negative. The fill is stored as given and so must already be premultiplied.
Image::Image(int w, int h, Rgba8 fill)
    : width(w), height(h), rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = fill.r;
        rgba[i + 1] = fill.g;
        rgba[i + 2] = fill.b;
        rgba[i + 3] = fill.a;
    }
}

// There is no bounds check: x must lie in 0..width-1 and y in 0..height-1, here and in set().
Rgba8 Image::at(int x, int y) const {
    const auto i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void Image::set(int x, int y, Rgba8 c) {
    const auto i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    rgba[i] = c.r;
    rgba[i + 1] = c.g;
    rgba[i + 2] = c.b;
    rgba[i + 3] = c.a;
}

std::string_view image_error_text(ImageError error) {
    switch (error) {
        case ImageError::EmptySize:
            return "the image size is empty";
        case ImageError::TooLarge:
            return "the image is too large";
        case ImageError::NotAnImage:
            return "the bytes are not a PNG or SVG image";
        case ImageError::Missing:
            return "no image bytes under this address";
        case ImageError::Unreadable:
            return "the image file cannot be read";
    }
    return "the image cannot be loaded";
}

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

platform::IoError png_error(const std::filesystem::path& file, const char* what) {
    return platform::IoError::make(platform::IoErrorKind::InvalidData, file.string() + ": " + what);
}
}  // namespace

platform::IoResult<void> write_png(const std::filesystem::path& file, const Image& image) {
    File f(std::fopen(file.c_str(), "wb"));
    if (!f) return platform::last_os_error();
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(image.width);
    img.height = static_cast<png_uint_32>(image.height);
    img.format = PNG_FORMAT_RGBA;
    // PNG holds straight alpha.
    std::vector<std::uint8_t> straight(image.rgba);
    for (std::size_t i = 0; i < straight.size(); i += 4) {
        const unsigned a = straight[i + 3];
        // Alpha 0 would divide by zero, and at 255 the straight and premultiplied values are
        // equal.
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            // Half the divisor is added to round to nearest: 64 at alpha 128 gives (16320 + 64) /
            // 128 = 128. The cap is for a channel larger than its alpha, which would otherwise
            // pass 255 and wrap.
            straight[i + c] = static_cast<std::uint8_t>(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
        }
    }
    if (png_image_write_to_stdio(&img, f.get(), 0, straight.data(), 0, nullptr) == 0) {
        return std::unexpected(png_error(file, img.message));
    }
    // FileCloser drops the result of fclose, so buffered bytes are pushed out here, where a failed
    // write can still be reported.
    if (std::fflush(f.get()) != 0) return platform::last_os_error();
    return {};
}

namespace {
// Finishes a read whose header is in `img`: straight RGBA from libpng, premultiplied here.
std::expected<Image, std::string> finish_png_read(png_image& img) {
    img.format = PNG_FORMAT_RGBA;
    Image out(static_cast<int>(img.width), static_cast<int>(img.height));
    if (png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr) == 0) {
        std::string why = img.message;
        png_image_free(&img);
        return std::unexpected(std::move(why));
    }
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
        // Rounded to nearest as well: 128 at alpha 128 gives (16384 + 127) / 255 = 64, which
        // undoes the example in write_png().
        const unsigned a = out.rgba[i + 3];
        for (int c = 0; c < 3; ++c)
            out.rgba[i + c] = static_cast<std::uint8_t>((out.rgba[i + c] * a + 127) / 255);
    }
    return out;
}
}  // namespace

platform::IoResult<Image> read_png(const std::filesystem::path& file) {
    File f(std::fopen(file.c_str(), "rb"));
    if (!f) return platform::last_os_error();
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_stdio(&img, f.get()) == 0)
        return std::unexpected(png_error(file, img.message));
    auto out = finish_png_read(img);
    if (!out) return std::unexpected(png_error(file, out.error().c_str()));
    return std::move(*out);
}

std::expected<Image, ImageError> decode_png(std::span<const std::uint8_t> bytes, int max_side) {
    // IHDR comes first: its size is checked before libpng reads any further.
    if (bytes.size() >= 24 &&
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + 12, 4) == "IHDR") {
        // A PNG opens with 8 signature bytes, a 4-byte length and the chunk type at 12, so the
        // width is at 16 and the height at 20, high byte first.
        auto be32 = [&](std::size_t at) {
            return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                   (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        };
        if (be32(16) > static_cast<std::uint32_t>(max_side) ||
            be32(20) > static_cast<std::uint32_t>(max_side))
            return std::unexpected(ImageError::TooLarge);
    }
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()) == 0)
        return std::unexpected(ImageError::NotAnImage);
    // Tested again because input without IHDR in the expected place skips the check above. The
    // read has begun but will not be finished, so libpng's state must be released by hand.
    if (img.width == 0 || img.height == 0 || img.width > static_cast<png_uint_32>(max_side) ||
        img.height > static_cast<png_uint_32>(max_side)) {
        png_image_free(&img);
        return std::unexpected(ImageError::TooLarge);
    }
    auto out = finish_png_read(img);
    if (!out) return std::unexpected(ImageError::NotAnImage);
    return std::move(*out);
}

}  // namespace kzo::ui
