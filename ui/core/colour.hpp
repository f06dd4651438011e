#pragma once
// Colours are premultiplied RGBA everywhere, as they are stored and blended (ONE, ONE_MINUS_SRC_ALPHA): an
// additive colour such as (5, 5, 5, 0) is valid and brightens what lies under it.

#include <cstdint>
#include <string>

namespace kzo::ui {

struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    static constexpr Rgba8 opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
    // From straight alpha, rounded to nearest.
    static constexpr Rgba8 from_straight(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        auto mul = [a](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
        return {mul(r), mul(g), mul(b), a};
    }
    // r in the low byte.
    constexpr std::uint32_t packed() const {
        return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
               (static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
    }
    // Every channel scaled by f in [0, 1] (coverage), rounded to nearest.
    constexpr Rgba8 scaled(float f) const {
        auto s = [f](std::uint8_t c) { return static_cast<std::uint8_t>(static_cast<float>(c) * f + 0.5f); };
        return {s(r), s(g), s(b), s(a)};
    }
    // "#rrggbbaa"
    std::string hex() const;
    friend bool operator==(Rgba8, Rgba8) = default;
};

inline constexpr Rgba8 kTransparent{0, 0, 0, 0};
inline constexpr Rgba8 kBlack{0, 0, 0, 255};
inline constexpr Rgba8 kWhite{255, 255, 255, 255};

}  // namespace kzo::ui
