/*
 * Turns named shapes in a 24-unit square into SVG pictures, paints them through the context's
 * image cache, and builds the link and empty-state widgets. A built-in picture takes one path: its
 * source is made or found in a per-thread cache, its rectangle is turned into whole pixels, and
 * the image cache is asked for a texture of that size, which is drawn once it is ready. Icons of
 * the theme's set go to the same image cache but bring their own tint. icon_label combines an
 * empty-state picture, wrapped text and an optional link.
 */
#include "ui/icons/svg_icons.hpp"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <tuple>

#include "i18n/translate.hpp"
#include "ui/core/context.hpp"
#include "ui/core/platform.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/colour_maths.hpp"
#include "ui/theme/icons/theme_icon.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

using TRole = theme::Role;

struct MarkRow {
    std::string_view name;
    TRole colour;
    std::string_view body;
};
// In the order of StatusMark after None, because mark_row subtracts 1 from the enum value to get
// the index.
constexpr MarkRow kMarks[] = {
    {"mark-ok", TRole::Success, R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.7 2.7L16.5 9.5"/>)"},
    {"mark-fail", TRole::Error, R"(<circle cx="12" cy="12" r="9"/><path d="M9 9l6 6M15 9l-6 6"/>)"},
    {"mark-warn", TRole::Warning, R"(<path d="M12 3.5 21.5 20h-19z"/><path d="M12 10v4.5M12 17.2v.1"/>)"},
    {"mark-busy", TRole::Accent,
     R"(<circle cx="12" cy="12" r="9"/><path d="M8 12h.01M12 12h.01M16 12h.01"/>)"},
};

struct EmptyRow {
    std::string_view id;
    std::string_view body;
};
// Indexed directly by the EmptyStateIcon value, so the rows must keep the enum's order.
constexpr EmptyRow kEmpty[] = {
    {"empty-downloads",
     R"(<path d="M12 4v11M7.5 10.5 12 15l4.5-4.5"/><path d="M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3"/>)"},
    {"empty-feeds",
     R"(<circle cx="6" cy="18" r="1.5"/><path d="M4.5 11a8.5 8.5 0 0 1 8.5 8.5M4.5 4.5a15 15 0 0 1 15 15"/>)"},
    {"empty-accounts", R"(<circle cx="12" cy="8.5" r="4"/><path d="M4.5 20a7.5 7.5 0 0 1 15 0"/>)"},
    {"empty-sites",
     R"(<circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3a14 14 0 0 1 0 18 14 14 0 0 1 0-18"/>)"},
    {"empty-files", R"(<path d="M6 3h8l4 4v14H6z"/><path d="M14 3v4h4"/>)"},
    {"empty-torrent", R"(<path d="M6 3v8a6 6 0 0 0 12 0V3"/><path d="M6 7h4M14 7h4"/>)"},
    {"empty-links",
     R"(<path d="M10.5 13.5a3.5 3.5 0 0 1 0-5l2.5-2.5a3.5 3.5 0 0 1 5 5l-1.2 1.2"/><path d="M13.5 10.5a3.5 3.5 0 0 1 0 5L11 18a3.5 3.5 0 0 1-5-5l1.2-1.2"/>)"},
};

ImageBytes text_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// size is the nominal size of the picture, while shapes and stroke width are in units of the
// 24-unit view box: a width of 2 in a picture of 16 comes out at 2 * 16 / 24, about 1.33.
std::string svg_document(int size, std::string_view stroke_width, const std::string& colour,
                         std::string_view body) {
    return fmt::format(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}" viewBox="0 0 24 24" fill="none" )"
        R"(stroke="{1}" stroke-width="{2}" stroke-linecap="round" stroke-linejoin="round">{3}</svg>)",
        size, colour, stroke_width, body);
}

// Rounds to the nearest whole pixel: at 1.5 pixels per point, 10.3 becomes 15.45, then 15, and
// returns as 10.
float snap(float v, float ppp) {
    return std::round(v * ppp) / ppp;
}

// kMarks holds the drawn marks from Ok on; None has no row.
const MarkRow* mark_row(StatusMark mark) {
    if (mark == StatusMark::None) return nullptr;
    return &kMarks[static_cast<int>(mark) - 1];
}

}  // namespace

std::string_view status_mark_name(StatusMark mark) {
    const MarkRow* row = mark_row(mark);
    return row ? row->name : std::string_view{};
}
std::string_view status_mark_body(StatusMark mark) {
    const MarkRow* row = mark_row(mark);
    return row ? row->body : std::string_view{};
}

