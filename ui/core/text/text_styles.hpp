#pragma once
// The toolkit's text styles: the fonts its own widgets draw with when the caller names no font of its own
// (the tooltip's text is body text). The window sets the table from its theme's text sizes; until then it
// holds the classic sizes. Kept by the Context, read and set on the window thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "ui/core/text/text.hpp"

namespace kzo::ui {

enum class TextStyle : std::uint8_t { Small, Body, Button, Monospace, Heading };
inline constexpr std::size_t kTextStyleCount = 5;

struct TextStyles {
    std::array<FontId, kTextStyleCount> fonts{{
        {11, {Family::Proportional, {}}},
        {12, {Family::Proportional, {}}},
        {12, {Family::Proportional, {}}},
        {12, {Family::Monospace, {}}},
        {16, {Family::Proportional, {}}},
    }};
    const FontId& operator[](TextStyle s) const { return fonts[static_cast<std::size_t>(s)]; }
    FontId& operator[](TextStyle s) { return fonts[static_cast<std::size_t>(s)]; }
    friend bool operator==(const TextStyles&, const TextStyles&) = default;
};

}  // namespace kzo::ui
