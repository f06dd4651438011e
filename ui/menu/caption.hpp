#pragma once
// The program's own caption bar: the application icon, the title and the caption buttons, in the theme's
// caption style. Style "system" leaves the frame to the window manager; the others draw this bar on an
// undecorated window, and a press on the bar outside the buttons hands the move to the window manager.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/core/context.hpp"

namespace kzo::ui::menu {

enum class CaptionStyle : std::uint8_t { System, Metro, Adwaita, Breeze, Luna, Aero, Aqua };
enum class CaptionKind : std::uint8_t { Close = 0, Maximize = 1, Minimize = 2, ToTray = 3 };
enum class CaptionGradient : std::uint8_t { None, Luna, Aero, Aqua };

struct CaptionButton {
    CaptionKind kind = CaptionKind::Close;
    bool enabled = true;
};

struct CaptionMetrics {
    float button_width = 46, close_width = 46, margin = 0;
    Vec2 face;  // zero width: the slot's width; zero height: the caption's
    std::optional<float> round_diameter;
    bool icon = true, centred = false, bold = false, inverted_glyph = false, hang = false;
    CaptionGradient gradient = CaptionGradient::None;
};

struct CaptionResult {
    std::vector<Rect> buttons;  // in list order, each the caption's full height
    Rect icon;                  // empty at the top-left corner when the style shows none
    Rgba8 colour;               // the top of the background
    std::optional<CaptionKind> clicked;
};

CaptionStyle caption_style();
// Whether windows draw the caption themselves (every style but "system").
bool own_caption();
CaptionMetrics caption_metrics(CaptionStyle style);
Rgba8 caption_background(bool active);

// Paints the bar over `r` and runs its buttons; the list runs from the outer edge inwards.
CaptionResult paint_window_frame(Ui& ui, Rect r, std::string_view title,
                                 std::span<const CaptionButton> buttons);
// One button's symbol centred on `c`, `u` points a unit.
void paint_caption_glyph(Painter& p, CaptionKind kind, Vec2 c, Rgba8 colour, bool maximized, float u,
                         float stroke, bool rtl);

}  // namespace kzo::ui::menu
