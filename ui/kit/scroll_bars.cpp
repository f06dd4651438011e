/*
 * Runs and paints scroll bars, and turns wheel events into lines. draw_scroll_bars handles the
 * pointer first, then clamps the offset, and only then places and paints the thumb, so a frame
 * shows the offset it has just produced. All positions are whole cells along and across the bar,
 * which Axes maps to the screen for vertical, horizontal and mirrored bars alike. What must
 * outlast a frame, the grab point of a drag and the time of the next repeat, lives in the
 * context's memory under ids derived from the widget's.
 */
#include "ui/kit/scroll_bars.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/theme/colour_maths.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

// Process-wide: the desktop's wheel setting, one for every window.
std::atomic<std::uint32_t> g_wheel_lines{3};

// Rows run from either end of the overlay thumb inwards, columns across it; intensity() turns an
// entry into a colour.
constexpr std::uint8_t kCap[4][6] = {{23, 86, 141, 141, 94, 23},
                                     {94, 149, 149, 149, 149, 85},
                                     {141, 149, 149, 149, 149, 141},
                                     {149, 149, 149, 149, 149, 149}};
constexpr std::uint8_t kArrow[6][8] = {
    {23, 23, 47, 134, 134, 47, 23, 23},       {23, 27, 129, 149, 149, 129, 27, 23},
    {23, 92, 149, 149, 149, 149, 92, 23},     {54, 149, 149, 149, 149, 149, 149, 54},
    {133, 149, 149, 149, 149, 149, 149, 133}, {127, 149, 149, 149, 149, 149, 149, 128}};
// Row i holds the cells of one chevron row as offsets from the middle cell, 8. Only the first
// kChevronCount[i] entries are drawn; the others are filler.
constexpr int kChevronOffsets[5][4] = {
    {0, 0, 0, 0}, {-1, 0, 1, 1}, {-2, -1, 1, 2}, {-3, -2, 2, 3}, {-4, -3, 3, 4}};
constexpr int kChevronCount[5] = {1, 3, 4, 4, 4};

enum Part : int { StartArrow = 0, EndArrow = 1, Thumb = 2, Track = 3 };

// Scales all four channels, alpha included, so that 23 gives full transparency, 149 the colour
// itself and 86 half of it: a channel of 200 becomes 100.
Rgba8 intensity(Rgba8 c, int v) {
    const float t = std::clamp((static_cast<float>(v) - 23) / 126.0f, 0.0f, 1.0f);
    auto ch = [t](std::uint8_t x) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<float>(x) * t + 0.5f, 0.0f, 255.0f));
    };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Along and across the bar; a horizontal bar runs from the right under mirroring.
struct Axes {
    Rect rect;
    bool vertical;
    bool from_right;

    float along(Vec2 p) const {
        if (vertical) return p.y - rect.min.y;
        return from_right ? rect.max.x - p.x : p.x - rect.min.x;
    }
    float length() const { return vertical ? rect.height() : rect.width(); }
    // Cells a..b along and c..d across, inclusive.
    Rect span(float a, float b, float c, float d) const {
        // The + 1 makes the last cell count: cells 0 to 16 cover 17 points. From the right, cell 0
        // is the point that ends at rect.max.x.
        if (vertical) return {{rect.min.x + c, rect.min.y + a}, {rect.min.x + d + 1, rect.min.y + b + 1}};
        if (from_right) return {{rect.max.x - b - 1, rect.min.y + c}, {rect.max.x - a, rect.min.y + d + 1}};
        return {{rect.min.x + a, rect.min.y + c}, {rect.min.x + b + 1, rect.min.y + d + 1}};
    }
};

// All in points along the bar: its length, the space between the two 17-point buttons, the thumb's
// length, and the largest offset the content allows.
struct Geometry {
    float len, space, thumb, range;
    float start(float offset) const {
        // The thumb travels space - thumb points while the offset goes from 0 to range; with no
        // range it rests against the first button.
        return range > 0 ? 17 + std::round((space - thumb) * offset / range) : 17;
    }
};

Geometry geometry(float len, float total, float view) {
    Geometry g{len, std::max(len - 34, 0.0f), 0, 0};
    // A bar of 234 with total 1000 and view 250 has space 200, thumb 50 and range 750, so offset
    // 375 starts the thumb at 17 + 75 = 92. The thumb is at least 8 points long; the lower bound
    // shrinks with the space because std::clamp needs it no larger than the upper one.
    g.thumb = total > 0 ? std::clamp(std::round(view * g.space / total), std::min(g.space, 8.0f), g.space)
                        : g.space;
    g.range = std::max(total - view, 0.0f);
    return g;
}

