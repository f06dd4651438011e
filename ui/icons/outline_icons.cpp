/*
 * Builds small SVG pictures for the program's outline icons from a table of stroked shapes and
 * hands them to the image cache for painting. outline_icon_source picks the two gradient colours
 * from the state and the theme, then looks for a finished picture under icon, state and colours
 * before writing a new one. paint_outline_icon tries the theme's icon set first for toolbar icons
 * and otherwise paints the built-in picture; either way it also requests the picture for the
 * opposite state. The enum's values are the table's indices, so the two must change together.
 */
#include "ui/icons/outline_icons.hpp"

#include <fmt/format.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ui/theme/colour_maths.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

using TR = theme::Role;

// Attributes in body use single quotes like the wrapping document in svg_text. Elements inherit
// its stroke width of 1.5 unless they set their own, as add-url does with 3.
struct Drawing {
    // Goes into the picture's address and, after tb-, into the id asked of the icon set, so
    // renaming a toolbar icon cuts it off from sets that use the old id.
    std::string_view name;
    std::string_view body;  // stroked path, circle and rect elements in a 24-unit square
    // The colours towards the top left and the bottom right, written with the leading #; used only
    // for an enabled icon in the Color style.
    std::string_view start, end;
};

constexpr std::string_view kShield = "<path d='M12 3l7 3v5c0 5-3 8.5-7 10c-4-1.5-7-5-7-10V6z'/>";
constexpr std::string_view kDownArrowCircle =
    "<circle cx='12' cy='12' r='9'/><path d='M12 7v9M8.5 12.5L12 16l3.5-3.5'/>";

