/*
 * Draws and runs a window's caption in the style the theme selects. paint_window_frame is called
 * in every pass: it paints the background, handles dragging and the window menu, lays out the
 * buttons from the end edge inwards, then paints the icon and the title in the room left over.
 * Moving, sizing, restoring and the double click's maximizing are sent as window commands from
 * here, while Close and the button kinds go back to the caller in the result. The drag flag and
 * the open menu's position live in the context's memory between passes, under ids made from the
 * viewport.
 */
#include "ui/menu/caption.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "i18n/translate.hpp"
#include "platform/files/test_hooks.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/button_face.hpp"
#include "ui/kit/kit_image.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/theme/colour_maths.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui::menu {

namespace {

using TR = theme::Role;

Rgba8 col(TR r) {
    return theme::theme_colour(r);
}

// A role with zero alpha counts as not given by the theme; callers use this to fall back to
// another colour for the optional inactive roles.
bool set(TR r) {
    return col(r).a != 0;
}

// Read once and kept for the life of the process, so changing the hook later has no effect. When
// on, paint_window_frame draws the caption as active whatever the focus.
bool test_active() {
    static const bool on = platform::test_hook_set("KZO_TEST_ACTIVE");
    return on;
}

constexpr std::string_view kAppIcon = "bytes://kzo/app/kzo-32.png";

// Indexed by the numeric value of CaptionKind, so the order must follow that enum. The
// untranslated text is also part of each button's id, which therefore stays the same when the
// language changes.
constexpr std::string_view kTips[] = {"Close", "Maximize", "Minimize", "Hide to the notification area"};

// One button's state for the painters. paint_window_frame sets hot and pressed only for an enabled
// button, so the painters need not test enabled along with them.
struct ButtonLook {
    CaptionKind kind;
    bool enabled, hot, pressed, active, maximized;
    Rect slot;
    float mid_y;
};

// The first match decides. Inverted glyphs take the caption's own colour over the hover or press
// fill, for Close too; next come Close's own colours, and last the normal text colour, which needs
// both an enabled button and an active window.
Rgba8 flat_glyph(const CaptionMetrics& m, const ButtonLook& b) {
    const bool close = b.kind == CaptionKind::Close;
    if (m.inverted_glyph && (b.hot || b.pressed)) return col(TR::Caption);
    if (close && b.pressed) return col(TR::CaptionCloseText).scaled(0.7f);
    if (close && b.hot) return col(TR::CaptionCloseText);
    return col(b.enabled && b.active ? TR::CaptionText : TR::CaptionTextInactive);
}

// Returns the area the focus ring goes round: the circle's bounding box for round styles,
// otherwise the slot inset by 3. With a diameter of 24 the box runs 12 each way from the rounded
// centre.
Rect paint_flat_button(Painter& p, const CaptionMetrics& m, const ButtonLook& b, bool rtl) {
    const bool close = b.kind == CaptionKind::Close;
    // Stays empty for an idle button unless the style has round faces, so the caption shows
    // through. Pressed is tested before hot because a pressed button is usually hovered as well.
    std::optional<Rgba8> bg;
    if (b.pressed) {
        bg = close ? col(TR::CaptionClose).scaled(0.9f) : col(TR::CaptionPressed);
    } else if (b.hot) {
        bg = close ? col(TR::CaptionClose) : col(TR::CaptionHot);
    } else if (b.enabled && m.round_diameter) {
        bg = col(TR::CaptionButton);
    }
    const Vec2 c{std::round(b.slot.centre().x), std::round(b.mid_y)};
    Rect face = b.slot;
    if (m.round_diameter) {
        const float r = *m.round_diameter / 2;
        face = {{c.x - r, c.y - r}, {c.x + r, c.y + r}};
        if (bg) p.circle(c, r, *bg);
    } else {
        if (bg) fill_rect_snapped(p, b.slot, *bg);
        face = {{b.slot.min.x + 3, b.slot.min.y + 3}, {b.slot.max.x - 3, b.slot.max.y - 3}};
    }
    paint_caption_glyph(p, b.kind, c, flat_glyph(m, b), b.maximized, 1, 1, rtl);
    return face;
}

// A zero in m.face means "fill": the slot's width or the caption's height. A face of {0, 20} in a
// slot 46 wide is thus 46 by 20, at the caption's top edge when m.hang is set and centred on mid_y
// otherwise.
Rect gradient_face_rect(const CaptionMetrics& m, const ButtonLook& b, Rect caption, float ppp) {
    const float w = m.face.x == 0 ? b.slot.width() : m.face.x;
    const float h = m.face.y == 0 ? caption.height() : m.face.y;
    const float cx = b.slot.centre().x;
    const float top = m.hang ? caption.min.y : std::round(b.mid_y) - h / 2;
    // Moves a coordinate to the nearest physical pixel: at 1.5 pixels per point, 10.2 becomes
    // 15.3, rounds to 15 and returns as 10. Both edges are snapped separately, so the two lines
    // after the rectangle keep it at least one pixel wide and high.
    auto snap = [ppp](float v) { return std::round(v * ppp) / ppp; };
    Rect f{{snap(cx - w / 2), snap(top)}, {snap(cx + w / 2), snap(top + h)}};
    f.max.x = std::max(f.max.x, f.min.x + 1 / ppp);
    f.max.y = std::max(f.max.y, f.min.y + 1 / ppp);
    return f;
}

Rect paint_gradient_button(Painter& p, const CaptionMetrics& m, const ButtonLook& b, Rect caption, Rgba8 c,
                           bool rtl) {
    const Rect face = gradient_face_rect(m, b, caption, p.ppp());
    const bool close = b.kind == CaptionKind::Close;
    const bool aqua = m.gradient == CaptionGradient::Aqua;
    const Rgba8 gloss = col(TR::Gloss);
    // The order of these steps matters: base colour, replacement by the theme's inactive colour,
    // darkening or gloss, then fading into the caption. An idle Aqua Close button starts from the
    // ordinary button colour and takes the Close colour only when hot or pressed.
    Rgba8 f = close && !(aqua && !b.hot && !b.pressed) ? col(TR::CaptionClose) : col(TR::CaptionButton);
    const TR inactive_key = close ? TR::CaptionCloseInactive : TR::CaptionButtonInactive;
    // With an inactive colour of its own the button is not faded as well; without one, an inactive
    // window's button is mixed with the caption colour c below, as a disabled button is.
    const bool own_inactive = !b.active && b.enabled && set(inactive_key);
    if (own_inactive) f = col(inactive_key);
    if (b.pressed) f = theme::shift_lightness(f, -0.1f);
    if (!b.pressed && b.hot) f = theme::mix_colours(f, gloss, 0.3f);
    if (!b.enabled || (!b.active && !own_inactive)) f = theme::mix_colours(f, c, 0.55f);
    // These radii hold for Luna. The other branch sets them again: square top corners and 4 below
    // for Aero, half the height all round for Aqua, which makes a square face a circle.
    float top_r = 3, bottom_r = 3;
    std::array<GradientStop, 4> stops{};
    if (m.gradient == CaptionGradient::Luna) {
        stops = {GradientStop{0, theme::mix_colours(f, gloss, 0.4f)},
                 {0.3f, theme::mix_colours(f, gloss, 0.1f)},
                 {0.8f, f},
                 {1, theme::shift_lightness(f, -0.04f)}};
    } else {
        stops = button_gradient(aqua ? 2 : 1, f, gloss);
        top_r = aqua ? face.height() / 2 : 0;
        bottom_r = aqua ? face.height() / 2 : 4;
    }
    paint_gradient_rect(p, face, top_r, bottom_r, stops);
    // An inactive edge colour given by the theme goes before every style's own rule. Without it
    // Luna takes the gloss, Aero a darker caption colour and Aqua a darker face colour.
    const Rgba8 edge = !b.active && set(TR::CaptionEdgeInactive) ? col(TR::CaptionEdgeInactive)
                       : m.gradient == CaptionGradient::Luna     ? gloss
                       : m.gradient == CaptionGradient::Aero     ? Rgba8(theme::shift_lightness(c, -0.35f))
                                                                 : Rgba8(theme::shift_lightness(f, -0.2f));
    // Radii hold whole bytes, so the cast drops the fraction: for an Aqua face 15 high the fill
    // uses 7.5 and the outline 7.
    p.rect_stroke(face,
                  Radii{static_cast<std::uint8_t>(top_r), static_cast<std::uint8_t>(top_r),
                        static_cast<std::uint8_t>(bottom_r), static_cast<std::uint8_t>(bottom_r)},
                  {1, edge});
    // The inactive glyph colour applies only to an enabled button. A disabled one, or a theme
    // without that colour, gets the active glyph colour scaled by 0.7.
    const Rgba8 glyph = b.enabled && b.active ? col(TR::CaptionCloseText)
                        : b.enabled && !b.active && set(TR::CaptionGlyphInactive)
                            ? col(TR::CaptionGlyphInactive)
                            : col(TR::CaptionCloseText).scaled(0.7f);
    const Vec2 fc{std::round(face.centre().x), std::round(face.centre().y)};
    if (m.gradient == CaptionGradient::Luna) {
        paint_caption_glyph(p, b.kind, fc, glyph, b.maximized, 0.8f, 2, rtl);
    } else if (m.gradient == CaptionGradient::Aero) {
        // The dark copy one point down and right goes first, so that the real glyph covers it and
        // only a shadow shows.
        paint_caption_glyph(p, b.kind, fc + Vec2{1, 1}, Rgba8{0, 0, 0, 110}, b.maximized, 0.9f, 1.5f, rtl);
        paint_caption_glyph(p, b.kind, fc, glyph, b.maximized, 0.9f, 1.5f, rtl);
    } else if (b.hot || b.pressed) {
        paint_caption_glyph(p, b.kind, fc, col(TR::CaptionText), b.maximized, 0.55f, 1.4f, rtl);
    }
    return face;
}

// The hide-to-tray button has no round gradient face in the Aqua style. It is a flat glyph that is
// always drawn, over a 22 by 22 square filled only when hot or pressed; that square is returned
// for the focus ring.
Rect paint_aqua_tray(Painter& p, const ButtonLook& b, bool rtl) {
    const Vec2 c{std::round(b.slot.centre().x), std::round(b.mid_y)};
    const Rect sq{{c.x - 11, c.y - 11}, {c.x + 11, c.y + 11}};
    if (b.pressed || b.hot) p.rect(sq, Radii::all(4), col(b.pressed ? TR::CaptionPressed : TR::CaptionHot));
    paint_caption_glyph(p, b.kind, c, col(b.enabled && b.active ? TR::CaptionText : TR::CaptionTextInactive),
                        b.maximized, 1, 1, rtl);
    return sq;
}

}  // namespace

