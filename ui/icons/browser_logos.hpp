#pragma once
// Browser logos: no maker's mark is built in. A browser's logo is the icon its installed desktop entry
// names (Icon=), found by the icon theme rules; a raster icon is resized to the pixel size with a Lanczos3
// filter and made a PNG once per size. A browser that is not installed, or that the program does not
// know, gets an outline globe in the caller's colour. Window thread; the caches are per thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/icons/svg_icons.hpp"

namespace kzo::ui {

enum class BrowserLogo : std::uint8_t {
    Chrome,
    Chromium,
    Edge,
    EdgeLegacy,
    InternetExplorer,
    Brave,
    Vivaldi,
    Opera,
    OperaGx,
    Yandex,
    Helium,
    Thorium,
    Firefox,
    Zen,
    Librewolf,
    Floorp,
    Waterfox,
    Safari,
    Other,
};
std::string_view browser_logo_key(BrowserLogo logo);

// The globe's document: a circle, a meridian of two arcs and the equator, stroked in "currentColor".
std::string_view globe_svg();
// The globe in `colour` under "bytes://kzo/browser/globe-{colour hex}.svg".
ImageSource globe_source(Rgba8 colour);

// What `browser_logo` paints at `px` pixels: the installed icon, else the globe.
ImageSource browser_logo_source(BrowserLogo logo, std::uint32_t px, Rgba8 colour);

// Resized straight RGBA (Lanczos3, a = 3, widened when shrinking).
std::vector<std::uint8_t> resize_lanczos3(const std::vector<std::uint8_t>& rgba, int w, int h, int to_w,
                                          int to_h);

// Paints the logo centred in `rect`, aspect kept; nothing while it loads.
void browser_logo(Ui& ui, Painter& p, BrowserLogo logo, Rect rect, Rgba8 colour);

}  // namespace kzo::ui
