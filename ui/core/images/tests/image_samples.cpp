/*
 * Makes picture bytes in memory for tests. png_bytes lets write_png write a file in a temporary
 * folder and reads it back, while png_header_only lays its one chunk out by hand, with put32 for
 * big-endian numbers and crc32 for the checksum at its end.
 */
#include "ui/core/images/tests/image_samples.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

#include "testing/temp_dir.hpp"

namespace kzo::ui::samples {

std::vector<std::uint8_t> png_bytes(const Image& image) {
    kzo::testing::TempDir dir("png-sample");
    const auto file = dir.path() / "p.png";
    EXPECT_TRUE(write_png(file, image).has_value());
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

namespace {

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    put32(out, 13);
    const std::size_t type_at = out.size();
    for (char c : std::string_view("IHDR")) out.push_back(static_cast<std::uint8_t>(c));
    put32(out, width);
    put32(out, height);
    for (std::uint8_t b : {8, 6, 0, 0, 0}) out.push_back(b);  // 8 bits, RGBA, no interlace
    // The checksum covers the type and the data, 4 + 13 = 17 bytes, but not the length before
    // them.
    put32(out, crc32(out.data() + type_at, out.size() - type_at));
    return out;
}

}  // namespace kzo::ui::samples