CaptionStyle caption_style() {
    // The index found is cast straight to CaptionStyle, so the names must stand in the order of
    // that enum. The theme's value is compared with the value each name maps to, and when none
    // matches the style is Metro.
    static constexpr std::string_view kNames[] = {"system", "metro", "adwaita", "breeze",
                                                  "luna",   "aero",  "aqua"};
    const std::uint8_t v = theme::theme_control(theme::Control::Caption);
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (theme::control_style_of(theme::Control::Caption, kNames[i]) == v)
            return static_cast<CaptionStyle>(i);
    }
    return CaptionStyle::Metro;
}

bool own_caption() {
    return caption_style() != CaptionStyle::System;
}

// System and Metro keep the defaults of CaptionMetrics, Metro with a centred title. The other
// styles are filled by position, so adding or moving a field in that struct means going through
// each of these lists.
CaptionMetrics caption_metrics(CaptionStyle s) {
    CaptionMetrics m;
    switch (s) {
        case CaptionStyle::System:
            break;
        case CaptionStyle::Metro:
            m.centred = true;
            break;
        case CaptionStyle::Adwaita:
            m = {30, 30, 4, {}, 24, false, true, true, false, false, CaptionGradient::None};
            break;
        case CaptionStyle::Breeze:
            m = {26, 26, 4, {}, 18, true, true, false, true, false, CaptionGradient::None};
            break;
        case CaptionStyle::Luna:
            m = {23, 23, 5, {21, 21}, {}, true, false, true, false, false, CaptionGradient::Luna};
            break;
        case CaptionStyle::Aero:
            m = {27, 46, 6, {0, 20}, {}, true, false, false, false, true, CaptionGradient::Aero};
            break;
        case CaptionStyle::Aqua:
            m = {23, 23, 8, {15, 15}, {}, false, true, false, false, false, CaptionGradient::Aqua};
            break;
    }
    return m;
}

