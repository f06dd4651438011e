#pragma once
// Small line drawings kept as SVG markup and coloured from the theme when drawn (the status marks, the
// empty-state icons, fallback state icons), the empty-state panel, the link label and theme icon painting.
// An image source is an address and shared bytes; the address names the drawing, its colour and size, so
// the toolkit decodes and rasterises it once. The caches are per thread (the window thread).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/images/image_cache.hpp"
#include "ui/core/ui.hpp"
#include "ui/kit/sentence.hpp"

namespace kzo::ui {

struct ImageSource {
    std::string address;
    ImageBytes bytes;
};

enum class EmptyStateIcon : std::uint8_t { Downloads, Feeds, Accounts, Sites, Files, Torrent, Links };

// The 16 x 16 status-mark document (viewBox 0 0 24 24, stroked in `colour`) around `body`, under
// "bytes://kzo/mark/{name}-{colour hex}.svg".
ImageSource svg_icon_texture(std::string_view name, Rgba8 colour, std::string_view body);
// The empty-state icon at 40 or 24 px in `colour`, "bytes://kzo/empty/{id}-{size}-{colour hex}.svg".
ImageSource empty_state_icon(EmptyStateIcon kind, int size, Rgba8 colour);
std::string_view status_mark_name(StatusMark mark);
std::string_view status_mark_body(StatusMark mark);

// The rectangle snapped to device pixels; the image asked for at exactly that size. Nothing is painted
// while it loads or when it failed.
void paint_image_source(Ui& ui, Painter& p, const ImageSource& source, Rect rect);
// The same picture asked for without painting it, so it is ready when a later pass paints it.
void prepare_image_source(Ui& ui, const ImageSource& source, Rect rect);
// A 16 x 16 pt mark with its top-left corner at (x, y), mirrored under right-to-left layout.
void paint_status_mark(Ui& ui, Painter& p, float x, float y, StatusMark mark);

// The headings' font (ui_font of the heading style).
FontId ui_font_bold();

// A link whose text starts at x on the baseline y: translated, in "link", underlined while hovered,
// focusable; true when activated (primary click or keyboard).
bool link_label(Ui& ui, Painter& p, float x, float y, std::string_view caption, std::string_view id);
// An empty-state panel centred in `rect`: icon, bold title, wrapped text, and an action link when a caption
// is given; true when the link was activated.
bool icon_label(Ui& ui, Painter& p, Rect rect, EmptyStateIcon kind, std::string_view title,
                std::string_view text, std::optional<std::string_view> action, std::string_view action_id);

// The current theme's icon for `id` painted into `rect` in `colour`; true when the set has the icon (also
// in a frame where its picture is still loading).
bool paint_theme_icon(Ui& ui, Painter& p, std::string_view id, Rect rect, Rgba8 colour, float opacity = 1);
// The same asked for without painting it; true when the set has the icon.
bool prepare_theme_icon(Ui& ui, std::string_view id, Rect rect, Rgba8 colour);

// Greedy word wrapping in `font` to `width`; a word wider than the width stands on a line of its own.
std::vector<std::string> wrap_text_lines(Context& ctx, const FontId& font, std::string_view text,
                                         float width);

}  // namespace kzo::ui
