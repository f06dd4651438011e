#pragma once
// Theme icons: an icon id at a wanted pixel size in a colour becomes an image of the current theme's icon
// set, with an image address that names everything that changes the picture (set and its generation,
// design size, colour, id), so the toolkit rasterises it once. Answers are kept per thread; a none is kept
// like a hit. A theme without an icon set answers none, and callers draw their own fallback.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/colour.hpp"
#include "ui/core/images/image_cache.hpp"
#include "ui/theme/icons/icon_set.hpp"

namespace kzo::ui::theme {

enum class TintMode : std::uint8_t { FullColour, SymbolicSvg, SymbolicPng };

struct ThemeIcon {
    std::string_view address;  // held by the calling thread's cache for the thread's life
    ImageBytes bytes;
    TintMode mode = TintMode::FullColour;
    Rgba8 tint{};  // the painter's tint for the image
};

struct PickedIcon {
    const IconEntry* entry = nullptr;
    std::uint32_t size = 0;
};
// Sizes 16, 24, 32, 48 in turn: the first present whose size x 1.25 (SVG) or x 1.0625 (PNG) reaches
// `wanted_px`; else the largest present; none when the id has no entry.
std::optional<PickedIcon> pick_icon_size(const IconSet& set, std::string_view id, float wanted_px);

// Every neutral colour given to fill, stroke, stop-color or color (a double-quoted attribute) or to fill,
// stroke or color (a style property) becomes `colour_text`; a root <svg> tag without " fill=" gets one.
std::string recolour_symbolic_svg(std::string_view text, std::string_view colour_text);

// The icon of `set_name` (none: the current theme's set).
std::optional<ThemeIcon> theme_icon(std::string_view id, float wanted_px, Rgba8 colour, bool enabled);
std::optional<ThemeIcon> theme_icon_of_set(std::string_view set_name, std::string_view id, float wanted_px,
                                           Rgba8 colour, bool enabled);

}  // namespace kzo::ui::theme