struct Parts {
    std::optional<int> pressed, hovered;
    bool active = false;  // hovered or dragged: the overlay look shows in full
    Rgba8 colour(int part) const {
        if (pressed == part) return theme::theme_colour(TR::ScrollThumbPressed);
        if (hovered == part) return theme::theme_colour(TR::ScrollThumbHot);
        return theme::theme_colour(TR::ScrollThumb);
    }
};

void paint_luna(Painter& p, const Axes& ax, const Geometry& g, float ts, float te, const Parts& parts) {
    const float len = g.len;
    paint_raised_face(p, ax.span(0, 16, 0, 16), parts.colour(StartArrow));
    paint_raised_face(p, ax.span(len - 17, len - 1, 0, 16), parts.colour(EndArrow));
    const Rgba8 glyph = theme::theme_colour(TR::ScrollGlyph);
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < kChevronCount[i]; ++k) {
            const float c = 8.0f + static_cast<float>(kChevronOffsets[i][k]);
            fill_rect_snapped(p, ax.span(6.0f + i, 6.0f + i, c, c), glyph);
            // Cell len - 7 - i is cell 6 + i counted from the other end, so the second chevron is
            // the first one turned round.
            fill_rect_snapped(p, ax.span(len - 7 - i, len - 7 - i, c, c), glyph);
        }
    }
    if (g.thumb <= 0) return;
    const Rgba8 thumb = parts.colour(Thumb);
    paint_raised_face(p, ax.span(ts, te, 0, 16), thumb);
    // The grip of four line pairs takes 8 cells around the thumb's middle; a thumb under 20 is
    // left plain.
    if (g.thumb < 20) return;
    const float c = std::floor((ts + te) * 0.5f) - 4;
    for (int j = 0; j < 4; ++j) {
        fill_rect_snapped(p, ax.span(c + 2 * j, c + 2 * j, 5, 10), theme::mix_colours(thumb, glyph, 0.45f));
        fill_rect_snapped(p, ax.span(c + 2 * j + 1, c + 2 * j + 1, 5, 10),
                          theme::mix_colours(thumb, theme::theme_colour(TR::Gloss), 0.7f));
    }
}

void paint_arrows(Painter& p, const Axes& ax, const Geometry& g, const Parts& parts) {
    const float b = ax.vertical ? 6 : 5;
    for (int r = 0; r < 6; ++r) {
        for (int k = 0; k < 8; ++k) {
            if (kArrow[r][k] == 23) continue;
            const float c = 5.0f + k;
            fill_rect_snapped(p, ax.span(b + r, b + r, c, c),
                              intensity(parts.colour(StartArrow), kArrow[r][k]));
            const float e = g.len - 6 - r;
            fill_rect_snapped(p, ax.span(e, e, c, c), intensity(parts.colour(EndArrow), kArrow[r][k]));
        }
    }
}

void paint_classic(Painter& p, const Axes& ax, const Geometry& g, float ts, float te, const Parts& parts,
                   bool overlay) {
    // A bar of 34 points or less has no space for a thumb and shows its track alone, without
    // arrows.
    if (g.thumb <= 0) return;
    const Rgba8 thumb = parts.colour(Thumb);
    if (!overlay) {
        fill_rect_snapped(p, ax.span(ts, te, 2, 14), thumb);
    } else {
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 6; ++k) {
                if (kCap[r][k] == 23) continue;
                const float c = 6.0f + k;
                fill_rect_snapped(p, ax.span(ts + r, ts + r, c, c), intensity(thumb, kCap[r][k]));
                fill_rect_snapped(p, ax.span(te - r, te - r, c, c), intensity(thumb, kCap[r][k]));
            }
        }
        // The caps take four cells at each end, so a thumb of 8 consists of caps only and has no
        // middle to fill.
        if (te - 4 >= ts + 4) fill_rect_snapped(p, ax.span(ts + 4, te - 4, 6, 11), thumb);
    }
    paint_arrows(p, ax, g, parts);
}