// Rows follow the order of OutlineIcon, which indexes them without a check. A surplus row does not
// compile, but a short list does: the array then ends in empty rows with no name and no shapes.
constexpr std::array<Drawing, kOutlineIconCount> kDrawings{{
    {"add-url", "<path stroke-width='3' d='M12 5v14M5 12h14'/>", "#9ad9b0", "#7fb4c0"},
    {"add-torrent", "<path d='M6 3v9a6 6 0 0 0 12 0V3h-4v9a2 2 0 0 1-4 0V3z'/><path d='M6 7h4M14 7h4'/>",
     "#b07ad9", "#7d5fd0"},
    {"resume", kDownArrowCircle, "#e2e2e2", "#b4b4b4"},
    {"stop", "<circle cx='12' cy='12' r='9'/><rect x='8.5' y='8.5' width='7' height='7' rx='1.5'/>",
     "#e2e2e2", "#b4b4b4"},
    {"stop-all",
     "<path d='M8 13V6.5a1.5 1.5 0 0 1 3 0V11M11 10V4.5a1.5 1.5 0 0 1 3 0V11M14 10.5V6a1.5 1.5 0 0 1 3 0v8a7 "
     "7 "
     "0 0 1-7 7h-.5a6 6 0 0 1-4.6-2.2L4.3 15a1.5 1.5 0 0 1 2.3-1.9L8 14.5'/>",
     "#e2e2e2", "#b4b4b4"},
    {"delete", "<path d='M4 7h16M9 7V4.5h6V7M6 7l1 13h10l1-13'/><path d='M10 11v5M14 11v5'/>", "#e2e2e2",
     "#b4b4b4"},
    {"delete-completed", "<path d='M4 7h16M9 7V4.5h6V7M6 7l1 13h10l1-13'/><path d='M9 13.5l2 2l4-4'/>",
     "#df6a9c", "#8180c0"},
    {"options",
     "<circle cx='12' cy='12' r='3'/><circle cx='12' cy='12' r='6.5'/><path d='M12 2.5v3M12 18.5v3M2.5 "
     "12h3M18.5 "
     "12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1'/>",
     "#7883c2", "#9b84d0"},
    {"scheduler",
     "<circle cx='12' cy='13' r='7.5'/><path d='M4 5.5l3-2.5M20 5.5l-3-2.5M9 13l2 2l4-4M7 20l-1.5 1.5M17 "
     "20l1.5 1.5'/>",
     "#a986d2", "#c0957a"},
    {"start-queue",
     "<path d='M8 8V5a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-3'/><rect x='3' y='8' width='13' "
     "height='13' "
     "rx='2'/><path d='M9.5 11v6M7 14.5l2.5 2.5l2.5-2.5'/>",
     "#93b6f2", "#90c6b6"},
    {"stop-queue",
     "<path d='M8 8V5a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-3'/><rect x='3' y='8' width='13' "
     "height='13' "
     "rx='2'/><rect x='7.5' y='12.5' width='4' height='4' rx='0.5'/>",
     "#a2c2f2", "#c4688f"},
    {"drag-out",
     "<path d='M12 3v6M12 15v6M3 12h6M15 12h6M9.5 5.5L12 3l2.5 2.5M9.5 18.5L12 21l2.5-2.5M5.5 9.5L3 12l2.5 "
     "2.5M18.5 9.5L21 12l-2.5 2.5'/>",
     "#f5a623", "#d9661c"},
    {"page-general",
     "<circle cx='12' cy='12' r='9'/><path d='M3 12h18M12 3a14 14 0 0 1 0 18M12 3a14 14 0 0 0 0 18'/>",
     "#3d8ee6", "#2bb3a3"},
    {"page-file-types", "<path d='M6 3h8l4 4v14H6z'/><path d='M14 3v4h4M9 11h6M12 11v6'/>", "#3fa864",
     "#2f7fcf"},
    {"page-save-to",
     "<path d='M3 19V6a1 1 0 0 1 1-1h5l2 2h7a1 1 0 0 1 1 1v2'/><path d='M3 19l3-8h15l-3 8z'/>", "#e6a817",
     "#c77a12"},
    {"page-downloads", kDownArrowCircle, "#3fa864", "#2f7fcf"},
    {"page-connection",
     "<rect x='9' y='3' width='6' height='5' rx='1'/><rect x='3' y='16' width='6' height='5' rx='1'/><rect "
     "x='15' y='16' width='6' height='5' rx='1'/><path d='M12 8v4M6 16v-4h12v4'/>",
     "#3d8ee6", "#2bb3a3"},
    {"page-proxy", kShield, "#5b6fd6", "#8a5fd0"},
    {"page-logins", "<circle cx='8' cy='15' r='4'/><path d='M11 12l8-8M16 7l2 2M14 9l1.5 1.5'/>", "#d9a514",
     "#9a7b2e"},
    {"page-sounds",
     "<path d='M4 9h3l5-4v14l-5-4H4z'/><path d='M15.5 9.5a3.5 3.5 0 0 1 0 5M18 7a7 7 0 0 1 0 10'/>",
     "#8a5fd0", "#d05f9a"},
    {"page-regional",
     "<rect x='3' y='5' width='13' height='13' rx='1.5'/><path d='M3 9h13M7 3v4M12 3v4'/><circle cx='17' "
     "cy='17' r='4.5'/><path d='M17 15v2l1.5 1'/>",
     "#2f7fcf", "#3fa864"},
    {"page-archives", "<path d='M12 3l8 4v10l-8 4l-8-4V7z'/><path d='M4 7l8 4l8-4M12 11v10'/>", "#c77a12",
     "#8a5fd0"},
    {"page-remote", "<rect x='7' y='2.5' width='10' height='19' rx='2'/><path d='M11 18.5h2'/>", "#3d8ee6",
     "#5b6fd6"},
    {"helper-video", "<rect x='3' y='4' width='18' height='13' rx='1.5'/><path d='M10 8v5l4-2.5zM8 21h8'/>",
     "#df6a9c", "#b07ad9"},
    {"helper-merge", "<path d='M5 4c0 6 7 6 7 11v6M19 4c0 6-7 6-7 11M9 17.5l3 3.5l3-3.5'/>", "#3d8ee6",
     "#2bb3a3"},
    {"helper-checked", "<path d='M12 3l7 3v5c0 5-3 8.5-7 10c-4-1.5-7-5-7-10V6z'/><path d='M9 12l2 2l4-4'/>",
     "#3fa864", "#2f7fcf"},
    {"helper-script",
     "<path d='M9 4c-2 0-3 1-3 3v2c0 1.5-1 3-2.5 3c1.5 0 2.5 1.5 2.5 3v2c0 2 1 3 3 3M15 4c2 0 3 1 3 3v2c0 "
     "1.5 1 "
     "3 2.5 3c-1.5 0-2.5 1.5-2.5 3v2c0 2-1 3-3 3'/>",
     "#e6a817", "#3fa864"},
    {"helper-gallery",
     "<path d='M7 8V4.5A1.5 1.5 0 0 1 8.5 3h11A1.5 1.5 0 0 1 21 4.5v8a1.5 1.5 0 0 1-1.5 1.5H17'/><rect x='3' "
     "y='8' width='14' height='11' rx='1.5'/><path d='M5 17l4-4l3 3l2-2l3 3'/>",
     "#e6a817", "#df6a9c"},
    {"preview-pane", "<rect x='3' y='5' width='18' height='14' rx='2'/><path d='M14 5v14'/>", "#93b6f2",
     "#9b84d0"},
    {"preview-pane-left", "<rect x='3' y='5' width='18' height='14' rx='2'/><path d='M10 5v14'/>", "#93b6f2",
     "#9b84d0"},
}};

const Drawing& drawing(OutlineIcon icon) {
    return kDrawings[static_cast<std::size_t>(icon)];
}

