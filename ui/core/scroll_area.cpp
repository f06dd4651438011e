/*
 * Runs a scrolled region in one pass: the wheel and the bar adjust the offset using the content
 * size stored last pass, the body is drawn at that offset, and what it reported then fixes the new
 * content size, limits and offset. Body and area communicate through a stack of frames in the
 * context's memory, whose last entry is the innermost area still running. When the new offset or
 * view differs from the one drawn, a repaint is requested, so the body catches up a pass later.
 */
#include "ui/core/scroll_area.hpp"

#include <algorithm>
#include <vector>

#include "ui/core/context.hpp"

namespace kzo::ui {

namespace {

struct ScrollFrame {
    ViewportId viewport;
    Vec2 origin;               // where content (0, 0) sits in window coordinates this pass
    Vec2 reach;                // content extent seen so far
    std::optional<Rect> keep;  // content coordinates
};

struct ScrollState {
    Vec2 offset;
    Vec2 content;
};

Id frames_key() {
    return Id::from("scroll-area-frames");
}

// Null when no area is running or the innermost one belongs to another window, so a rectangle in
// one window's coordinates is not measured against another's origin.
ScrollFrame* current_frame(const Ui& ui) {
    auto* frames = ui.ctx().memory().get_mut<std::vector<ScrollFrame>>(frames_key());
    if (frames == nullptr || frames->empty() || frames->back().viewport != ui.viewport()) return nullptr;
    return &frames->back();
}

Vec2 clamp_offset(Vec2 o, Vec2 max) {
    return {std::clamp(o.x, 0.0f, max.x), std::clamp(o.y, 0.0f, max.y)};
}

}  // namespace

void scroll_content_reach(const Ui& ui, Rect r) {
    if (ScrollFrame* f = current_frame(ui)) {
        // With the view's top at 100 and an offset of 30 the origin is 70, so a rectangle ending
        // at 270 gives a reach of 200; the offset cancels out.
        f->reach.x = std::max(f->reach.x, r.max.x - f->origin.x);
        f->reach.y = std::max(f->reach.y, r.max.y - f->origin.y);
    }
}

void scroll_keep_in_view(const Ui& ui, Rect r) {
    if (ScrollFrame* f = current_frame(ui)) f->keep = r.translated(Vec2{0, 0} - f->origin);
}

namespace {

// The view less the bar, when the content needs one.
Rect view_for(Rect view, Vec2 content, const ScrollOptions& options) {
    Rect v = view;
    const bool bar = options.show_bar && options.vertical && content.y > view.height();
    if (bar) v.max.x -= options.bar_width;
    return v;
}

Vec2 max_for(Vec2 content, Rect v, const ScrollOptions& options) {
    return Vec2{options.horizontal ? std::max(0.0f, content.x - v.width()) : 0.0f,
                options.vertical ? std::max(0.0f, content.y - v.height()) : 0.0f};
}

// The wheel moves the offset while the pointer is over the view.
Vec2 apply_wheel(Ui& ui, Rect view, Rect shown, const ScrollOptions& options, Vec2 offset) {
    FrameInput& in = ui.input();
    const auto& p = in.pointer();
    if (!p.pos || !view.intersect(ui.clip()).contains(*p.pos)) return offset;
    auto wheels = in.take_if([](const Event& e) { return std::holds_alternative<Event::Wheel>(e.what); });
    for (const auto& e : wheels) {
        const auto& w = std::get<Event::Wheel>(e.what);
        // A line delta of -2 at 16 pt per line raises the offset by 32; the last case moves by one
        // shown height per unit.
        const float step = w.unit == WheelUnit::Point  ? 1.0f
                           : w.unit == WheelUnit::Line ? options.line_step
                                                       : shown.height();
        if (options.vertical) offset.y -= w.delta.y * step;
        // Where only horizontal scrolling is on, the vertical wheel delta moves it too.
        if (options.horizontal) offset.x -= (options.vertical ? w.delta.x : w.delta.x + w.delta.y) * step;
    }
    return offset;
}

// The bar: a drag on the thumb or a click on the track puts the thumb's middle under the pointer.
Vec2 apply_bar(Ui& ui, Rect view, Rect shown, Id id, const ScrollOptions& options, Vec2 content, Vec2 max,
               Vec2 offset) {
    if (!options.show_bar || !options.vertical || max.y <= 0) return offset;
    const auto& p = ui.input().pointer();
    const Rect track{{shown.max.x, view.min.y}, {view.max.x, view.max.y}};
    const float thumb_h = std::max(16.0f, track.height() * shown.height() / content.y);
    const Response bar = ui.interact(track, id.with("bar"), Sense{true, true, true, false});
    if (bar.down_on && p.pos) {
        const float travel = track.height() - thumb_h;
        // With a track of 200 and content of 800 the thumb is 50, travel 150 and max 600, so a
        // pointer 100 down the track gives (100 - 25) / 150 * 600 = 300. Near the ends the result
        // may pass the limits; scroll_area() clamps it.
        if (travel > 0) offset.y = (p.pos->y - track.min.y - thumb_h / 2) / travel * max.y;
    }
    return offset;
}

// The body, in content coordinates shifted by the offset; what it reported of its extent and focus.
ScrollFrame run_body(Ui& ui, Rect shown, Vec2 origin, Vec2 content, const std::function<void(Ui&)>& body) {
    Memory& mem = ui.ctx().memory();
    auto& frames = mem.get_or<std::vector<ScrollFrame>>(frames_key());
    frames.push_back(ScrollFrame{ui.viewport(), origin, {0, 0}, std::nullopt});
    {
        Ui inner = ui.child(Rect{origin,
                                 {origin.x + std::max(shown.width(), content.x),
                                  origin.y + std::max(shown.height(), content.y)}},
                            shown);
        // The view's corner does not depend on the offset, unlike the child's rectangle, so this
        // origin stays put while the content scrolls.
        inner.set_id_origin(shown.min);
        body(inner);
    }
    // Looked up again, as `frames` may not survive memory entries added by the body. Nested areas
    // have popped their own frames by now, so the last one is this area's.
    auto& after = mem.get_or<std::vector<ScrollFrame>>(frames_key());
    const ScrollFrame frame = after.back();
    after.pop_back();
    return frame;
}

// The offset moved just enough for the rectangle the body asked to keep to be in view.
Vec2 keep_in_view(Vec2 next, const std::optional<Rect>& keep, Rect next_view, const ScrollOptions& options) {
    if (!keep) return next;
    const Rect k = *keep;
    if (options.vertical) {
        // The end is fitted first and the start last, so a rectangle larger than the view shows
        // its start. With offset 50 and view height 100, keeping 180 to 200 moves the offset to
        // 100.
        if (k.max.y > next.y + next_view.height()) next.y = k.max.y - next_view.height();
        if (k.min.y < next.y) next.y = k.min.y;
    }
    if (options.horizontal) {
        if (k.max.x > next.x + next_view.width()) next.x = k.max.x - next_view.width();
        if (k.min.x < next.x) next.x = k.min.x;
    }
    return next;
}

void paint_bar(Ui& ui, Rect view, Rect next_view, const ScrollOptions& options, const ScrollOutput& out) {
    if (!options.show_bar || !options.vertical || out.max_offset.y <= 0) return;
    Painter painter = ui.painter().clipped(view);
    const Rect track{{next_view.max.x, view.min.y}, {view.max.x, view.max.y}};
    // The same thumb size rule as in apply_bar(), but from this pass's content and offset, so the
    // bar can be ahead of the body until the repaint.
    const float thumb_h = std::max(16.0f, track.height() * next_view.height() / out.content_size.y);
    const float top = track.min.y + (track.height() - thumb_h) * (out.offset.y / out.max_offset.y);
    painter.rect_crisp(track, options.track_colour);
    painter.rect_crisp(Rect{{track.min.x + 2, top}, {track.max.x - 2, top + thumb_h}}, options.thumb_colour);
}

}  // namespace

ScrollOutput scroll_area(Ui& ui, Rect view, Id id, const ScrollOptions& options,
                         const std::function<void(Ui&)>& body) {
    Memory& mem = ui.ctx().memory();
    ScrollState& st = mem.get_or<ScrollState>(id.with("scroll-area"));
    ScrollState state = st;  // the reference may move while the body adds memory entries

    Rect shown = view_for(view, state.content, options);
    // A forced offset is only the starting point: wheel and bar still move it, and the limits
    // still hold.
    Vec2 offset = options.forced_offset.value_or(state.offset);
    offset = apply_wheel(ui, view, shown, options, offset);
    Vec2 max = max_for(state.content, shown, options);
    offset = clamp_offset(apply_bar(ui, view, shown, id, options, state.content, max, offset), max);

    const ScrollFrame frame = run_body(ui, shown, shown.min - offset, state.content, body);

    ScrollOutput out;
    out.content_size = options.content_size.value_or(frame.reach);
    const Rect next_view = view_for(view, out.content_size, options);
    out.max_offset = max_for(out.content_size, next_view, options);
    Vec2 next = clamp_offset(keep_in_view(offset, frame.keep, next_view, options), out.max_offset);
    out.offset = next;
    out.view = shown;
    // A bar appearing also counts: with a 12 pt bar a 200 pt view becomes 188 pt wide, and the
    // body was drawn for 200.
    out.moved = next != offset || next_view != shown;
    if (out.moved) ui.ctx().request_repaint();
    paint_bar(ui, view, next_view, options, out);
    mem.put(id.with("scroll-area"), ScrollState{next, out.content_size});
    return out;
}

}  // namespace kzo::ui
