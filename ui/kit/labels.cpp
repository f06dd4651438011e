#include "ui/kit/labels.hpp"

#include <algorithm>
#include <variant>

#include "i18n/active_language.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/line_layout.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/colour_maths.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

std::string one_line(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    return out;
}

// A one-pixel line from x0 to x1 inclusive at row y, mirrored under right-to-left layout.
void hline(Painter& p, float x0, float x1, float y, Rgba8 c) {
    Rect r{{x0, y}, {x1 + 1, y + 1}};
    fill_rect_snapped(p, mirror(r), c);
}

void vline(Painter& p, float x, float top, float bottom, Rgba8 c) {
    fill_rect_snapped(p, mirror(Rect{{x, top}, {x + 1, bottom + 1}}), c);
}

bool copy_asked(FrameInput& in) {
    const auto taken = in.take_if([](const Event& e) {
        if (std::holds_alternative<Event::Copy>(e.what)) return true;
        const auto* k = std::get_if<Event::KeyE>(&e.what);
        return k != nullptr && k->pressed && k->key == Key::C && k->mods.ctrl && !k->mods.alt;
    });
    return !taken.empty();
}

}  // namespace

void remember_caption(Ui& ui, std::string_view text, Rect rect) {
    const std::string_view trimmed = platform::trim_ascii_whitespace(text);
    if (trimmed.empty() || platform::code_point_count(trimmed) > 140) return;
    Context& ctx = ui.ctx();
    ctx.memory().put_of(ui.viewport(), ui.viewport().with("last-caption"),
                        CaptionRecord{std::string(trimmed), rect, ctx.pass().number});
}

Rect caption_at(Ui& ui, float x, float y, std::string_view text, Rgba8 colour) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const auto block = layout_text(ctx, ui_font(), text, colour);
    const float left = mirror_axis() ? mirror_x(x) - block->rect.width() : x;
    const Rect painted = paint_text_block(ctx, p, left, y, block, colour);
    remember_caption(ui, text, painted);
    return painted;
}

FittedLabel short_label(Ui& ui, float x, float y, std::string_view text, Rgba8 colour, float right) {
    const std::string line = one_line(text);
    const std::string fitted = fit_text(ui.ctx(), ui_font(), line, std::max(right - x, 0.0f));
    return {caption_at(ui, x, y, fitted, colour), fitted != line};
}

Rect show_fitted_label(Ui& ui, float x, float y, std::string_view text, Rgba8 colour, float right,
                       std::string_view hover_key) {
    const FittedLabel l = short_label(ui, x, y, text, colour, right);
    if (l.cut) full_text_hover(ui, l.rect, hover_key, text);
    return l.rect;
}

Rect label_with_hover(Ui& ui, float x, float y, std::string_view text, Rgba8 colour, float right,
                      std::string_view key) {
    return show_fitted_label(ui, x, y, text, colour, right, key);
}

FittedLabel paint_fitted_text(Ui& ui, float x, float y, std::string_view text, Rgba8 colour,
                              float left_limit) {
    Context& ctx = ui.ctx();
    const float room = (x + 1) - left_limit;
    FittedLabel out;
    std::string kept(text);
    if (text_width(ctx, ui_font(), text) > room) {
        kept = fit_text(ctx, ui_font(), text, std::max(room, 0.0f));
        out.cut = true;
    }
    out.rect = caption_at(ui, x + 1 - text_width(ctx, ui_font(), kept), y, kept, colour);
    return out;
}

Response full_text_hover(Ui& ui, Rect r, std::string_view key, std::string_view hover) {
    Response tip = ui.interact(r, Id::of(ui.viewport(), "full-text", key), Sense::hover_only());
    tip.hover_text(hover);
    return tip;
}

void text_hover(Ui& ui, Rect r, std::string_view key_a, std::string_view key_b, std::uint64_t key_n,
                std::string_view hover) {
    ui.interact(r, Id::of(ui.viewport(), "text-hover", key_a, key_b, key_n), Sense::hover_only())
        .hover_text(hover);
}

std::size_t wrapped_text(Ui& ui, float x, float y, std::string_view text, Rgba8 colour, float right,
                         float line_height) {
    const std::string source =
        i18n::active_language_code() == "en" ? std::string(text) : reflow_paragraphs(text);
    const auto rows = layout_lines(ui.ctx(), source, ui_font(), std::max(right - x, 1.0f));
    for (std::size_t i = 0; i < rows.size(); ++i)
        caption_at(ui, x, y + static_cast<float>(i) * line_height, rows[i], colour);
    return rows.size();
}

void copyable_text(Context& ctx, const Response& r, std::string_view text) {
    FrameInput& in = ctx.input();
    if (r.has_focus && copy_asked(in)) ctx.copy_text(std::string(text));
    const Id menu = r.id.with("copy-menu");
    if (r.secondary_clicked() && r.interact_pos) ctx.memory().put(menu, *r.interact_pos);
    if (r.has_focus && in.consume_key(Modifiers{.shift = true}, Key::F10) > 0)
        ctx.memory().put(menu, Vec2{r.rect.min.x, r.rect.max.y});
}

std::optional<Vec2> copy_menu_position(Context& ctx, Id widget) {
    const auto* v = ctx.memory().get<Vec2>(widget.with("copy-menu"));
    return v ? std::optional<Vec2>(*v) : std::nullopt;
}

void etched_separator(Painter& p, float x, float y, float width) {
    if (const auto axis = mirror_axis()) x = *axis - (x + width);
    fill_rect_snapped(p, {{x, y}, {x + width - 1, y + 1}}, theme::theme_colour(TR::EtchShadow));
    fill_rect_snapped(p, {{x + width - 1, y}, {x + width, y + 1}}, theme::theme_colour(TR::EtchLight));
    fill_rect_snapped(p, {{x, y + 1}, {x + width, y + 2}}, theme::theme_colour(TR::EtchLight));
}

void paint_header_edge(Painter& p, float x_from, float x_to, float y, bool hot) {
    if (theme::theme_control(theme::Control::Header) != 1) return;  // "flat"
    const Rgba8 header = theme::theme_colour(TR::Header), glow = theme::theme_colour(TR::ButtonGlow);
    Rgba8 rows[3];
    if (hot && glow.a != 0) {
        rows[0] = theme::mix_colours(header, glow, 0.55f);
        rows[1] = glow;
        rows[2] = theme::shift_lightness(glow, -0.06f);
    } else {
        const Rgba8 line = theme::theme_colour(TR::HeaderLine);
        rows[0] = theme::mix_colours(header, line, 0.5f);
        rows[1] = line;
        rows[2] = theme::theme_colour(TR::HeaderSep);
    }
    for (int i = 0; i < 3; ++i) hline(p, x_from, x_to, y - 2 + static_cast<float>(i), rows[i]);
}

void paint_column_divider(Painter& p, float x, float top, float bottom, Rgba8 colour) {
    if (theme::theme_control(theme::Control::Header) != 1) {
        vline(p, x, top, bottom, colour);
        return;
    }
    vline(p, x, top + 3, bottom - 4, colour);
    vline(p, x + 1, top + 3, bottom - 4, theme::theme_colour(TR::Gloss));
}

void focus_ring_if_focused(Ui& ui, const Response& r, Rect rect) {
    if (!r.has_focus) return;
    Painter p = ui.painter();
    paint_focus_ring(ui.ctx(), p, rect, theme::theme_size(theme::Size::Radius));
}

}  // namespace kzo::ui