// A theme without an inactive caption colour keeps the active one, so the window then differs only
// in its text, buttons and edges.
Rgba8 caption_background(bool active) {
    if (!active && set(TR::CaptionInactive)) return col(TR::CaptionInactive);
    return col(TR::Caption);
}

// Draws around the centre c, with u scaling the shape but not the stroke's width: the cross spans
// 10 points at u = 1 and 5.5 at u = 0.55. rtl changes only the tray arrow.
void paint_caption_glyph(Painter& p, CaptionKind kind, Vec2 c, Rgba8 colour, bool maximized, float u,
                         float stroke, bool rtl) {
    const Stroke s{stroke, colour};
    switch (kind) {
        case CaptionKind::Close: {
            const Vec2 a[] = {{c.x - 5 * u, c.y - 5 * u}, {c.x + 5 * u, c.y + 5 * u}};
            const Vec2 b[] = {{c.x + 5 * u, c.y - 5 * u}, {c.x - 5 * u, c.y + 5 * u}};
            p.polyline(a, s);
            p.polyline(b, s);
            break;
        }
        case CaptionKind::Maximize:
            if (!maximized) {
                p.rect_stroke({{c.x - 4.5f * u, c.y - 4.5f * u}, {c.x + 4.5f * u, c.y + 4.5f * u}},
                              Radii::all(1), s);
            } else {
                // The front square is moved by u to the left and down to make room for the one
                // behind it. At u = 1 the pair spans -5..5.5 across and -5.5..5 down, so it stays
                // nearly centred on c.
                const Vec2 o{c.x - u, c.y + u};
                p.rect_stroke({{o.x - 4 * u, o.y - 4 * u}, {o.x + 4 * u, o.y + 4 * u}}, Radii::all(1), s);
                // Only the part of the back square that sticks out is drawn, as an open line from
                // the front square's top edge round to its right edge, so no line crosses the
                // front one.
                const Vec2 back[] = {{o.x - 2 * u, o.y - 4 * u},
                                     {o.x - 2 * u, o.y - 6.5f * u},
                                     {o.x + 6.5f * u, o.y - 6.5f * u},
                                     {o.x + 6.5f * u, o.y + 2 * u},
                                     {o.x + 4 * u, o.y + 2 * u}};
                p.polyline(back, s);
            }
            break;
        case CaptionKind::Minimize:
        case CaptionKind::ToTray: {
            const float y = c.y + 0.5f * u;
            const Vec2 bar[] = {{c.x - 5 * u, y}, {c.x + 5 * u, y}};
            p.polyline(bar, s);
            if (kind == CaptionKind::ToTray) {
                // The arrow leaves the middle of the bar downwards, to the right in left-to-right
                // layout and to the left in right-to-left layout.
                const float d = rtl ? -1 : 1;
                const Vec2 from{c.x, y}, to{c.x + d * 4 * u, y + 4 * u};
                const Vec2 shaft[] = {from, to};
                const Vec2 head[] = {{to.x - d * 2.5f * u, to.y}, to, {to.x, to.y - 2.5f * u}};
                p.polyline(shaft, s);
                p.polyline(head, s);
            }
            break;
        }
    }
}