std::string bare_hex(std::string_view hex) {
    return std::string(hex.starts_with('#') ? hex.substr(1) : hex);
}

// The two ends of the gradient, "#" and hex digits each.
std::pair<std::string, std::string> gradient(const Drawing& d, bool enabled) {
    // Disabled is decided before the icon style, so the styles share one disabled pair.
    if (!enabled)
        return {theme::colour_hex(theme::theme_colour(TR::IconDisabled)),
                theme::colour_hex(theme::theme_colour(TR::IconDisabledEnd))};
    switch (theme::current_theme().icons) {
        case theme::IconMode::Mono: {
            // Two equal stops make the gradient a flat colour, so the same SVG template serves
            // this style too.
            const std::string t = theme::colour_hex(theme::theme_colour(TR::Text));
            return {t, t};
        }
        case theme::IconMode::Accent: {
            const std::string a = theme::colour_hex(theme::theme_colour(TR::Accent));
            return {a, a};
        }
        case theme::IconMode::Color:
            break;
    }
    return {std::string(d.start), std::string(d.end)};
}

// The gradient runs from 2,2 to 22,22 in the drawing's own units, not over each shape's bounding
// box. The shapes of an icon thus share one sweep of colour, and a straight line such as the
// divider in preview-pane, whose box has no width, still gets its colour.
std::string svg_text(const Drawing& d, const std::string& first, const std::string& second) {
    return fmt::format(
        "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32' viewBox='0 0 24 24' fill='none' "
        "stroke='url(#g)' stroke-width='1.5' stroke-linecap='round' "
        "stroke-linejoin='round'><defs><linearGradient "
        "id='g' gradientUnits='userSpaceOnUse' x1='2' y1='2' x2='22' y2='22'><stop offset='0' "
        "stop-color='{}'/><stop offset='1' stop-color='{}'/></linearGradient></defs>{}</svg>",
        first, second, d.body);
}

}  // namespace

std::string_view outline_icon_name(OutlineIcon icon) {
    return drawing(icon).name;
}

// An exact, case-sensitive search; the index of the matching row is the icon's enum value.
std::optional<OutlineIcon> outline_icon_of_name(std::string_view name) {
    for (std::size_t i = 0; i < kDrawings.size(); ++i)
        if (kDrawings[i].name == name) return static_cast<OutlineIcon>(i);
    return std::nullopt;
}

// The colours are worked out on every call, before the cache is consulted; that is how a theme
// change is noticed without clearing anything. Pictures of earlier themes stay in the cache and
// are found again when the theme returns.
ImageSource outline_icon_source(OutlineIcon icon, bool enabled) {
    const Drawing& d = drawing(icon);
    const auto [first, second] = gradient(d, enabled);
    using CacheKey = std::tuple<std::uint8_t, bool, std::string, std::string>;
    // Per thread: pictures made for the window thread that drew them.
    thread_local std::map<CacheKey, ImageSource> cache;
    // The state is part of the key even when both states have equal colours, because the address
    // spells out on or off.
    CacheKey key{static_cast<std::uint8_t>(icon), enabled, first, second};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const std::string text = svg_text(d, first, second);
    // For an enabled add-url in the Color style the address ends in add-url-on-9ad9b07fb4c0.svg.
    // The bytes are held by a shared pointer, so the cached source and the returned one use the
    // same data.
    ImageSource source{fmt::format("bytes://kzo/toolbar/{}-{}-{}{}.svg", d.name, enabled ? "on" : "off",
                                   bare_hex(first), bare_hex(second)),
                       std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end())};
    cache.emplace(std::move(key), source);
    return source;
}

// The other state's picture is asked for as well, so a button that turns on or off shows its new picture in
// the same pass instead of one more pass once it has been decoded.
void paint_outline_icon(Ui& ui, Painter& p, OutlineIcon icon, Rect rect, bool enabled) {
    // DragOut has the value 11, so it and the icons after it skip the icon set.
    if (static_cast<std::size_t>(icon) < kToolbarOutlineIcons) {
        const auto tint = [](bool on) { return theme::theme_colour(on ? TR::Text : TR::IconDisabled); };
        const std::string id = "tb-" + std::string(outline_icon_name(icon));
        // True means that the set has the icon, even if its picture is not ready yet, so the
        // built-in drawing does not flash up in the meantime.
        if (paint_theme_icon(ui, p, id, rect, tint(enabled))) {
            prepare_theme_icon(ui, id, rect, tint(!enabled));
            return;
        }
    }
    paint_image_source(ui, p, outline_icon_source(icon, enabled), rect);
    prepare_image_source(ui, outline_icon_source(icon, !enabled), rect);
}

}  // namespace kzo::ui