// The body is not part of the key, so a name must stand for one drawing; a second body under the
// same name and colour would get the first picture.
ImageSource svg_icon_texture(std::string_view name, Rgba8 colour, std::string_view body) {
    // Per thread: pictures made for the window thread that drew them.
    thread_local std::map<std::pair<std::string, std::uint32_t>, ImageSource, std::less<>> cache;
    auto key = std::pair{std::string(name), colour.packed()};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const std::string hex = theme::colour_hex(colour);
    ImageSource source{fmt::format("bytes://kzo/mark/{}-{}.svg", name, hex.substr(1)),
                       text_bytes(svg_document(16, "2", hex, body))};
    return cache.emplace(std::move(key), std::move(source)).first->second;
}

ImageSource empty_state_icon(EmptyStateIcon kind, int size, Rgba8 colour) {
    // Per thread: pictures made for the window thread that drew them.
    thread_local std::map<std::tuple<int, int, std::uint32_t>, ImageSource> cache;
    const auto key = std::tuple{size, static_cast<int>(kind), colour.packed()};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const EmptyRow& row = kEmpty[static_cast<int>(kind)];
    const std::string hex = theme::colour_hex(colour);
    ImageSource source{fmt::format("bytes://kzo/empty/{}-{}-{}.svg", row.id, size, hex.substr(1)),
                       text_bytes(svg_document(size, fmt::format("{:.3f}", 36.0 / size), hex, row.body))};
    return cache.emplace(key, std::move(source)).first->second;
}

namespace {

struct Placed {
    Rect rect;
    int w = 0, h = 0;
};
// The edges are snapped, not the width, so neighbours that share an edge still meet. At 1.5 pixels
// per point, 10.3 to 26.3 becomes 10 to 26, which is 24 pixels.
Placed placed(Ui& ui, Rect rect) {
    const float ppp = ui.ctx().ppp(ui.viewport());
    const Rect r{{snap(rect.min.x, ppp), snap(rect.min.y, ppp)},
                 {snap(rect.max.x, ppp), snap(rect.max.y, ppp)}};
    return {r, static_cast<int>(std::lround(r.width() * ppp)),
            static_cast<int>(std::lround(r.height() * ppp))};
}

}  // namespace

// Draws nothing in a pass where the texture is not ready or the rectangle rounds to no pixels. The
// colours are already in the picture, hence the white tint.
void paint_image_source(Ui& ui, Painter& p, const ImageSource& source, Rect rect) {
    const Placed at = placed(ui, rect);
    if (at.w <= 0 || at.h <= 0) return;
    const ImageLookup got = ui.ctx().images().get(source.address, source.bytes, at.w, at.h);
    if (got.state == ImageState::Ready && got.texture)
        p.image(*got.texture, at.rect, {{0, 0}, {1, 1}}, kWhite);
}

// Rounds as paint_image_source does, so the request is for the size that a later paint in the same
// rectangle asks for.
void prepare_image_source(Ui& ui, const ImageSource& source, Rect rect) {
    const Placed at = placed(ui, rect);
    if (at.w > 0 && at.h > 0) (void)ui.ctx().images().get(source.address, source.bytes, at.w, at.h);
}

void paint_status_mark(Ui& ui, Painter& p, float x, float y, StatusMark mark) {
    Rect r{{x, y}, {x + 16, y + 16}};
    // The mark moves to the other side but is not flipped: with the axis value at 400, x = 10
    // gives 374 to 390.
    if (auto axis = mirror_axis()) r = {{*axis - (x + 16), y}, {*axis - x, y + 16}};
    const MarkRow* row = mark_row(mark);
    if (!row) return;
    paint_image_source(ui, p, svg_icon_texture(row->name, theme::theme_colour(row->colour), row->body), r);
}

FontId ui_font_bold() {
    return ui_font(TextStyle::Heading);
}

bool link_label(Ui& ui, Painter& p, float x, float y, std::string_view caption, std::string_view id) {
    Context& ctx = ui.ctx();
    const std::string text(i18n::translate(caption));
    const Rgba8 colour = theme::theme_colour(TRole::Link);
    const auto block = layout_text(ctx, ui_font(), text, colour);
    const float left = mirror_axis() ? mirror_x(x) - block->rect.width() : x;
    // y is the text's baseline: the link answers where its letters are drawn.
    const Rect rect = paint_text_block(ctx, p, left, y, block, colour);
    const Response r = ui.interact(rect, Id::of(ui.area_id(), std::string_view("link"), id), Sense::button());
    if (r.hovered) r.cursor(CursorIcon::Pointer);
    describe_widget(ctx, r, Role::Link, without_access_marks(text), true);
    if (r.has_focus) paint_focus_ring(ctx, p, rect.shrunk(-2), 0);
    if (r.hovered) p.rect_crisp({{rect.min.x, rect.max.y}, {rect.max.x, rect.max.y + 1}}, colour);
    return r.keyboard_activated || r.clicked_by[0];
}