void paint_overlay_rest(Painter& p, const Axes& ax, const Geometry& g, float ts, float te) {
    if (g.thumb <= 0) return;
    const Rgba8 thumb = theme::theme_colour(TR::ScrollThumb);
    fill_rect_snapped(p, ax.span(ts, te, 8, 9), thumb);
    const Rgba8 corner = thumb.scaled(110.0f / 126.0f);
    for (float a : {ts, te}) {
        for (float c : {8.0f, 9.0f}) fill_rect_snapped(p, ax.span(a, a, c, c), corner);
    }
}

// The pressed part while the button is down on the bar, else the hovered one.
Parts bar_parts(const Response& r, const Axes& ax, const Geometry& g, float ts, float te, bool dragged) {
    Parts parts;
    const float len = g.len;
    if ((r.down_on || dragged) && r.interact_pos) {
        const float p = ax.along(*r.interact_pos);
        // A drag keeps the thumb pressed wherever the pointer goes, even off the bar.
        if (dragged || (ts <= p && p < len - 17 && p >= 17 && p <= te)) {
            parts.pressed = Thumb;
        } else {
            parts.pressed = p < 17 ? StartArrow : p < len - 17 ? Track : EndArrow;
        }
    } else if (r.hovered && r.hover_pos) {
        const float p = ax.along(*r.hover_pos);
        parts.hovered = p < 17 ? StartArrow : p >= len - 17 ? EndArrow : (p < ts || p > te) ? Track : Thumb;
    }
    parts.active = r.hovered || dragged;
    return parts;
}

std::string_view scroll_style() {
    const auto styles = theme::control_styles(theme::Control::Scroll);
    const std::uint8_t s = theme::theme_control(theme::Control::Scroll);
    // A theme number beyond the list falls back to the first style; the list must not be empty.
    return s < styles.size() ? styles[s] : styles[0];
}

// Thumb drag and clicks on the arrows and the track; returns whether the thumb is being dragged.
bool handle_pointer(Ui& ui, Id id, const Response& r, const Axes& ax, const Geometry& g, float line,
                    float view, float& offset) {
    Memory& mem = ui.ctx().memory();
    const Id grab_id = id.with("grab");
    const auto& ptr = ui.input().pointer();
    if (r.down_on) {
        // Only the frame of the press can start a drag, and only from a press on the thumb. A
        // press that began on the track or an arrow therefore never turns into a drag when the
        // pointer later meets the thumb.
        if (ptr.any_pressed && ptr.press_origin) {
            const float p = ax.along(*ptr.press_origin), ts = g.start(offset);
            if (ts <= p && p < ts + g.thumb) mem.put(grab_id, p - ts);
        }
        const float* grab = mem.get<float>(grab_id);
        if (grab && g.space > g.thumb && r.interact_pos) {
            // The inverse of Geometry::start, keeping the grabbed point under the pointer: in a
            // bar with space 200, thumb 50 and range 750, a grab 8 points into the thumb and moved
            // to 130 gives (130 - 8 - 17) / 150 * 750 = 525. It may fall outside 0..range; the
            // caller clamps it. Without the space test a thumb that fills the bar would divide by
            // zero.
            offset = (ax.along(*r.interact_pos) - *grab - 17) / (g.space - g.thumb) * g.range;
        }
    } else {
        mem.remove(grab_id);
    }
    const bool grabbed = mem.get<float>(grab_id) != nullptr;
    // The grab is tested first, so holding the thumb starts no repetition.
    if (!grabbed && press_repeat(ui, r.id, r) && r.interact_pos) {
        const float p = ax.along(*r.interact_pos), ts = g.start(offset);
        if (p < 17) {
            offset -= line;
        } else if (p >= g.len - 17) {
            offset += line;
        } else if (p < ts) {
            offset -= view;
        } else if (p >= ts + g.thumb) {
            offset += view;
        }
    }
    return grabbed;
}

}  // namespace

