/*
 * Runs one frame of a framed list of equal-height rows: it turns input into a cursor, a view
 * position and a selection, gives the rows access nodes and paints their backgrounds. Both list
 * widgets enter run_list, which builds a ListFrame and hands it by reference to each step: wheel,
 * keys, typed text, access nodes, rows, then the scroll bar. Keys, typed text, clicks and screen
 * reader requests all move the cursor through move_cursor, which also keeps it in view. The first
 * visible row is limited to the last page just before painting, so later steps can rely on it.
 */
#include "ui/kit/lists/row_list.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "i18n/text_case.hpp"
#include "ui/core/access.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/scroll_bars.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

constexpr float kBar = 17;

// Counts the lead byte and the UTF-8 continuation bytes (10xxxxxx) after it: "é" (C3 A9) gives 2.
// Empty text gives 1 too, so callers rule that out first.
std::size_t char_length(std::string_view text) {
    std::size_t len = 1;
    while (len < text.size() && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) ++len;
    return len;
}

// One character, typed once or over again: the search steps on past the selected row.
bool one_character_repeated(std::string_view text) {
    if (text.empty()) return false;
    const std::size_t len = char_length(text);
    // Repeats of one character fill the text exactly: "éb" is 3 bytes with a first character of 2,
    // so it fails here without comparing.
    if (text.size() % len != 0) return false;
    for (std::size_t at = len; at < text.size(); at += len)
        if (text.compare(at, len, text.substr(0, len)) != 0) return false;
    return true;
}

// The cast to unsigned matters: where char is signed, the bytes of non-ASCII letters are negative
// and would be dropped as controls.
std::string without_controls(std::string_view typed) {
    std::string out;
    for (char c : typed)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    return out;
}

// One frame of the list: its geometry and what the keys and clicks did.
struct ListFrame {
    Ui& ui;
    Id id;
    Rect box;
    float row_height;
    // State and rows are the caller's own objects, so changes made through them outlast the frame.
    RowListState& state;
    RowModel& rows;
    std::size_t count = 0;
    std::size_t visible = 1;
    bool focused = false;
    // The key, typed text and click paths set shift and ctrl for their own event just before
    // calling move_cursor, which reads them.
    bool shift = false;
    bool ctrl = false;
    RowListOutcome out;
};

// The cursor moves to `row`, the selection following as the modifiers say (Shift a range from the anchor,
// Ctrl a toggle on a click, else the row alone).
void move_cursor(ListFrame& f, std::size_t row, bool from_click) {
    RowListState& s = f.state;
    // Landing on the cursor row again is no change, but the lines below still scroll it into view
    // and renew the selection.
    if (s.selected != row) f.out.changed = true;
    s.selected = row;
    s.first = first_row_showing(s.first, row, f.visible);
    if (!f.rows.multi_select()) return;
    if (f.shift) {
        // The anchor stays put during Shift moves, so a range can grow and shrink: from anchor 1,
        // row 3 selects 1 to 3 and then row 2 selects 1 to 2. Rows may have gone since it was set,
        // hence the limit; count must not be 0 here.
        const std::size_t anchor = std::min(s.anchor.value_or(row), f.count - 1);
        f.rows.select_range(anchor, row);
    } else if (f.ctrl && from_click) {
        f.rows.toggle(row);
        // A toggled row becomes the anchor, so a later Shift range starts from it.
        s.anchor = row;
    } else {
        f.rows.select_range(row, row);
        s.anchor = row;
    }
}