// Fills each line with as many words as fit. Empty text gives no lines, and a run of spaces counts
// as one.
std::vector<std::string> wrap_text_lines(Context& ctx, const FontId& font, std::string_view text,
                                         float width) {
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const auto space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        if (word.empty()) continue;
        std::string tried = line.empty() ? std::string(word) : line + " " + std::string(word);
        // An empty line takes a word of any width, so an overlong word gets a line of its own and
        // is not split.
        if (!line.empty() && text_width(ctx, font, tried) > width) {
            lines.push_back(std::move(line));
            line = std::string(word);
        } else {
            line = std::move(tried);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

bool icon_label(Ui& ui, Painter& given, Rect rect, EmptyStateIcon kind, std::string_view title,
                std::string_view text, std::optional<std::string_view> action, std::string_view action_id) {
    Context& ctx = ui.ctx();
    Painter p = given.clipped(rect);
    const std::string title_text(i18n::translate(title));
    const FontId bold = ui_font_bold(), regular = ui_font();
    // Leaves 12 points on each side, but wraps at no less than 40 in a narrow rectangle.
    const auto lines =
        wrap_text_lines(ctx, regular, i18n::translate(text), std::max(rect.width() - 24, 40.0f));
    const int n = static_cast<int>(lines.size());
    const float extra = 16.0f * static_cast<float>(std::max(n - 1, 0));
    const float link = action ? 27.0f : 0.0f;
    // The large layout needs room for its content and 16 points above and below: one line of text
    // with a link needs 87 + 27 + 3 + 32 = 149.
    const bool large = rect.height() >= 87 + extra + link + 3 + 32;
    // first is the distance from the icon's top to the first text line: 40 + 26 + 21 = 87, or 24 +
    // 22 + 21 = 67. Change it together with size, gap and the 21 used below.
    const float size = large ? 40 : 24, gap = large ? 26 : 22, first = large ? 87 : 67,
                least = large ? 16 : 8;
    const Vec2 c = rect.centre();
    // Centred, but at least the margin away from the top, so content that is too tall is clipped
    // at the bottom.
    const float top = std::max(c.y - (first + extra + link + 3) / 2, rect.min.y + least);
    const auto icon = empty_state_icon(kind, static_cast<int>(size), theme::theme_colour(TRole::TextMuted));
    paint_image_source(ui, p, icon, {{c.x - size / 2, top}, {c.x + size / 2, top + size}});
    const float yt = top + size + gap;
    const Rgba8 text_colour = theme::theme_colour(TRole::Text), muted = theme::theme_colour(TRole::TextMuted);
    const auto title_block = layout_text(ctx, bold, title_text, text_colour);
    paint_text_block(ctx, p, std::round(c.x - title_block->rect.width() / 2), yt, title_block, text_colour);
    for (int i = 0; i < n; ++i) {
        const auto block = layout_text(ctx, regular, lines[static_cast<std::size_t>(i)], muted);
        paint_text_block(ctx, p, std::round(c.x - block->rect.width() / 2),
                         yt + 21 + 16.0f * static_cast<float>(i), block, muted);
    }
    if (!action) return false;
    const float w = text_width(ctx, regular, i18n::translate(*action));
    const auto axis = mirror_axis();
    // link_label mirrors x itself, so it is handed the mirrored position of the right edge, which
    // puts the link back under the centred text.
    const float x = axis ? *axis - (c.x + w / 2) : c.x - w / 2;
    // The last text line is at 21 + 16 * (n - 1), so this lands 27 below it, the height reserved
    // in link.
    return link_label(ui, p, x, yt + 32 + 16.0f * static_cast<float>(n), *action, action_id);
}

bool prepare_theme_icon(Ui& ui, std::string_view id, Rect rect, Rgba8 colour) {
    const float ppp = ui.ctx().ppp(ui.viewport());
    const auto icon = theme::theme_icon(id, ppp * rect.width(), colour, true);
    if (!icon) return false;
    const int w = static_cast<int>(std::lround(rect.width() * ppp)),
              h = static_cast<int>(std::lround(rect.height() * ppp));
    if (w > 0 && h > 0) (void)ui.ctx().images().get(icon->address, icon->bytes, w, h);
    return true;
}

bool paint_theme_icon(Ui& ui, Painter& p, std::string_view id, Rect rect, Rgba8 colour, float opacity) {
    const float ppp = ui.ctx().ppp(ui.viewport());
    const auto icon = theme::theme_icon(id, ppp * rect.width(), colour, true);
    if (!icon) return false;
    const int w = static_cast<int>(std::lround(rect.width() * ppp)),
              h = static_cast<int>(std::lround(rect.height() * ppp));
    // Still true, so the caller does not paint a fallback for an icon that the set has.
    if (w <= 0 || h <= 0) return true;
    const ImageLookup got = ui.ctx().images().get(icon->address, icon->bytes, w, h);
    // Opacity is applied through the tint, so the same texture serves faded and full icons.
    if (got.state == ImageState::Ready && got.texture)
        p.image(*got.texture, rect, {{0, 0}, {1, 1}}, icon->tint.scaled(opacity));
    return true;
}

}  // namespace kzo::ui
