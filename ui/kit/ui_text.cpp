/*
 * Turns the theme's sizes, the user's percentage and the interface language into fonts, and
 * measures, shortens and paints text with them. Each size passes through scaled_text_size, on two
 * routes: ui_font gives widgets the dialog font moved by the theme's difference from the classic
 * look, while theme_text_styles gives the context the theme's sizes themselves. The percentage is
 * shared by the process, but the style ui_font() falls back on belongs to the thread. A caption is
 * typically fitted with fit_text, laid out with layout_text and handed to paint_text_block, which
 * also reports it to the fit audit when that is on.
 */
#include "ui/kit/ui_text.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "i18n/active_language.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

// Process-wide: the user's text size, one for every window.
std::atomic<std::uint16_t> g_percent{100};

// Whole codes are compared, so a bare "zh" would not count and would get no minimum size.
bool cjk_language() {
    const std::string_view code = i18n::active_language_code();
    return code == "ja" || code == "ko" || code == "zh-hans" || code == "zh-hant";
}

}  // namespace

// Relaxed order is enough because the number stands alone: no other data is published through it,
// and a reader sees either the old or the new value.
std::uint16_t text_size_percent() {
    return g_percent.load(std::memory_order_relaxed);
}

// Stores what it is given without clamping; keeping to the range is up to the caller. Fonts pick
// the value up the next time they are asked for.
void set_text_size_percent(std::uint16_t percent) {
    g_percent.store(percent, std::memory_order_relaxed);
}

float scaled_text_size(float size) {
    float scaled = size * static_cast<float>(text_size_percent()) / 100.0f;
    const float cjk = theme::theme_size(theme::Size::FontCjk);
    // A theme size of NaN means there is no minimum. The floor applies after scaling: 9 at 125 %
    // is 11.25, raised to 12 when that is the minimum, while 13.5 at 150 % stays.
    if (cjk_language() && !std::isnan(cjk)) scaled = std::max(scaled, cjk);
    return scaled;
}

namespace {

// Per thread: the style of the drawing pass running on this thread, set by TextStyleScope.
thread_local TextStyle t_style = TextStyle::Body;

// The theme's size of a style, less the classic look's.
float style_shift(theme::Size size) {
    // In unscaled points, and zero for a classic size. A body of 20 against a classic 12 gives +8,
    // a body of 10 gives -2.
    return theme::theme_size(size) - theme::classic_theme().sizes[size];
}

}  // namespace

// The shift is added before scaling, so the percentage acts on the sum: dialog 11, body 10 against
// 12, at 150 % gives (11 - 2) x 1.5 = 13.5. Scaling the parts separately would apply the CJK
// minimum to the wrong number.
FontId ui_font(TextStyle style) {
    using S = theme::Size;
    const float dialog = theme::theme_size(S::FontDialog);
    switch (style) {
        case TextStyle::Small:
            return {scaled_text_size(dialog + style_shift(S::FontSmall)), {Family::Named, "tahoma"}};
        case TextStyle::Heading:
            return {scaled_text_size(theme::theme_size(S::FontDialogBold) + style_shift(S::FontHeading)),
                    {Family::Named, "tahoma-bold"}};
        case TextStyle::Monospace:
            return {scaled_text_size(dialog + style_shift(S::FontBody)), {Family::Monospace, {}}};
        // Body and button share the return after the switch. Listing them without a default lets
        // the compiler warn when a new style is not handled.
        case TextStyle::Body:
        case TextStyle::Button:
            break;
    }
    return {scaled_text_size(dialog + style_shift(S::FontBody)), {Family::Named, "tahoma"}};
}

FontId ui_font() {
    return ui_font(t_style);
}

// Installs the new style and keeps the old one in a single step.
TextStyleScope::TextStyleScope(TextStyle style) : before_(std::exchange(t_style, style)) {}

// Restores what the constructor found, so scopes must end in reverse order and on the thread that
// made them, as t_style is per thread.
TextStyleScope::~TextStyleScope() {
    t_style = before_;
}