void take_keys(ListFrame& f) {
    // Leaving on an empty list also keeps the count - 1 below from wrapping round.
    if (!f.focused || f.count == 0) return;
    FrameInput& in = f.ui.input();
    static constexpr Key kKeys[] = {Key::Down, Key::Up, Key::Home, Key::End, Key::PageDown, Key::PageUp};
    // All navigation keys of one frame are measured from this cursor and view, not from each
    // other's results: two Downs from row 1 both give row 2.
    const std::optional<std::size_t> before = f.state.selected;
    const std::size_t first_before = f.state.first;
    auto taken = in.take_if([](const Event& e) {
        const auto* k = std::get_if<Event::KeyE>(&e.what);
        return k && k->pressed && !k->mods.ctrl &&
               std::find(std::begin(kKeys), std::end(kKeys), k->key) != std::end(kKeys);
    });
    for (const Event& e : taken) {
        const auto& k = std::get<Event::KeyE>(e.what);
        const auto to = row_key_target(k.key, before, f.count, first_before, f.visible);
        if (!to) continue;
        f.shift = k.mods.shift;
        f.ctrl = false;
        move_cursor(f, *to, false);
    }
    // Ctrl+A changes only the model's selection; the cursor, the anchor and the changed flag stay
    // as they were.
    if (f.rows.multi_select() && in.consume_key(Modifiers{.ctrl = true}, Key::A) > 0)
        f.rows.select_range(0, f.count - 1);
    // Without a cursor row, Space and Delete are not consumed. The navigation keys have been
    // applied by now, so a Down in the same frame can supply the row.
    if (!f.state.selected) return;
    f.out.space = in.consume_key(Modifiers{}, Key::Space) > 0;
    f.out.deleted = in.consume_key(Modifiers{}, Key::Delete) > 0;
}

void take_wheel(ListFrame& f) {
    if (f.count <= f.visible) {
        // With every row in view a leftover fraction has no use, and keeping it would skew the
        // first scroll once the list grows.
        f.state.wheel_rest = 0;
        return;
    }
    const auto* pointer = f.ui.input().pointer().pos ? &*f.ui.input().pointer().pos : nullptr;
    // The box is kept in left-to-right coordinates while the pointer is where the user sees it, so
    // the box is mirrored for the test.
    if (pointer == nullptr || !mirror(f.box).contains(*pointer)) return;
    const float rows =
        take_wheel_delta(f.ui, f.row_height, static_cast<float>(f.visible)) + f.state.wheel_rest;
    // Truncating toward zero keeps the remainder's sign, so small steps add up either way: 0.6
    // moves nothing, and another 0.6 makes 1.2, which moves one row and keeps 0.2.
    const float whole = std::trunc(rows);
    f.state.wheel_rest = rows - whole;
    // Signed, so scrolling up past the start goes below zero and is clamped: from row 2, five rows
    // up gives -3, then 0.
    const long long moved = static_cast<long long>(f.state.first) + static_cast<long long>(whole);
    const long long top = static_cast<long long>(f.count - f.visible);
    f.state.first = static_cast<std::size_t>(std::clamp(moved, 0LL, top));
}

Rect row_rect(const ListFrame& f, std::size_t row, float right) {
    const float y =
        f.box.min.y + 1 + (static_cast<float>(row) - static_cast<float>(f.state.first)) * f.row_height;
    return {{f.box.min.x + 1, y}, {right, y + f.row_height}};
}

