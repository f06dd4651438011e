#pragma once
// The widgets' text kit: the interface font and its size steps, measuring, shortening with "...", one-line
// layout in the interface's direction and painting on an exact baseline.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/ui/core/context.hpp"
#include "app/ui/core/painter.hpp"
#include "app/ui/core/text.hpp"

namespace kzo::ui {

inline constexpr std::string_view kEllipsis = "...";

// The process-wide text-size percentage (75 ... 150, 100 at start).
std::uint16_t text_size_percent();
void set_text_size_percent(std::uint16_t percent);

// "font.dialog" scaled, family "tahoma".
FontId ui_font();
// size x percentage / 100; at least "font.cjk" in Chinese, Japanese and Korean.
float scaled_text_size(float size);

float text_width(Context& ctx, const FontId& font, std::string_view text);
// The text when it fits, else the longest whole-character prefix that fits with "..." after it.
std::string fit_text(Context& ctx, const FontId& font, std::string_view text, float room);
// One line, no wrapping, right to left when the interface is.
std::shared_ptr<const TextBlock> layout_text(Context& ctx, const FontId& font, std::string_view text,
                                             Rgba8 colour);
// Left edge at round(x), first baseline at y + 1 (whole points); the rectangle covered.
Rect paint_text_block(Painter& p, float x, float y, std::shared_ptr<const TextBlock> block, Rgba8 colour);

}  // namespace kzo::ui