namespace {

std::vector<GradientStop> background_stops(CaptionGradient g, Rgba8 c, bool active) {
    const Rgba8 gloss = col(TR::Gloss);
    // Adds dl to the lightness and multiplies both colour axes by the same chroma factor in Oklab,
    // which leaves the hue alone. The lightness is held within 0..1, as a light theme colour plus
    // .204 could pass the top.
    auto lc = [&](float dl, float chroma) {
        auto [l, a, b] = theme::to_oklab(c);
        return Rgba8(theme::from_oklab(std::clamp(l + dl, 0.0f, 1.0f), a * chroma, b * chroma));
    };
    // Stays empty for a gradient without a branch below. paint_window_frame reads the first stop,
    // so it calls this only when the gradient is not None, and a new gradient needs its own
    // branch.
    std::vector<GradientStop> out;
    if (g == CaptionGradient::Luna && active) {
        // Rows of a bar 32 rows high, each placed at the row's middle: row 1 gives 3/64 and row 31
        // gives 63/64. The three arrays are read by the same index and must keep the same length
        // as the loop's 15. Where the shift is 0 and the factor 1 (rows 7 and 13) c is used as it
        // is, without a trip through Oklab.
        static constexpr int kRows[] = {1, 2, 3, 4, 5, 7, 13, 19, 23, 25, 27, 28, 29, 30, 31};
        static constexpr float kL[] = {.204f, .204f, .12f,  .031f, .014f, 0,      0,     .017f,
                                       .041f, .084f, .084f, .069f, .043f, -.015f, -.057f};
        static constexpr float kC[] = {1.11f, 1.24f, 1.23f, 1.04f, 1.02f, 1,     1,    1.04f,
                                       1.07f, 1.17f, 1.17f, 1.14f, 1.08f, 1.04f, 0.99f};
        for (std::size_t i = 0; i < 15; ++i)
            out.push_back({(2 * kRows[i] + 1) / 64.0f, kL[i] == 0 && kC[i] == 1 ? c : lc(kL[i], kC[i])});
    } else if (g == CaptionGradient::Luna) {
        const std::pair<float, float> k[] = {{0, .1f},  {.06f, .13f}, {.12f, .05f}, {.2f, 0},
                                             {.55f, 0}, {.88f, .05f}, {.94f, .02f}, {1, -.1f}};
        for (auto [at, d] : k) out.push_back({at, d == 0 ? c : Rgba8(theme::shift_lightness(c, d))});
    } else if (g == CaptionGradient::Aero) {
        // The two stops at .5 make a hard edge: the glossy upper half ends there and the plain
        // colour begins at once.
        out = {{0, theme::mix_colours(c, gloss, .45f)},
               {.5f, theme::mix_colours(c, gloss, .2f)},
               {.5f, c},
               {1, theme::mix_colours(c, gloss, .1f)}};
    } else if (g == CaptionGradient::Aqua) {
        out = {{0, theme::mix_colours(c, gloss, .6f)}, {1, c}};
    }
    return out;
}

FontId title_font(CaptionStyle style, const CaptionMetrics& m) {
    if (style == CaptionStyle::Luna)
        return {scaled_text_size(theme::theme_size(theme::Size::FontUiBold)), {Family::Named, "tahoma-bold"}};
    // Bold styles keep the menu font's size and change only the face, while Luna above has a size
    // of its own in the theme.
    if (m.bold) return {menu_font().size_pt, {Family::Named, "tahoma-bold"}};
    return menu_font();
}

// g is the width taken by the buttons and their margin, so the caller must have laid them all out
// before. The title gets what is left between the icon column and g, less 12 points.
void paint_title(Ui& ui, Rect r, std::string_view title, const CaptionMetrics& m, CaptionStyle style, float g,
                 bool active, Rgba8 c) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const bool rtl = ui_is_rtl();
    const float icon_col = m.icon ? 32 : 12;
    const FontId font = title_font(style, m);
    const std::string shown = fit_text(ctx, font, title, r.width() - icon_col - g - 12);
    const Rgba8 text = col(active ? TR::CaptionText : TR::CaptionTextInactive);
    auto block = layout_text(ctx, font, shown, text);
    const float w = block->rect.width(), h = block->rect.height();
    float x;
    if (m.centred) {
        // lo and hi are the outermost centres at which the title clears the icon column and the
        // buttons. In a bar 400 wide with an icon column of 32, g = 100 and a title 240 wide, they
        // are 152 and 180: the bar's middle, 200, is pulled back to 180 and the title runs from 60
        // to 300.
        float lo = r.min.x + icon_col + w / 2, hi = r.max.x - g - w / 2;
        if (rtl) {
            lo = r.min.x + g + w / 2;
            hi = r.max.x - icon_col - w / 2;
        }
        // In a very narrow window lo can exceed hi, and std::clamp needs its bounds in order,
        // hence the min and max.
        x = std::clamp(r.centre().x, std::min(lo, hi), std::max(lo, hi)) - w / 2;
    } else {
        x = rtl ? r.max.x - icon_col - w : r.min.x + icon_col;
    }
    // The block's top a point above the centred place; paint_text_block takes the first baseline.
    const float baseline =
        block->rows.empty() || block->rows.front().clusters.empty() ? 0 : block->rows.front().baseline;
    const float y = std::round(r.centre().y - h / 2) - 2 + baseline;
    // Placed for the layout's direction already, as the icon: a caller's mirror span must not turn it back.
    push_mirror_span(0, 0, false);
    // Luna's title has a darker copy one point right and down, painted first so that the title
    // lies over it.
    if (style == CaptionStyle::Luna)
        paint_text_block(ctx, p, x + 1, y + 1,
                         layout_text(ctx, font, shown, Rgba8(theme::shift_lightness(c, -.25f))),
                         Rgba8(theme::shift_lightness(c, -.25f)));
    const Rect painted = paint_text_block(ctx, p, x, y, block, text);
    (void)pop_mirror_span();
    const Response tr =
        ui.interact(painted, Id::of(ui.viewport(), std::string_view("caption-title")), Sense::hover_only());
    // The title's element exists only for its tooltip, so it is kept out of the accessibility
    // tree; the tooltip appears only when fit_text had to change the title.
    ctx.access().node(tr.id).hidden = true;
    hover_text_if(ctx, tr, shown != title, title);
}