// Takes the theme's sizes as they are, without the shift from the dialog font. In the classic look
// the toolkit's body is therefore 12 points while ui_font gives 11.
TextStyles theme_text_styles() {
    const float small = scaled_text_size(theme::theme_size(theme::Size::FontSmall)),
                body = scaled_text_size(theme::theme_size(theme::Size::FontBody)),
                heading = scaled_text_size(theme::theme_size(theme::Size::FontHeading));
    const Family proportional{Family::Proportional, {}}, monospace{Family::Monospace, {}};
    TextStyles t;
    t[TextStyle::Small] = {small, proportional};
    t[TextStyle::Body] = {body, proportional};
    t[TextStyle::Button] = {body, proportional};
    t[TextStyle::Monospace] = {body, monospace};
    t[TextStyle::Heading] = {heading, proportional};
    return t;
}

void apply_text_styles(Context& ctx) {
    const TextStyles wanted = theme_text_styles();
    // Can be called in every pass: the table is rebuilt and compared, but the context is touched
    // only after the theme, percentage or language has changed a size.
    if (ctx.text_styles() != wanted) ctx.set_text_styles(wanted);
}

float text_width(Context& ctx, const FontId& font, std::string_view text) {
    return ctx.fonts().line(text, font, theme::theme_colour(theme::Role::Text))->rect.width();
}

namespace {

// Where a left-to-right line of one row can tell the width of a shortened text from the full text's
// clusters: the start of each cluster (byte offset -> pt from the line's left). Empty when it cannot
// (right-to-left or mixed text, several rows).
std::vector<std::pair<std::size_t, float>> cluster_starts(const TextBlock& block) {
    std::vector<std::pair<std::size_t, float>> out;
    // The offsets are usable only if one row reads from left to right in byte order; otherwise the
    // width of a prefix is not the position of the cluster after it.
    if (block.paragraph != Dir::Ltr || block.rows.size() != 1) return out;
    const auto& clusters = block.rows.front().clusters;
    if (clusters.empty()) return out;
    out.reserve(clusters.size() + 1);
    const float left = clusters.front().x;
    std::size_t next = 0;
    for (const Cluster& c : clusters) {
        // Any right-to-left cluster, raised level or gap in the bytes discards what was gathered
        // so far, and fit_text then shapes every candidate it tries.
        if (c.rtl || c.level != 0 || c.byte_begin != next) return {};
        out.emplace_back(c.byte_begin, c.x - left);
        next = c.byte_end;
    }
    return out;
}

}  // namespace

