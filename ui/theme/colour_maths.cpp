/*
 * Converts theme text to colours and back, and derives new colours by mixing, moving lightness or
 * raising contrast. Bytes are first made linear, then go to OKLab for mixing and lightness, or to
 * a weighted sum for luminance and contrast. The OKLab operations ignore alpha and give opaque
 * colours, so translucency has to be put on last, with with_alpha. There is no shared state.
 */
#include "ui/theme/colour_maths.hpp"

#include <algorithm>
#include <cmath>

#include "platform/text/text.hpp"

namespace kzo::ui::theme {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Divides by 255 to the nearest whole number without a division by 255. Channel 200 at alpha 128
// is 25600; the inner term adds 100, and 25828 / 256 gives 100.
std::uint8_t premultiply(std::uint8_t channel, std::uint8_t a) {
    const unsigned x = static_cast<unsigned>(channel) * a;
    return static_cast<std::uint8_t>((x + (x + 128) / 256 + 128) / 256);
}

float to_linear(std::uint8_t c) {
    const float v = static_cast<float>(c) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t to_byte(float x) {
    // OKLab can describe colours the screen range lacks; their linear channels fall outside 0 to 1
    // and are cut to the nearest end here.
    x = std::clamp(x, 0.0f, 1.0f);
    const float v = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f));
}

// Lightness below this counts as a dark background for ensure_contrast.
constexpr float kDarkLightness = 0.6f;

}  // namespace

std::optional<Colour> parse_hex_colour(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // This check lets the loop read text[i + 1] and write bytes[i / 2] without further tests. With
    // six digits the fourth byte keeps its 255.
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    std::array<std::uint8_t, 4> bytes{0, 0, 0, 255};
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = platform::hex_digit_value(text[i]);
        const int lo = platform::hex_digit_value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    const Colour straight{bytes[0], bytes[1], bytes[2], bytes[3]};
    if (straight.a == 255) return straight;
    if (straight.a == 0) return kTransparent;
    // "#ff000080" is read as (255, 0, 0, 128) and stored as (128, 0, 0, 128).
    return with_alpha(straight, straight.a);
}

std::string colour_hex(Colour c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    auto straight = [&](std::uint8_t ch) -> std::uint8_t {
        // Alpha 0 must leave here, as the next line divides by it.
        if (c.a == 0 || c.a == 255) return ch;
        const float v = static_cast<float>(ch) * (255.0f / static_cast<float>(c.a)) + 0.5f;
        // A channel may be larger than its alpha, as in additive colours. 200 at alpha 100 comes
        // to 510.5, which would not fit the byte without the cap.
        return static_cast<std::uint8_t>(std::min(v, 255.0f));
    };
    std::string out = "#";
    auto put = [&](std::uint8_t v) {
        out += kDigits[v >> 4];
        out += kDigits[v & 15];
    };
    put(straight(c.r));
    put(straight(c.g));
    put(straight(c.b));
    if (c.a != 255) put(c.a);
    return out;
}

// Linear RGB goes through three cone responses, whose cube roots are then combined. Each row of
// the first matrix sums to about 1, so a grey has nearly equal roots and a and b near 0.
std::array<float, 3> to_oklab(Colour c) {
    const float r = to_linear(c.r), g = to_linear(c.g), b = to_linear(c.b);
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// The reverse of to_oklab: cubing undoes the cube roots and keeps the sign.
Colour from_oklab(float lightness, float a, float b) {
    const float l_ = lightness + 0.3963377774f * a + 0.2158037573f * b;
    const float m_ = lightness - 0.1055613458f * a - 0.0638541728f * b;
    const float s_ = lightness - 0.0894841775f * a - 1.2914855480f * b;
    const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {to_byte(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
            to_byte(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
            to_byte(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s), 255};
}

// Each OKLab component moves in a straight line. Black and white at t 0.5 meet at lightness 0.5,
// which is (99, 99, 99) and not 128.
Colour mix_colours(Colour a, Colour b, float t) {
    const auto x = to_oklab(a);
    const auto y = to_oklab(b);
    return from_oklab(x[0] + (y[0] - x[0]) * t, x[1] + (y[1] - x[1]) * t, x[2] + (y[2] - x[2]) * t);
}

Colour shift_lightness(Colour c, float d) {
    const auto lab = to_oklab(c);
    const float l = lab[0] + d;
    // At the ends of the range every hue is black or white.
    if (l >= 1.0f) return kWhite;
    if (l <= 0.0f) return kBlack;
    return from_oklab(l, lab[1], lab[2]);
}

float relative_luminance(Colour c) {
    return 0.2126f * to_linear(c.r) + 0.7152f * to_linear(c.g) + 0.0722f * to_linear(c.b);
}

// The order of the two colours doesn't matter. The result runs from 1 for equal luminance to 21
// for black and white (1.05 / 0.05).
float contrast_ratio(Colour x, Colour y) {
    const float lx = relative_luminance(x), ly = relative_luminance(y);
    return (std::max(lx, ly) + 0.05f) / (std::min(lx, ly) + 0.05f);
}

Colour ensure_contrast(Colour c, Colour bg, float ratio) {
    if (contrast_ratio(c, bg) >= ratio) return c;
    // The direction depends on bg alone and is fixed for all steps, so a colour slightly darker
    // than a dark bg is lightened past it.
    const bool dark_bg = to_oklab(bg)[0] < kDarkLightness;
    const float step = dark_bg ? 0.01f : -0.01f;
    for (int i = 0; i < 100; ++i) {
        c = shift_lightness(c, step);
        if (contrast_ratio(c, bg) >= ratio) return c;
    }
    // The end of the range is returned without another test, so a caller can't take the ratio as
    // certain for a bg of middling lightness.
    return dark_bg ? kWhite : kBlack;
}

Colour ink_for(Colour c) {
    const float l = relative_luminance(c);
    const float against_black = (l + 0.05f) / 0.05f;
    const float against_white = 1.05f / (l + 0.05f);
    // The two ratios meet at a luminance of about 0.18; below that white wins.
    return against_black < against_white ? kWhite : kBlack;
}

// Expects channels not yet multiplied; a colour that already has its alpha in them would be
// darkened twice.
Colour with_alpha(Colour c, std::uint8_t a) {
    return {premultiply(c.r, a), premultiply(c.g, a), premultiply(c.b, a), a};
}

}  // namespace kzo::ui::theme