// The rows around the view that screen readers get, and their requests.
void access_rows(ListFrame& f, float right) {
    Context& ctx = f.ui.ctx();
    AccessNode& list = ctx.access().node(f.id);
    list.id = f.id;
    list.role = Role::List;
    list.label = f.state.label;
    list.value = std::to_string(f.count);
    list.bounds = mirror(f.box);
    // The view in the middle of the rows given, and as many as that near either end of a long list.
    const std::size_t half_view = (f.visible + 1) / 2, half = kRowAccessWindow / 2;
    // With 5 rows visible, half_view is 3 and above is 147. In 1000 rows a view starting at 500
    // gives nodes to rows 353 to 652; one starting at 995 would begin at 848, but last_from holds
    // it at 700 so that 300 rows are still given.
    const std::size_t above = half > half_view ? half - half_view : 0;
    const std::size_t last_from = f.count > kRowAccessWindow ? f.count - kRowAccessWindow : 0;
    const std::size_t from = std::min(f.state.first > above ? f.state.first - above : 0, last_from);
    const std::size_t to = std::min(f.count, from + kRowAccessWindow);
    // Must be built just as the row's own node id is below, or it would point at no node.
    if (f.state.selected && *f.state.selected < f.count)
        list.active_descendant = f.id.with(*f.state.selected);
    for (std::size_t row = from; row < to; ++row) {
        const Id rid = f.id.with(row);
        AccessNode& node = ctx.access().node(rid);
        node.id = rid;
        node.parent = f.id;
        node.role = Role::ListItem;
        node.label = f.rows.name(row);
        // A single-select model need not answer is_selected, whose default is false, so there the
        // cursor itself decides.
        node.selected = f.rows.multi_select() ? f.rows.is_selected(row) : f.state.selected == row;
        node.pos_in_set = std::pair<int, int>{static_cast<int>(row) + 1, static_cast<int>(f.count)};
        node.bounds = mirror(row_rect(f, row, right));
    }
    for (const Event& e : f.ui.input().arrived()) {
        const auto* a = std::get_if<Event::Access>(&e.what);
        if (a == nullptr) continue;
        for (std::size_t row = from; row < to; ++row) {
            if (f.id.with(row) != a->target) continue;
            if (a->action != AccessAction::Click && a->action != AccessAction::Focus &&
                a->action != AccessAction::ScrollIntoView)
                continue;
            // The list holds the focus for its rows, so a request aimed at a row focuses the list
            // and moves the cursor instead.
            ctx.request_focus(f.id);
            move_cursor(f, row, false);
            if (a->action == AccessAction::Click) f.out.clicked = row;
            // The nodes got their bounds before this move could scroll the view; another frame
            // places them anew.
            ctx.request_repaint();
        }
    }
}

void paint_rows(ListFrame& f, float right, const RowPainter& paint) {
    Context& ctx = f.ui.ctx();
    const std::size_t end = std::min(f.count, f.state.first + f.visible);
    // Copied before the clicks are handled, so the focus ring stays on the old row in this frame
    // and follows in the repaint that a click requests.
    const std::optional<std::size_t> shown_cursor = f.state.selected;
    // Read every frame, so a press in an earlier frame is known when its release clicks.
    const Modifiers mods = click_modifiers(f.ui);
    for (std::size_t row = f.state.first; row < end; ++row) {
        const Rect r = row_rect(f, row, right);
        const Id rid = f.id.with(row).with("row");
        const Response resp = f.ui.interact(mirror(r), rid, Sense{true, true, false, false});
        if (resp.clicked() || resp.secondary_clicked() || resp.double_clicked) {
            ctx.request_focus(f.id);
            f.shift = mods.shift;
            f.ctrl = mods.ctrl;
            // A secondary click on a row that is already selected leaves a multi-row selection
            // whole; on another row it moves the cursor as a primary click does.
            if (!resp.secondary_clicked() || !f.rows.is_selected(row)) move_cursor(f, row, true);
            if (resp.clicked()) f.out.clicked = row;
            if (resp.secondary_clicked()) f.out.secondary_clicked = true;
            ctx.request_repaint();
        }
        if (resp.double_clicked) f.out.double_clicked = row;
        RowLook look;
        // Read after the click handling, so a clicked row shows its new state at once, while rows
        // painted earlier in this loop catch up in the next frame.
        look.selected = f.rows.multi_select() ? f.rows.is_selected(row) : f.state.selected == row;
        look.focused = look.selected && f.focused;
        look.hovered = resp.hovered;
        look.pressed = resp.down_on;
        if (look.selected) {
            const TR role = f.focused ? TR::Selection : TR::SelectionInactive;
            f.ui.painter().rect(mirror(r), Radii{}, theme::theme_colour(role));
        } else if (look.hovered) {
            f.ui.painter().rect(mirror(r), Radii{}, theme::theme_colour(TR::SubtleHot));
        }
        // Called after the background so that the cells lie on top. The painter gets the
        // unmirrored rectangle, unlike the calls above.
        paint(f.ui, row, r, look);
    }
    if (!f.focused) return;
    Painter p = f.ui.painter();
    // With no cursor, or one scrolled out of view, the ring goes round the whole box so that the
    // focus still shows.
    if (shown_cursor && *shown_cursor >= f.state.first && *shown_cursor < end)
        paint_focus_ring(ctx, p, mirror(row_rect(f, *shown_cursor, right)), 0);
    else
        paint_focus_ring(ctx, p, mirror(f.box), 0);
}

