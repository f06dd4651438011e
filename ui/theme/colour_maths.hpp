#pragma once
// The colour model of themes: the painter's premultiplied Rgba8, read and written as theme text, and the
// few operations every theme colour is made from. Mixing and lightness work in OKLab (through the sRGB
// transfer curve, single precision); contrast is WCAG 2.x. All of it is allocation-free value code except
// colour_hex, since painters call mix_colours and shift_lightness while drawing.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/colour.hpp"

namespace kzo::ui::theme {

using Colour = Rgba8;

// Theme text: any number of leading '#', then exactly 6 (opaque) or 8 (straight alpha) hex digits of
// either case; white space round it is ignored. Alpha is premultiplied as with_alpha does, except that
// alpha 0 gives transparent and alpha 255 keeps the channels.
std::optional<Colour> parse_hex_colour(std::string_view text);
// "#rrggbb" when opaque, else "#rrggbbaa" with the channels un-premultiplied (alpha 0 writes the bytes
// as they are, so the additive (5, 5, 5, 0) reads back as "#05050500").
std::string colour_hex(Colour c);

// OKLab of the channel bytes (alpha ignored), and back to an opaque colour.
std::array<float, 3> to_oklab(Colour c);
Colour from_oklab(float l, float a, float b);

// t is not clamped: below 0 or above 1 extrapolates. Opaque result.
Colour mix_colours(Colour a, Colour b, float t);
// OKLab lightness moved by d; at 0 or below black, at 1 or above white. Opaque result.
Colour shift_lightness(Colour c, float d);

float relative_luminance(Colour c);
float contrast_ratio(Colour x, Colour y);
// c when it already reads at `ratio` against bg (alpha kept); else c stepped by 0.01 of lightness away
// from bg, up to 100 steps; else white on a dark bg, black on a light one.
Colour ensure_contrast(Colour c, Colour bg, float ratio);
// Opaque black or white, whichever reads better on c (black on a tie).
Colour ink_for(Colour c);
// Premultiplies an opaque colour by a, rounded to nearest.
Colour with_alpha(Colour c, std::uint8_t a);

}  // namespace kzo::ui::theme