// Dragging the bar outside the buttons hands the move to the window manager (by hand without one) once the
// pointer has moved a little, so that a double click still reaches us and maximizes; one on the icon is the
// caller's (it closes the window).
Response caption_drag(Ui& ui, Rect r, Rect icon) {
    Context& ctx = ui.ctx();
    const Id id = Id::of(ui.viewport(), std::string_view("caption-drag"));
    const Response d = ui.interact(r, id, Sense{true, true, true, false});
    const PointerState& ptr = ui.input().pointer();
    // Set once the move has been sent, so that one press starts one move; removed in any pass that
    // finds the primary button up, which makes the next press ready.
    const Id started = id.with("moving");
    if (!ptr.is_down(Button::Primary)) ctx.memory().remove(started);
    if (d.down_on && ptr.is_down(Button::Primary) && ptr.pos && ptr.press_origin &&
        !ctx.memory().contains(started)) {
        const Vec2 m = *ptr.pos - *ptr.press_origin;
        // The two distances are added: a shift of (2, 1) makes 3 and does not start a move yet,
        // (2, 2) makes 4 and does.
        if (std::abs(m.x) + std::abs(m.y) > 3) {
            ctx.memory().put(started, true);
            WindowCommand cmd;
            cmd.kind = WindowCommand::StartMove;
            ctx.command(ui.viewport(), cmd);
        }
    }
    // The icon is left out because a double click there means Close, which paint_window_frame
    // reports from the returned response.
    if (d.double_clicked && !(d.interact_pos && icon.contains(*d.interact_pos))) {
        const ViewportInfo* info = ctx.info(ui.viewport());
        const bool max = info != nullptr && info->maximized;
        WindowCommand cmd;
        cmd.kind = max ? WindowCommand::Restore : WindowCommand::Maximize;
        ctx.command(ui.viewport(), cmd);
        ctx.request_repaint();
    }
    return d;
}