RowListOutcome run_list(Ui& ui, std::string_view key, Rect box, float row_height, RowListState& state,
                        RowModel& rows, const RowPainter& paint, bool typed) {
    Context& ctx = ui.ctx();
    // The initialisers are positional and must follow ListFrame's field order. The row height is
    // held to at least 1 because later steps divide by it.
    ListFrame f{
        ui,    Id::of("row-list", key), box, std::max(1.0f, row_height), state, rows, 0, 1, false, false,
        false, RowListOutcome{}};
    f.count = rows.count();
    f.visible = rows_that_fit(box.height(), f.row_height);
    if (f.count == 0) state.selected.reset();
    // If rows went away, the cursor falls back to the last one; the empty case is settled on the
    // line before, so count - 1 cannot wrap.
    if (state.selected && *state.selected >= f.count) state.selected = f.count - 1;
    const Response list = ui.interact(mirror(box), f.id, Sense{true, false, false, true});
    f.focused = list.has_focus || ctx.focused() == f.id;
    if (f.focused) ctx.lock_focus_keys(f.id, FocusLock{true, true, false});
    Painter frame = ui.painter();
    paint_field_frame(frame, mirror(box), FieldState::Normal);
    const bool bar = f.count > f.visible;
    const float right = bar ? box.max.x - 1 - kBar : box.max.x - 1;
    // The wheel comes before the keys, so paging starts from the scrolled view and a cursor move
    // in the same frame has the last word on what is shown.
    take_wheel(f);
    take_keys(f);
    if (typed && f.focused && f.count > 0) {
        FrameInput& in = ui.input();
        std::string text;
        if (!in.modifiers().ctrl && !in.modifiers().alt)
            for (const Event& e :
                 in.take_if([](const Event& e) { return std::holds_alternative<Event::Text>(e.what); }))
                text += std::get<Event::Text>(e.what).utf8;
        TypedFind& find = ctx.memory().get_or<TypedFind>(Id::of("row-list-typed", key));
        // Called even in frames without text; empty text returns before the kept text or its time
        // is touched.
        if (const auto hit = type_to_find(find, text, in.time(), state.selected, rows)) {
            // Shift may be held just to type a capital, so it must not stretch the selection.
            f.shift = f.ctrl = false;
            move_cursor(f, *hit, false);
        }
    }
    access_rows(f, right);
    // The exchange clears the request even when there is no cursor row, so it never lingers for a
    // later selection.
    if (std::exchange(state.reveal, false) && state.selected)
        state.first = first_row_showing(state.first, *state.selected, f.visible);
    // Needed when rows vanish while scrolled: a view starting at 35 with 10 rows left and 5
    // visible goes back to 5. It must precede painting, which starts at this row.
    state.first = std::min(state.first, f.count > f.visible ? f.count - f.visible : 0);
    paint_rows(f, right, paint);
    if (bar) {
        float offset = static_cast<float>(state.first) * f.row_height;
        const Rect track{{box.max.x - 1 - kBar, box.min.y + 1}, {box.max.x - 1, box.max.y - 1}};
        // Right to left, the bar stands at the list's left edge, away from the rows' leading ticks.
        if (draw_scroll_bars(ui, f.id.with("bar"), mirror(track), true,
                             static_cast<float>(f.count) * f.row_height,
                             static_cast<float>(f.visible) * f.row_height, f.row_height, offset)) {
            // The bar works in points and the list in whole rows, so the offset goes to the
            // nearest row: 43 points at 17 a row is 2.53, giving row 3.
            const std::size_t first =
                std::min(static_cast<std::size_t>(std::round(offset / f.row_height)), f.count - f.visible);
            // The rows were painted before the bar moved: the next frame shows the rows it now points at.
            if (first != state.first) ctx.request_repaint();
            state.first = first;
        }
    }
    if (f.out.changed) ctx.request_repaint();
    return f.out;
}

}  // namespace