bool draw_scroll_bars(Ui& ui, Id id, Rect rect, bool vertical, float total, float view, float line,
                      float& offset) {
    const float before = offset;
    const Axes ax{rect, vertical, !vertical && mirror_axis().has_value()};
    const Geometry g = geometry(ax.length(), total, view);
    const Response r = ui.interact(rect, id, Sense{true, true, true, false});
    const bool dragged = handle_pointer(ui, id, r, ax, g, line, view, offset);
    // This also pulls back an offset left too large by shrunken content, and the function then
    // reports a change though nobody touched the bar.
    offset = std::clamp(offset, 0.0f, g.range);
    const float ts = g.start(offset), te = ts + g.thumb - 1;
    const Parts parts = bar_parts(r, ax, g, ts, te, dragged);
    Painter p = ui.painter();
    fill_rect_snapped(p, rect, theme::theme_colour(TR::ScrollTrack));
    const std::string_view style = scroll_style();
    if (style == "luna") {
        paint_luna(p, ax, g, ts, te, parts);
    } else if (style == "classic" || parts.active) {
        paint_classic(p, ax, g, ts, te, parts, style == "overlay");
    } else {
        paint_overlay_rest(p, ax, g, ts, te);
    }
    return offset != before;
}

void set_wheel_scroll_lines(std::uint32_t lines) {
    g_wheel_lines.store(lines, std::memory_order_relaxed);
}

float take_wheel_delta(Ui& ui, float points_per_line, float page_lines) {
    const std::uint32_t system = g_wheel_lines.load(std::memory_order_relaxed);
    const float per_notch = system == kWheelPage ? page_lines : static_cast<float>(system);
    float sum = 0;
    for (const auto& e : ui.input().events()) {
        const auto* w = std::get_if<Event::Wheel>(&e.what);
        // Super turns are skipped as well.
        if (w == nullptr || w->mods.ctrl || w->mods.shift || w->mods.super) continue;
        switch (w->unit) {
            case WheelUnit::Point:
                sum += -w->delta.y / points_per_line;
                break;
            case WheelUnit::Line:
                // The sign flips because the result counts downwards: with 3 lines per notch, a
                // delta of -2 gives 6.
                sum += -w->delta.y * per_notch;
                break;
            case WheelUnit::Page:
                sum += -w->delta.y * page_lines;
                break;
        }
    }
    // The events stay in the input, so this mark is what tells other code that they were used.
    // Turns that cancel out to 0 leave no mark.
    if (sum != 0) {
        Context& ctx = ui.ctx();
        ctx.memory().put_of(ui.viewport(), Id::of("wheel-taken", ui.viewport()),
                            ctx.viewport_pass(ui.viewport()));
    }
    return sum;
}

// Says which pass, not whether it is the present one; a caller has to compare it with the window's
// current pass.
std::optional<std::uint64_t> wheel_taken_pass(Context& ctx) {
    const auto* pass = ctx.memory().get<std::uint64_t>(Id::of("wheel-taken", ctx.current_viewport()));
    return pass ? std::optional<std::uint64_t>(*pass) : std::nullopt;
}

// Must also be called in frames where the button is up, since that is when the stored time is
// removed; a leftover one would rob the next press of its immediate firing.
bool press_repeat(Ui& ui, Id id, const Response& r) {
    Context& ctx = ui.ctx();
    const Id key = id.with("repeat-at");
    if (!r.down_on) {
        // A press and its release in one frame never showed the button down: that click fires once.
        const bool held_before = ctx.memory().contains(key);
        ctx.memory().remove(key);
        // After a hold the click was already answered by the first firing, so the release must not
        // fire again.
        return !held_before && r.clicked_by[0];
    }
    using std::chrono::duration;
    // Off the widget nothing fires and the stored time is kept; the frame asked for here lets the
    // repetition resume when the pointer returns.
    if (!r.contains_pointer) {
        ctx.request_repaint_after(std::chrono::milliseconds(50));
        return false;
    }
    const double now = ui.input().time();
    const double* at = ctx.memory().get<double>(key);
    bool fire = false;
    double next = 0;
    if (at == nullptr) {
        fire = true;
        next = now + 0.4;
    } else if (now >= *at - 1e-6) {  // the stored sum of steps may fall a rounding short of the clock
        fire = true;
        // Counted from the time that was due, not from now, so late frames do not slow the rate. A
        // press at 10.0 fires at once, then is due at 10.4, 10.45 and 10.5, with one firing at
        // most per call.
        next = *at + 0.05;
    } else {
        next = *at;
    }
    ctx.memory().put(key, next);
    // The floor of 10 ms keeps an overdue time from asking for a zero or negative wait.
    const auto wait = duration<double>(std::max(next - now, 0.01));
    ctx.request_repaint_after(std::chrono::duration_cast<std::chrono::nanoseconds>(wait));
    return fire;
}

}  // namespace kzo::ui