// A binary search over the number of characters kept. The full text is laid out once, both to
// return early when it fits and to estimate prefix widths from.
std::string fit_text(Context& ctx, const FontId& font, std::string_view text, float room) {
    const auto full = ctx.fonts().line(text, font, theme::theme_colour(theme::Role::Text));
    if (full->rect.width() <= room) return std::string(text);
    // Byte offsets of the character boundaries; bounds[k] ends the first k characters.
    std::vector<std::size_t> bounds{0};
    for (std::size_t pos = 0; pos < text.size();) {
        pos += platform::next_code_point(text, pos).length;
        bounds.push_back(pos);
    }
    auto candidate = [&](std::size_t k) {
        return std::string(text.substr(0, bounds[k])) + std::string(kEllipsis);
    };
    // A shortened text's width is its kept clusters' and the ellipsis' within a kerning pair or a split
    // ligature; a candidate that far from the room either way fits or not without being shaped. Every
    // other candidate is shaped, so the search takes the same steps as when all are.
    const auto starts = cluster_starts(*full);
    // Not measured when there are no cluster starts, since no estimate will be made.
    const float ellipsis = starts.empty() ? 0.0f : text_width(ctx, font, kEllipsis);
    // How far an estimate may be off. With a 9-point font and a room of 100, an estimate under 91
    // fits, one over 109 does not, and anything between is shaped.
    const float margin = std::max(font.size_pt, 4.0f);
    auto fits = [&](std::size_t k) {
        const auto at =
            std::lower_bound(starts.begin(), starts.end(), std::pair<std::size_t, float>{bounds[k], -1e30f});
        // No entry matches when the boundary falls inside a cluster, such as a ligature, or at the
        // end of the text; those candidates are shaped.
        if (at != starts.end() && at->first == bounds[k]) {
            const float estimate = at->second + ellipsis;
            if (estimate + margin < room) return true;
            if (estimate - margin > room) return false;
        }
        return text_width(ctx, font, candidate(k)) <= room;
    };
    std::size_t lo = 0, hi = bounds.size() - 1;
    while (lo < hi) {
        // Rounds up so that the range shrinks each time. With lo = 3 and hi = 4, rounding down
        // would test 3 again and, if it fits, never end.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(mid)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    // lo = 0 is never tested, so the bare ellipsis comes back even when it is wider than the room.
    return candidate(lo);
}

std::shared_ptr<const TextBlock> layout_text(Context& ctx, const FontId& font, std::string_view text,
                                             Rgba8 colour) {
    return ctx.fonts().line(text, font, colour, ui_is_rtl() ? Dir::Rtl : Dir::Ltr);
}

Rect paint_text_block(Context& ctx, Painter& p, float x, float y, std::shared_ptr<const TextBlock> block,
                      Rgba8 colour) {
    // Row baselines are block-relative already.
    float b = 0;
    // An empty block has no baseline to align; b stays 0 and a rectangle is still returned.
    if (!block->rows.empty() && !block->rows.front().clusters.empty()) b = block->rows.front().baseline;
    const float left = std::round(x);
    // With y = 10 and a baseline of 9.3 the top is round(1.7) = 2. Rounding the top and not the
    // baseline keeps the block itself on whole points.
    const float top = std::round(y + 1 - b);
    const Rect covered = Rect::from_size({left, top}, block->rect.size());
    // Must come before the painting below, which moves the block away.
    if (theme::FitAudit* audit = theme::fit_audit()) {
        const ViewportId vp = ctx.current_viewport();
        audit_painted_text(*audit, {i18n::active_language_code(), vp.v, ctx.viewport_pass(vp),
                                    static_cast<std::uint64_t>(p.band()), covered, p.clip(), block->text});
    }
    if (!block->text.empty()) p.text({left, top}, std::move(block), colour);
    return covered;
}

namespace {

std::string whole(float v) {
    // Whole points keep tiny shifts between frames from turning one fault into many different log
    // lines.
    return std::to_string(static_cast<long long>(std::round(v)));
}

float overlap(float a0, float a1, float b0, float b1) {
    // Negative when the spans are apart, so callers can compare it with a threshold directly.
    return std::min(a1, b1) - std::max(a0, b0);
}

}  // namespace

void audit_painted_text(theme::FitAudit& audit, const PaintedText& t) {
    std::string shown;
    for (char c : t.text) shown += c == '\n' ? std::string(" / ") : std::string(1, c);
    const std::string lang(t.language);
    // Held until the function returns, as the log and the lists of texts are used together below.
    auto guard = audit.lock();
    if (t.rect.min.x < t.clip.min.x - 1 || t.rect.max.x > t.clip.max.x + 1) {
        guard.write_once(lang + "\t" + whole(t.rect.min.x) + ".." + whole(t.rect.max.x) + " in " +
                         whole(t.clip.min.x) + ".." + whole(t.clip.max.x) + "\t" + shown);
    }
    const Rect visible = t.rect.intersect(t.clip);
    // A text clipped away entirely cannot visibly overlap another, so it is not recorded; its
    // overflow may have been logged above. Written with a negation so that a NaN size also stops
    // here.
    if (!(visible.width() > 0) || !(visible.height() > 0)) return;
    auto& texts = guard.texts(t.window, t.frame);
    // Compares with the texts painted earlier in this window and frame; since the new text joins
    // the list afterwards, each pair is looked at once. Equal texts are skipped, which lets a
    // caption be painted twice.
    for (const auto& e : texts) {
        if (e.layer != t.layer || e.order != 0 || e.text == shown) continue;
        const float across = overlap(e.visible.min.x, e.visible.max.x, visible.min.x, visible.max.x);
        const float down = overlap(e.visible.min.y, e.visible.max.y, visible.min.y, visible.max.y);
        // Slight contact is tolerated: the overlap must exceed 2 points across and half the lower
        // text's height down. For heights of 12 and 10, that is more than 5 points.
        if (across > 2 && down > std::min(e.visible.height(), visible.height()) / 2) {
            guard.write_once(lang + "\toverlap\t" + e.text + " | " + shown);
        }
    }
    texts.push_back({t.layer, 0, visible, shown});
}

}  // namespace kzo::ui
