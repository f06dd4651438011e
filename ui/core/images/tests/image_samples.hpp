#pragma once
// Small pictures the image tests share: PNG bytes made through our own writer, SVG texts, and a PNG
// header that claims any size.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/images/image.hpp"

namespace kzo::ui::samples {

std::vector<std::uint8_t> png_bytes(const Image& image);
std::vector<std::uint8_t> bytes_of(std::string_view text);
// A PNG signature and an IHDR chunk (with its right CRC) for a width x height RGBA picture, and nothing
// after it.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height);
// A 10 x 10 canvas, the left half red, the right half blue.
inline constexpr std::string_view kRedBlueSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
    R"(<rect x="0" y="0" width="5" height="10" fill="#ff0000"/>)"
    R"(<rect x="5" y="0" width="5" height="10" fill="#0000ff"/></svg>)";

}  // namespace kzo::ui::samples