std::size_t rows_that_fit(float height, float row_height) {
    if (row_height <= 0) return 1;
    // The 2 points are the frame, one above and one below: a height of 172 with rows of 17 gives
    // 170 / 17 = 10.
    const float fit = std::floor((height - 2) / row_height);
    return fit < 1 ? 1 : static_cast<std::size_t>(fit);
}

std::optional<std::size_t> row_key_target(Key key, std::optional<std::size_t> selected, std::size_t count,
                                          std::size_t first, std::size_t visible) {
    if (count == 0) return std::nullopt;
    // Signed values let the targets run past either end, such as -1 for Up from row 0, until the
    // clamp on return.
    const auto n = static_cast<long long>(count);
    const auto f = static_cast<long long>(first);
    const auto p = static_cast<long long>(std::max<std::size_t>(1, visible));
    const std::optional<long long> c =
        selected ? std::optional<long long>(static_cast<long long>(*selected)) : std::nullopt;
    long long to = 0;
    switch (key) {
        case Key::Down:
            to = c ? *c + 1 : 0;
            break;
        case Key::Up:
            to = c ? *c - 1 : 0;
            break;
        case Key::Home:
            to = 0;
            break;
        case Key::End:
            to = n - 1;
            break;
        case Key::PageDown:
            // The first press goes to the last visible row, the next ones a page further: with
            // rows 20 to 29 in view, 22 goes to 29 and 29 to 39. No cursor, or one above the view,
            // also goes to 29.
            to = (!c || *c < f + p - 1) ? f + p - 1 : *c + p;
            break;
        case Key::PageUp:
            // The mirror case: from 25 to the first visible row, 20, and from 20 a page up to 10.
            to = (c && *c > f) ? f : (c ? *c - p : 0);
            break;
        default:
            return std::nullopt;
    }
    return static_cast<std::size_t>(std::clamp(to, 0LL, n - 1));
}

std::size_t first_row_showing(std::size_t first, std::size_t row, std::size_t visible) {
    if (row < first) return row;
    const std::size_t v = std::max<std::size_t>(1, visible);
    // Puts the row last in the view: row 35 with 10 visible makes 26 the first. A view of 0 rows
    // counts as 1.
    if (row >= first + v) return row - v + 1;
    return first;
}

std::optional<std::size_t> type_to_find(TypedFind& find, std::string_view typed, double now,
                                        std::optional<std::size_t> selected, const RowModel& rows) {
    const std::string clean = without_controls(typed);
    // Leaves before the time is stored, so a control character neither prolongs nor restarts the
    // typed text.
    if (clean.empty()) return std::nullopt;
    // Strictly greater, so a key exactly one second later still continues the text.
    if (now - find.last > kTypeToFindPause) find.text.clear();
    find.text += i18n::lower_text(clean);
    // Stored whether or not a row matches, so text without a match also builds up until a pause.
    find.last = now;
    const std::size_t n = rows.count();
    if (n == 0) return std::nullopt;
    const bool repeated = one_character_repeated(find.text);
    const std::string search = repeated ? find.text.substr(0, char_length(find.text)) : find.text;
    std::size_t start = 0;
    // Longer text starts at the selected row itself, so going on from "b" to "be" can stay on
    // "beta"; a single or repeated character starts one row later to step through the matches.
    if (selected) start = repeated ? *selected + 1 : *selected;
    for (std::size_t i = 0; i < n; ++i) {
        // The remainder wraps a start just past the last row to 0, and lets a repeated character
        // come back to the selected row last.
        const std::size_t row = (start + i) % n;
        if (i18n::lower_text(rows.name(row)).starts_with(search)) return row;
    }
    return std::nullopt;
}

