#pragma once
// The widgets' text kit: the interface font and its size steps, measuring, shortening with "...", one-line
// layout in the interface's direction and painting on an exact baseline.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ui/core/context.hpp"
#include "ui/core/painter.hpp"
#include "ui/core/text/text.hpp"
#include "ui/theme/look_overrides.hpp"

namespace kzo::ui {

inline constexpr std::string_view kEllipsis = "...";

// The process-wide text-size percentage (75 ... 150, 100 at start).
std::uint16_t text_size_percent();
void set_text_size_percent(std::uint16_t percent);

// The widgets' font of one text style: the dialog font ("font.dialog", "tahoma"; headings "font.dialog.bold",
// "tahoma-bold"; monospace text the monospace family) moved by as much as the theme moves that style's size
// ("font.small", "font.body", "font.heading") from the classic look's, then scaled. A theme that keeps the
// classic sizes draws as the classic look does.
FontId ui_font(TextStyle style);
// The font of the style being drawn in: body text unless a TextStyleScope says otherwise.
FontId ui_font();
// While it lives, ui_font() on this thread is `style`'s (the status strip's small text, a button's caption).
class TextStyleScope {
  public:
    explicit TextStyleScope(TextStyle style);
    ~TextStyleScope();
    TextStyleScope(const TextStyleScope&) = delete;
    TextStyleScope& operator=(const TextStyleScope&) = delete;

  private:
    TextStyle before_;
};
// size x percentage / 100; at least "font.cjk" in Chinese, Japanese and Korean.
float scaled_text_size(float size);
// The toolkit's text styles from the current theme: small, body (also buttons and monospace) and heading
// sizes, each through scaled_text_size; and the context's table set to them.
TextStyles theme_text_styles();
void apply_text_styles(Context& ctx);

float text_width(Context& ctx, const FontId& font, std::string_view text);
// The text when it fits, else the longest whole-character prefix that fits with "..." after it.
std::string fit_text(Context& ctx, const FontId& font, std::string_view text, float room);
// One line, no wrapping, right to left when the interface is.
std::shared_ptr<const TextBlock> layout_text(Context& ctx, const FontId& font, std::string_view text,
                                             Rgba8 colour);
// Left edge at round(x), first baseline at y + 1 (whole points); the rectangle covered. Audited while the
// fit audit is on.
Rect paint_text_block(Context& ctx, Painter& p, float x, float y, std::shared_ptr<const TextBlock> block,
                      Rgba8 colour);

// What the fit audit looks at of one painted text.
struct PaintedText {
    std::string_view language;
    std::uint64_t window = 0, frame = 0, layer = 0;
    Rect rect, clip;
    std::string_view text;
};
// Logs a text that runs more than 1 point out of its clip, and two different texts of one layer and frame
// that overlap, each once per run.
void audit_painted_text(theme::FitAudit& audit, const PaintedText& t);

}  // namespace kzo::ui
