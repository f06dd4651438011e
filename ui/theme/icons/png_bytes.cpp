/*
 * Reads and writes PNG bytes through libpng's simplified API, with pixels as tightly packed 8-bit
 * RGBA. Decoding goes through the header check first, so the size limit applies before the pixel
 * buffer is allocated. Failures come back as an empty optional.
 */
#include "ui/theme/icons/png_bytes.hpp"

#include <png.h>

#include <cstring>
#include <utility>

namespace kzo::ui::theme {

std::optional<std::pair<int, int>> png_size(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes reach the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then 4 each for width and height.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0) return std::nullopt;
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
               (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    };
    if (std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    const std::uint32_t w = be32(16), h = be32(20);
    // The cap of 2^30 keeps both casts to int in range.
    if (w == 0 || h == 0 || w > 1u << 30 || h > 1u << 30) return std::nullopt;
    return std::pair{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<StraightImage> decode_png_rgba(std::span<const std::uint8_t> bytes, int max_side) {
    const auto size = png_size(bytes);
    if (!size || size->first > max_side || size->second > max_side) return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // PNG_IMAGE_SIZE below depends on the format, so this comes before the buffer is sized; a 16
    // by 16 picture then takes 1024 bytes.
    image.format = PNG_FORMAT_RGBA;
    StraightImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> encode_png_rgba(const StraightImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return std::nullopt;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t length = 0;
    // With a null buffer libpng only reports the length needed; the second call writes the file
    // and sets length to what it used.
    if (!png_image_write_to_memory(&png, nullptr, &length, 0, image.rgba.data(), 0, nullptr))
        return std::nullopt;
    std::vector<std::uint8_t> out(length);
    if (!png_image_write_to_memory(&png, out.data(), &length, 0, image.rgba.data(), 0, nullptr))
        return std::nullopt;
    out.resize(length);
    return out;
}

}  // namespace kzo::ui::theme
