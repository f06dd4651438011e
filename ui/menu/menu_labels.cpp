/*
 * Supplies the texts, fonts, widths and screen areas the menus are built from. Captions are
 * translated and may lose their shortcut hint, then are measured in the menu font unless another
 * is given. The interned texts are the only state kept here, shared by the whole process behind a
 * lock.
 */
#include "ui/menu/menu_labels.hpp"
#include "platform/files/test_hooks.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>

#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui::menu {

std::string_view tr_ctx(std::string_view context, std::string_view text) {
    return i18n::translate_with_context(i18n::language_index(), context, text);
}

std::string tr_key(std::string_view key) {
    return std::string(tr_ctx("key", key));
}

// In 'Rename (F2)' the last " (" is at 6, so the inner part is 2 characters from 8, "F2". It must
// be 1 to 12 bytes without a space, and hold "-" or "+" or begin with "F"; otherwise the caption
// comes back whole, trailing blanks included.
std::string strip_shortcut_hint(std::string_view caption) {
    std::string_view c = caption;
    while (!c.empty() && (c.back() == ' ' || c.back() == '\t' || c.back() == '\n' || c.back() == '\r'))
        c.remove_suffix(1);
    const auto open = c.rfind(" (");
    if (open == std::string_view::npos || c.empty() || c.back() != ')') return std::string(caption);
    const std::string_view inner = c.substr(open + 2, c.size() - open - 3);
    if (inner.empty() || inner.size() > 12 || inner.find(' ') != std::string_view::npos)
        return std::string(caption);
    const bool joined =
        inner.find('-') != std::string_view::npos || inner.find('+') != std::string_view::npos;
    if (!joined && inner.front() != 'F') return std::string(caption);
    return std::string(c.substr(0, open));
}

FontId menu_font() {
    const float size = scaled_text_size(theme::theme_size(theme::Size::FontUi));
    const auto tahoma = theme::control_style_of(theme::Control::UiFont, "tahoma");
    if (tahoma && theme::theme_control(theme::Control::UiFont) == *tahoma)
        return {size, {Family::Named, "tahoma"}};
    return {size, {Family::Proportional, {}}};
}

FontId font_caption_font() {
    return {menu_font().size_pt, {Family::Named, "system-ui"}};
}

float menu_label_width(Context& ctx, std::string_view caption, std::optional<FontId> font) {
    return std::ceil(text_width(ctx, font.value_or(menu_font()), caption));
}

namespace {

bool offscreen() {
    return platform::offscreen_test_mode();
}

// Squared distance, zero inside the rectangle; it is only compared, so no root is needed.
float distance_to(const Rect& r, Vec2 p) {
    const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
    const float dy = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
    return dx * dx + dy * dy;
}

}  // namespace

std::optional<Rect> monitor_work_area_at(Context& ctx, Vec2 at) {
    if (offscreen()) return std::nullopt;
    const auto monitors = ctx.platform().monitors();
    if (monitors.empty()) return std::nullopt;
    // Monitors are in pixels, menus in points: at 1.5 pixels per point, 100 becomes 150, and the
    // result is divided back.
    const float ppp = ctx.zoom() * ctx.platform().default_native_ppp();
    const Vec2 px{std::isnan(at.x) ? 0 : at.x * ppp, std::isnan(at.y) ? 0 : at.y * ppp};
    const Monitor* best = &monitors.front();
    for (const auto& m : monitors) {
        // On a tie the earlier monitor stays.
        if (distance_to(m.area, px) < distance_to(best->area, px)) best = &m;
    }
    const Rect w = best->work_area;
    return Rect{{w.min.x / ppp, w.min.y / ppp}, {w.max.x / ppp, w.max.y / ppp}};
}

std::string_view intern_str(std::string_view text) {
    // Process-wide: menus keep views of these texts for the run.
    static std::mutex mutex;
    // A set does not move its strings when it grows and nothing is erased, so views handed out
    // earlier stay valid.
    static std::set<std::string, std::less<>> texts;
    std::lock_guard lock(mutex);
    auto it = texts.find(text);
    if (it == texts.end()) it = texts.emplace(text).first;
    return *it;
}

}  // namespace kzo::ui::menu
