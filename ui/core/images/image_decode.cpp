/*
 * Turns encoded picture bytes into premultiplied pixels at the size asked for. The asked size is
 * checked first, then the leading bytes choose a path. A PNG is decoded at its own size and then
 * averaged to the target in two one-dimensional passes, while an SVG is drawn by cairo straight at
 * the target size and its words are repacked. A failure on either path travels back as the error
 * half of the result. Each call works on its own locals, so calls share no mutable state.
 */
#include "ui/core/images/image_decode.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kzo::ui {

std::expected<ImageFormat, ImageError> sniff_image(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 8> kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), bytes.begin()))
        return ImageFormat::Png;
    // These two bytes open a gzip stream. Without this test such input would fall through to the
    // last return and be taken for SVG.
    if (bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b)
        return std::unexpected(ImageError::NotAnImage);
    if (bytes.empty()) return std::unexpected(ImageError::NotAnImage);
    return ImageFormat::Svg;
}

namespace {

// One axis: each target cell averages the source cells it covers, weighted by the overlap.
struct Span {
    // Source index of weights[0]; weights[k] belongs to source cell first + k.
    int first = 0;
    std::vector<float> weights;
};

// Both counts must be positive. Shrinking 3 cells to 2 gives a scale of 1.5: cell 0 takes source 0
// and 1 with weights 0.667 and 0.333, cell 1 takes source 1 and 2 with 0.333 and 0.667. The
// weights of a cell add up to about 1, which keeps brightness unchanged.
std::vector<Span> spans(int from, int to) {
    std::vector<Span> out(static_cast<std::size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double lo = i * scale, hi = (i + 1) * scale;
        auto& s = out[static_cast<std::size_t>(i)];
        s.first = static_cast<int>(std::floor(lo));
        // The bound on from matters when rounding leaves hi slightly past the last source cell.
        for (int j = s.first; j < from && j < hi; ++j) {
            const double w = std::min<double>(hi, j + 1) - std::max<double>(lo, j);
            s.weights.push_back(static_cast<float>(w / scale));
        }
    }
    return out;
}

// Adds to out, so the caller hands in four zeroed floats. The get callback maps a source index to
// its pixel, which lets one loop walk along a row or down a column.
template <class Get>
void accumulate(const Span& s, Get get, float* out) {
    for (std::size_t k = 0; k < s.weights.size(); ++k) {
        const float* px = get(s.first + static_cast<int>(k));
        for (int c = 0; c < 4; ++c) out[c] += px[c] * s.weights[k];
    }
}

}  // namespace

Image resample(const Image& source, int width, int height) {
    if (source.width == width && source.height == height) return source;
    Image out(width, height);
    // An empty side leaves nothing to average, and spans needs positive counts.
    if (source.width == 0 || source.height == 0 || width == 0 || height == 0) return out;
    const auto sw = static_cast<std::size_t>(source.width);
    std::vector<float> src(source.rgba.begin(), source.rgba.end());
    // Across first, into width x source height.
    const auto across = spans(source.width, width);
    // Kept as floats so that rounding happens once, after the second pass. The zeroes are the
    // starting sums for accumulate.
    std::vector<float> mid(static_cast<std::size_t>(width) * static_cast<std::size_t>(source.height) * 4,
                           0.f);
    for (int y = 0; y < source.height; ++y) {
        const float* row = src.data() + static_cast<std::size_t>(y) * sw * 4;
        for (int x = 0; x < width; ++x) {
            float* o = mid.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)) *
                                        4;
            accumulate(
                across[static_cast<std::size_t>(x)],
                [row](int j) { return row + static_cast<std::size_t>(j) * 4; }, o);
        }
    }
    const auto down = spans(source.height, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::array<float, 4> acc{};
            accumulate(
                down[static_cast<std::size_t>(y)],
                [&](int j) {
                    return mid.data() + (static_cast<std::size_t>(j) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(x)) *
                                            4;
                },
                acc.data());
            // lround takes halves away from zero, so black and white averaged give 127.5 and are
            // stored as 128. The clamp catches sums whose weights came out a little above 1.
            out.set(x, y,
                    Rgba8{static_cast<std::uint8_t>(std::clamp(std::lround(acc[0]), 0L, 255L)),
                          static_cast<std::uint8_t>(std::clamp(std::lround(acc[1]), 0L, 255L)),
                          static_cast<std::uint8_t>(std::clamp(std::lround(acc[2]), 0L, 255L)),
                          static_cast<std::uint8_t>(std::clamp(std::lround(acc[3]), 0L, 255L))});
        }
    }
    return out;
}

namespace {

struct GObjectUnref {
    void operator()(void* p) const { g_object_unref(p); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Cairo's ARGB32 is premultiplied, one native-endian word per pixel.
Image from_cairo(cairo_surface_t* surface, int width, int height) {
    Image out(width, height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by cairo's stride, which is in bytes and need not be derived from the
        // width here.
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t px = 0;
            std::memcpy(&px, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
            // Alpha sits in the top byte, then red, green and blue: 0x80400000 gives red 0x40 and
            // alpha 0x80. Shifting the whole word gives the same answer on either byte order.
            out.set(x, y,
                    Rgba8{static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
                          static_cast<std::uint8_t>(px), static_cast<std::uint8_t>(px >> 24)});
        }
    }
    return out;
}

}  // namespace

std::expected<Image, ImageError> rasterise_svg(std::span<const std::uint8_t> bytes, int width, int height) {
    if (width <= 0 || height <= 0) return std::unexpected(ImageError::EmptySize);
    if (width > kMaxImageSide || height > kMaxImageSide) return std::unexpected(ImageError::TooLarge);
    if (bytes.size() > kMaxSvgBytes) return std::unexpected(ImageError::TooLarge);
    // The stream borrows the bytes, as the null free function shows, so they must outlive it.
    std::unique_ptr<GInputStream, GObjectUnref> stream(
        g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
    GError* error = nullptr;
    // No base file: librsvg then resolves no reference outside the document.
    std::unique_ptr<RsvgHandle, GObjectUnref> handle(
        rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error));
    if (!handle) {
        if (error != nullptr) g_error_free(error);
        return std::unexpected(ImageError::NotAnImage);
    }
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // cairo signals a failed creation through the status of the surface it returns, not through
    // null.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::unexpected(ImageError::TooLarge);
    {
        // The scope ends the drawing context before the pixels are read.
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
            if (error != nullptr) g_error_free(error);
            return std::unexpected(ImageError::NotAnImage);
        }
    }
    // Pending drawing must reach memory before from_cairo reads the data pointer.
    cairo_surface_flush(surface.get());
    return from_cairo(surface.get(), width, height);
}

std::expected<Image, ImageError> decode_image(std::span<const std::uint8_t> bytes, int width, int height) {
    // Tested before the bytes are looked at, so a bad size wins over bad content: empty input
    // asked at 0 wide gives EmptySize.
    if (width <= 0 || height <= 0) return std::unexpected(ImageError::EmptySize);
    if (width > kMaxImageSide || height > kMaxImageSide) return std::unexpected(ImageError::TooLarge);
    const auto format = sniff_image(bytes);
    if (!format) return std::unexpected(format.error());
    if (*format == ImageFormat::Svg) return rasterise_svg(bytes, width, height);
    // This limit is for the PNG's own sides, which are independent of the asked size.
    auto png = decode_png(bytes, kMaxImageSide);
    if (!png) return std::unexpected(png.error());
    return resample(*png, width, height);
}

}  // namespace kzo::ui