// These numbers go into the menu entries and come back as the picked action.
enum WindowMenuAction : std::uint64_t { kRestore = 1, kMove, kSize, kMinimize, kMaximize, kClose };

void send(Ui& ui, WindowCommand::Kind kind, Vec2 value = {}) {
    WindowCommand cmd;
    cmd.kind = kind;
    cmd.value = value;
    ui.ctx().command(ui.viewport(), cmd);
}

// A right click on the bar or its icon opens the window menu a system-drawn caption has. Restore, Move and
// Size go to the window manager; Minimize, Maximize and Close are the caller's, as its buttons are.
std::optional<CaptionKind> window_menu(Ui& ui, const Response& bar, std::span<const CaptionButton> buttons) {
    Context& ctx = ui.ctx();
    const Id key = bar.id.with("window-menu");
    // The remembered point is also the menu's open state: while it is there the menu is shown in
    // each pass, and another right click on the bar moves it.
    if (bar.secondary_clicked() && bar.interact_pos) ctx.memory().put(key, *bar.interact_pos);
    const auto* at = ctx.memory().get<Vec2>(key);
    if (at == nullptr) return std::nullopt;
    const ViewportInfo* info = ctx.info(ui.viewport());
    const bool max = info != nullptr && info->maximized, min = info != nullptr && info->minimized;
    // The menu offers what the caption's buttons offer: a kind that is absent or disabled among
    // them counts as not available.
    const auto button = [&](CaptionKind kind) {
        return std::ranges::any_of(buttons,
                                   [kind](const CaptionButton& b) { return b.kind == kind && b.enabled; });
    };
    const bool sizing = button(CaptionKind::Maximize);
    // Without an enabled Minimize button the Minimize entry stands for hiding to the tray, and
    // picking it returns ToTray. It is greyed when neither button is enabled.
    const CaptionKind lower = button(CaptionKind::Minimize) ? CaptionKind::Minimize : CaptionKind::ToTray;
    const std::array<MenuEntry, 7> entries = {
        MenuEntry::item("&Restore", kRestore, max || min),
        MenuEntry::item("&Move", kMove, !max),
        MenuEntry::item("&Size", kSize, sizing && !max && !min),
        MenuEntry::item("Mi&nimize", kMinimize, button(lower) && !min),
        MenuEntry::item("Ma&ximize", kMaximize, sizing && !max),
        MenuEntry::separator(),
        MenuEntry::item("&Close", kClose),
    };
    const MenuOutcome out = popup_menu(ui, MenuMode::Context, "window-menu", *at, entries);
    // Any other state leaves the menu open for the next pass. Picked and Closed both forget the
    // position, and only Picked goes on to act.
    if (out.state != MenuOutcome::Picked && out.state != MenuOutcome::Closed) return std::nullopt;
    ctx.memory().remove(key);
    if (out.state != MenuOutcome::Picked) return std::nullopt;
    switch (out.action) {
        case kRestore:
            send(ui, WindowCommand::Restore);
            break;
        case kMove:
            send(ui, WindowCommand::StartMove);
            break;
        case kSize:
            send(ui, WindowCommand::StartResize, {1, 1});
            break;
        case kMinimize:
            return lower;
        case kMaximize:
            return CaptionKind::Maximize;
        case kClose:
            return CaptionKind::Close;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace

CaptionResult paint_window_frame(Ui& ui, Rect r, std::string_view title,
                                 std::span<const CaptionButton> buttons) {
    Context& ctx = ui.ctx();
    const ViewportInfo* info = ctx.info(ui.viewport());
    // Without viewport information the window is drawn as active and not maximized.
    const bool active = test_active() || info == nullptr || info->focused;
    const bool maximized = info != nullptr && info->maximized;
    const CaptionStyle style = caption_style();
    const CaptionMetrics m = caption_metrics(style);
    const Rgba8 c = caption_background(active);
    const bool rtl = ui_is_rtl();
    Painter p = ui.painter();
    CaptionResult out;
    out.colour = c;
    if (m.gradient == CaptionGradient::None) {
        p.rect_crisp(r, c);
    } else {
        const auto stops = background_stops(m.gradient, c, active);
        paint_gradient_rect(p, r, 0, 0, stops);
        // With a gradient the caller receives its first stop in place of the plain caption colour.
        out.colour = stops.front().colour;
    }
    // In styles without an icon this is an empty rectangle at the bar's corner.
    out.icon = Rect{r.min, r.min};
    if (m.icon) out.icon = rtl ? Rect{{r.max.x - 32, r.min.y}, r.max} : Rect{r.min, {r.min.x + 32, r.max.y}};
    const Response bar = caption_drag(ui, r, out.icon);
    // As on a system-drawn caption, a double click on the icon closes the window.
    if (bar.double_clicked && bar.interact_pos && out.icon.contains(*bar.interact_pos))
        out.clicked = CaptionKind::Close;
    // Later sources replace earlier ones in the same pass: a double click on the icon, then the
    // menu's choice, then a clicked button below.
    if (const auto chosen = window_menu(ui, bar, buttons)) out.clicked = chosen;
    // edge walks inwards from the end of the bar, so the first button in the span is the
    // outermost. g adds up the same widths for paint_title: a margin of 5 and three slots of 23
    // give 74.
    float edge = rtl ? r.min.x + m.margin : r.max.x - m.margin, g = m.margin;
    for (const CaptionButton& b : buttons) {
        const float w = b.kind == CaptionKind::Close ? m.close_width : m.button_width;
        const Rect slot =
            rtl ? Rect{{edge, r.min.y}, {edge + w, r.max.y}} : Rect{{edge - w, r.min.y}, {edge, r.max.y}};
        edge = rtl ? edge + w : edge - w;
        g += w;
        const auto tip = kTips[static_cast<std::size_t>(b.kind)];
        // A disabled button still senses hovering, which its tooltip needs, but not clicks.
        const Response resp =
            ui.interact(slot, Id::of(ui.viewport(), std::string_view("caption-button"), tip),
                        b.enabled ? Sense::button() : Sense::hover_only());
        const ButtonLook look{
            b.kind, b.enabled,   b.enabled && resp.hovered, b.enabled && resp.down_on, active, maximized,
            slot,   r.centre().y};
        AccessNode& n = ctx.access().node(resp.id);
        // Only the tray button is announced to screen readers and has a tooltip; the nodes of the
        // other buttons are hidden.
        if (b.kind == CaptionKind::ToTray) {
            n.role = Role::Button;
            n.label = i18n::translate(tip);
            n.enabled = b.enabled;
            n.bounds = resp.rect;
            hover_text_if(ctx, resp, true, i18n::translate(tip));
        } else {
            n.hidden = true;
        }
        // The Aqua tray button is tested first, as its style has a gradient and would otherwise
        // get a round face. Each painter returns the face it drew, and the focus ring follows that
        // face instead of the slot.
        const Rect face = m.gradient == CaptionGradient::Aqua && b.kind == CaptionKind::ToTray
                              ? paint_aqua_tray(p, look, rtl)
                          : m.gradient == CaptionGradient::None
                              ? paint_flat_button(p, m, look, rtl)
                              : paint_gradient_button(p, m, look, r, c, rtl);
        focus_ring_if_focused(ui, resp, face);
        if (b.enabled && resp.clicked()) out.clicked = b.kind;
        // The whole slot is reported, not the painted face, in the order of the buttons given.
        out.buttons.push_back(slot);
    }
    if (m.icon) {
        const Vec2 ic{std::round(rtl ? r.max.x - 16 : r.min.x + 16), std::round(r.centre().y)};
        const Rect icon{{ic.x - 8, ic.y - 8}, {ic.x + 8, ic.y + 8}};
        // The image is asked for at its size in physical pixels: 16 points at 1.5 pixels per point
        // are 24.
        const int px = static_cast<int>(std::lround(16 * p.ppp()));
        const ImageBytes bytes = named_picture_bytes(kAppIcon);
        // Placed for the layout's direction already: a caller's mirror span must not turn it back.
        push_mirror_span(0, 0, false);
        if (ctx.images().get(kAppIcon, bytes, px, px).state != ImageState::Failed)
            paint_image(ui, icon, kAppIcon, bytes);
        (void)pop_mirror_span();
    }
    // Comes after the loop because g is complete only once every button has been placed.
    paint_title(ui, r, title, m, style, g, active, c);
    return out;
}

}  // namespace kzo::ui::menu