RowListOutcome row_list(Ui& ui, std::string_view key, Rect box, float row_height, RowListState& state,
                        RowModel& rows, const RowPainter& paint) {
    // Without type-to-find the text events are not taken from the input, so the caller can use
    // them.
    return run_list(ui, key, box, row_height, state, rows, paint, false);
}

RowListOutcome typed_row_list(Ui& ui, std::string_view key, Rect box, float row_height, RowListState& state,
                              RowModel& rows, const RowPainter& paint) {
    return run_list(ui, key, box, row_height, state, rows, paint, true);
}

void paint_busy_spinner(Ui& ui, Vec2 centre, float radius, double seconds) {
    // Three quarters of a ring over the whole ring, turning 5 radians a second; the centre is the caller's,
    // mirrored already in a right-to-left window.
    constexpr int kSteps = 24;
    constexpr float kSpan = 1.5f * std::numbers::pi_v<float>;
    const auto phase = static_cast<float>(seconds * 5);
    Painter p = ui.painter();
    p.circle(centre, radius, Rgba8{}, Stroke{2, theme::theme_colour(TR::TableLine)});
    std::vector<Vec2> arc;
    arc.reserve(kSteps + 1);
    const auto at = [&](float a) {
        return Vec2{centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius};
    };
    for (int i = 0; i < kSteps; ++i) arc.push_back(at(static_cast<float>(i) / kSteps * kSpan + phase));
    // The loop stops one step short of the end, so this point closes the span: 25 points make 24
    // segments of 11.25 degrees.
    arc.push_back(at(phase + kSpan));
    p.polyline(arc, Stroke{2, theme::theme_colour(TR::Accent)});
    // The arc turns only while it is painted, as each call asks for the next frame, 50 ms on.
    ui.ctx().request_repaint_after(std::chrono::milliseconds(50));
}

std::vector<RowTextSlot> measure_row_texts(Context& ctx, std::span<const RowText> texts, float left,
                                           float gap, float cap) {
    std::vector<RowTextSlot> out;
    float x = left;
    for (const RowText& t : texts) {
        const float w = button_width(ctx, t.caption, t.min_width, cap);
        out.push_back({x, w});
        // Each start depends on the measured width before it: from 11, a width of 73 and a gap of
        // 6 put the next text at 90.
        x += w + gap;
    }
    return out;
}

Modifiers click_modifiers(Ui& ui) {
    const FrameInput& in = ui.input();
    auto& remembered = ui.ctx().memory().get_or<std::optional<Modifiers>>(
        Id::of(ui.viewport(), "list-click-press-modifiers"));
    // Starts from the press remembered from an earlier frame, since a button often goes down in
    // one frame and up in another.
    std::optional<Modifiers> press = remembered, last_press, released;
    for (const Event& e : in.arrived()) {
        const auto* b = std::get_if<Event::ButtonE>(&e.what);
        if (b == nullptr || b->button != Button::Primary) continue;
        if (b->pressed) {
            press = b->mods;
            last_press = b->mods;
        } else {
            // Pairs the release with the latest press before it; with none known, the release's
            // own modifiers count.
            released = press.value_or(b->mods);
        }
    }
    if (last_press) remembered = last_press;
    // A release comes first because it is what completes a click: if the same frame also holds a
    // newer press, that one is already remembered for its own release.
    if (released) return *released;
    if (last_press) return *last_press;
    if (in.pointer().is_down(Button::Primary) && remembered) return *remembered;
    return in.modifiers();
}

}  // namespace kzo::ui
