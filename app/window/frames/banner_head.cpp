/*
 * Paints the head of a window and gives its texts nodes in the accessibility tree. The readable
 * functions differ in how they build the id and then share register_label, which keeps the live
 * mark in the context's memory, where is_live_region looks it up. banner_head reads the window's
 * growth first, paints the band with it, and at the end asks for the growth its wrapped subline
 * needs. It returns the growth it painted with, not the one just asked for.
 */
#include "app/window/frames/banner_head.hpp"

#include <algorithm>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/access.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/kit_image.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

// Derived from the node's own id, so writer and reader reach the same entry without sharing
// anything else.
Id live_region_key(Id readable) {
    return readable.with("live-region");
}

namespace {

using TR = theme::Role;

constexpr std::string_view kIcon = "bytes://kzo/app/kzo-48.png";
constexpr float kHeadlineRoom = 422;
constexpr float kSublineLine = 14;

// The node of a painted text: hover only, a read-only label without a value.
void register_label(Ui& ui, Rect rect, Id id, std::string_view text, bool live) {
    // Callers pass the rectangle unmirrored; it is mirrored once here, and the node's bounds come
    // from the response.
    const Response resp = ui.interact(mirror(rect), id, Sense::hover_only());
    AccessNode& node = ui.ctx().access().node(resp.id);
    node.role = Role::Label;
    node.label = std::string(text);
    node.value.clear();
    node.bounds = resp.rect;
    // The tree's nodes carry no live flag of their own; the mark sits beside the node under its id.
    if (live) {
        ui.ctx().memory().put(live_region_key(resp.id), true);
    } else {
        // A text that was live before and is drawn plainly now must lose its old mark.
        ui.ctx().memory().remove(live_region_key(resp.id));
    }
}

}  // namespace

bool is_live_region(Context& ctx, Id readable) {
    const bool* live = ctx.memory().get<bool>(live_region_key(readable));
    return live != nullptr && *live;
}

// The viewport is part of the id, so the same key in two windows names two nodes.
Id readable_id(ViewportId viewport, ReadableKey key) {
    return Id::of(viewport, "readable", key.first, key.second);
}

Id readable_indexed_id(ViewportId viewport, ReadableIndexedKey key) {
    return Id::of(viewport, key.first, key.second, key.index);
}

Id readable_numbered_id(ViewportId viewport, ReadableNumberedKey key) {
    return Id::of(viewport, "readable", key.role, key.index);
}

void readable_label(Ui& ui, Rect rect, ReadableKey key, std::string_view text) {
    register_label(ui, rect, readable_id(ui.viewport(), key), text, false);
}

void readable_label_indexed(Ui& ui, Rect rect, ReadableIndexedKey key, std::string_view text) {
    register_label(ui, rect, readable_indexed_id(ui.viewport(), key), text, false);
}

void readable_label_numbered(Ui& ui, Rect rect, ReadableNumberedKey key, std::string_view text) {
    register_label(ui, rect, readable_numbered_id(ui.viewport(), key), text, false);
}

std::size_t readable_wrapped_text(Ui& ui, Painter&, float x, float y, std::string_view text, Rgba8 colour,
                                  float right, float line_height, ReadableKey key, bool live) {
    const std::size_t n = wrapped_text(ui, x, y, text, colour, right, line_height);
    // The distance from the first baseline to the last: three lines of 14 give 28, so the label
    // reaches from y - 12 to y + 32. No lines count as one, which also keeps n - 1 from wrapping.
    const float last = static_cast<float>(n > 0 ? n - 1 : 0) * line_height;
    register_label(ui, {{x, y - 12}, {right, y + last + 4}}, readable_id(ui.viewport(), key), text, live);
    return n;
}

float banner_head(Ui& ui, Painter& painter, float x, float y, std::string_view window_id,
                  std::string_view headline, std::string_view subline) {
    Context& ctx = ui.ctx();
    // Lives to the end of the function, so the mirroring done in the helpers called below uses the
    // banner's span too.
    MirrorScope span(x, x + kBannerWidth);
    const float grown = grown_height(ctx, window_id).value_or(0);
    const float bottom = y + kBannerHeight + grown;
    painter.rect(Rect{{x, y}, {x + kBannerWidth, bottom}}, {}, theme::theme_colour(TR::Field));
    fill_rect_snapped(painter, mirror(Rect{{x, bottom}, {x + kBannerWidth - 1, bottom + 1}}),
                      theme::theme_colour(TR::EtchShadow));
    (void)paint_image(ui, Rect::from_size({x + 18, y + 18}, {48, 48}), kIcon, named_picture_bytes(kIcon));

    const FontId bold{scaled_text_size(theme::theme_size(theme::Size::FontHeading)), ui_font_bold().family};
    const std::string shown = fit_text(ctx, bold, headline, kHeadlineRoom);
    const Rgba8 head_colour = theme::theme_colour(TR::Text);
    const auto block = layout_text(ctx, bold, shown, head_colour);
    const float width = block->rect.width();
    // Mirroring turns the text's left edge into its right one, so the width is taken off to get
    // back to where painting starts.
    const float left = mirror_axis() ? mirror_x(x + 80) - width : x + 80;
    const Rect painted = paint_text_block(ctx, painter, left, y + 36, block, head_colour);
    // Left unmirrored, unlike the painted position above, because register_label mirrors it;
    // mirroring here as well would undo that.
    const Rect head_rect{{x + 80, y + 36 - 18}, {x + 80 + width, y + 36 + 6}};
    readable_label(ui, head_rect, {window_id, "headline"}, headline);
    // The label always carries the full headline; the hover is added only when fitting to the room
    // shortened what is painted.
    if (shown != headline) text_hover(ui, painted, window_id, "headline", 0, headline);

    const std::size_t n =
        readable_wrapped_text(ui, painter, x + 80, y + 57, subline, theme::theme_colour(TR::TextMuted),
                              x + 502, kSublineLine, {window_id, "subline"}, false);
    // The banner's own height has room for two subline lines, and each further one asks for 14
    // more: four lines give 28. Raising n to 2 before subtracting keeps the unsigned value from
    // wrapping for none or one.
    grow_window(ctx, window_id, static_cast<float>(std::max<std::size_t>(n, 2) - 2) * kSublineLine);
    return grown;
}

}  // namespace kzo::window
